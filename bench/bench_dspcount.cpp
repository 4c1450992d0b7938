// Instruction counts of the spectrum page's work per frame, now and before
// the real-input transform, and of its floor (see spectrumchains.h), all in
// one run. Run under callgrind:
//   valgrind --tool=callgrind --callgrind-out-file=out/dspcount.%p bench_dspcount
// Each measured stretch is dumped as a file of its own whose description
// names it ("chain 1024", "floor 4096", ...) and whose totals line holds
// the instructions of the stretch; bench/report divides them by the number
// of frames printed here. Outside callgrind the program only checks that
// the three agree and prints the frame count.

#include "spectrumchains.h"

#include <valgrind/callgrind.h>

#include <cstdio>
#include <functional>
#include <string>

namespace {

constexpr int kFrames = 20;

// The stretch to count: kFrames frames after a few uncounted ones (plans
// made, the vector pool and the axis cache filled).
void count(const std::string& name, const std::function<void()>& frame)
{
    for (int i = 0; i < 3; ++i)
        frame();
    CALLGRIND_ZERO_STATS;
    for (int i = 0; i < kFrames; ++i)
        frame();
    CALLGRIND_DUMP_STATS_AT(name.c_str());
}

// Largest level difference between two curves, in dB, over bins within 120
// dB of the peak (the rest is the transforms' rounding).
double largestDifference(const QVector<double>& a, const std::vector<double>& b, double offset)
{
    double peak = -HUGE_VAL;
    for (double v : b)
        peak = std::max(peak, v);
    double worst = 0;
    for (int k = 1; k < a.size(); ++k) {
        if (b[size_t(k)] > peak - 120)
            worst = std::max(worst, std::abs(a[k] - (b[size_t(k)] + offset)));
    }
    return worst;
}

} // namespace

int main()
{
    ADCdataProcessing processor;
    bool agree = true;
    for (int n : {1024, 4096}) {
        const QVector<double> w = spectrumchains::capture(n);
        spectrumchains::Floor floor(w);
        const std::string at = " " + std::to_string(n);
        count("before" + at, [&] { spectrumchains::chainBefore(processor, w); });
        count("chain" + at, [&] { spectrumchains::chainNow(processor, w); });
        count("floor" + at, [&] { floor.run(); });

        const std::vector<double>& bare = floor.run();
        const spectrumchains::Curve now = spectrumchains::chainNow(processor, w);
        const spectrumchains::Curve before = spectrumchains::chainBefore(processor, w);
        const std::vector<double> beforeLevels(before.y.begin(), before.y.end());
        const double nowVsFloor = largestDifference(now.y, bare, 3.0);
        const double nowVsBefore = largestDifference(now.y, beforeLevels, 0.0);
        const bool same = nowVsFloor <= 1e-5 && nowVsBefore <= 1e-5 && now.x == before.x;
        std::printf(
            "N=%d: %s: largest level difference %.3g dB against the floor + 3 dB, %.3g dB against "
            "before (limit 1e-5), frequency axes %s\n",
            n, same ? "agree" : "DIFFER", nowVsFloor, nowVsBefore,
            now.x == before.x ? "equal" : "differ");
        agree = agree && same;
    }
    std::printf("frames per count: %d\n", kFrames);
    return agree ? 0 : 1;
}
