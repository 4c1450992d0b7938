// The spectrum chain of the kit pages against a bare FFTW transform of the
// same length (L = 7 * N), and the spectrum page's work per frame now and
// before the real-input transform against its floor (see spectrumchains.h).
// Run:
//   bench_dsp --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
//             --benchmark_enable_random_interleaving=true
// and compare the _min lines: BM_PageChain and BM_PageChainBefore against
// BM_PageFloor, BM_SpectrumChain against BM_BareFftw. Interleaving runs the
// repetitions of all of them in turn, so that a busy spell of the machine
// falls on each alike.

#include "dsp/adcdataprocessing.h"
#include "dsp/beatspectrum.h"
#include "dsp/spectrumkernels.h"
#include "spectrumchains.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using spectrumchains::capture;

QVector<double> padded(int n)
{
    QVector<double> t = capture(n);
    t.resize(7 * n);
    return t;
}

void BM_SpectrumChain(benchmark::State& state)
{
    const int n = int(state.range(0));
    const QVector<double> t = padded(n);
    ADCdataProcessing processor;
    for (auto _ : state) {
        const QVector<double> levels = processor.dB(processor.complex_mag(processor.FFT_data(t)));
        // constData: data() would copy a vector the spectrum library still
        // holds for reuse, which no plotting caller does.
        benchmark::DoNotOptimize(levels.constData());
    }
    state.counters["L"] = 7 * n;
}

// The same chain with the element loops in their portable build, as a
// compiler without the wider builds (or a CPU without AVX2) runs it.
void BM_SpectrumChainPortable(benchmark::State& state)
{
    const kernels::Path widest = kernels::selectedPath();
    kernels::selectPath(kernels::Path::Portable);
    BM_SpectrumChain(state);
    kernels::selectPath(widest);
}

void BM_BeatSpectrum(benchmark::State& state)
{
    const int n = int(state.range(0));
    const QVector<double> w = capture(n);
    ADCdataProcessing processor;
    for (auto _ : state) {
        const BeatSpectrum s = beatSpectrum(processor, w, 20000.0);
        benchmark::DoNotOptimize(s.levels.constData());
    }
    state.counters["L"] = 7 * n;
}

void BM_BareFftw(benchmark::State& state)
{
    const int L = 7 * int(state.range(0));
    fftw_complex* in = fftw_alloc_complex(L);
    fftw_complex* out = fftw_alloc_complex(L);
    const fftw_plan plan = fftw_plan_dft_1d(L, in, out, FFTW_FORWARD, FFTW_ESTIMATE);
    const QVector<double> t = padded(int(state.range(0)));
    for (int i = 0; i < L; ++i) {
        in[i][0] = t[i];
        in[i][1] = 0;
    }
    for (auto _ : state) {
        fftw_execute(plan);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
    state.counters["L"] = L;
}

void BM_PageChain(benchmark::State& state)
{
    const QVector<double> w = capture(int(state.range(0)));
    ADCdataProcessing processor;
    for (auto _ : state) {
        const spectrumchains::Curve c = spectrumchains::chainNow(processor, w);
        benchmark::DoNotOptimize(c.x.constData());
        benchmark::DoNotOptimize(c.y.constData());
    }
}

void BM_PageChainBefore(benchmark::State& state)
{
    const QVector<double> w = capture(int(state.range(0)));
    ADCdataProcessing processor;
    for (auto _ : state) {
        const spectrumchains::Curve c = spectrumchains::chainBefore(processor, w);
        benchmark::DoNotOptimize(c.x.constData());
        benchmark::DoNotOptimize(c.y.constData());
    }
}

void BM_PageFloor(benchmark::State& state)
{
    spectrumchains::Floor floor(capture(int(state.range(0))));
    for (auto _ : state) {
        benchmark::DoNotOptimize(floor.run().data());
        benchmark::ClobberMemory();
    }
}

// On a shared machine the fastest repetition is the steadiest figure.
double fastest(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

#define KC_BENCH(fn)                                                                               \
    BENCHMARK(fn)                                                                                  \
        ->Arg(1024)                                                                                \
        ->Arg(4096)                                                                                \
        ->Unit(benchmark::kMicrosecond)                                                            \
        ->ComputeStatistics("min", fastest)

KC_BENCH(BM_BareFftw);
KC_BENCH(BM_SpectrumChain);
KC_BENCH(BM_SpectrumChainPortable);
KC_BENCH(BM_BeatSpectrum);
KC_BENCH(BM_PageFloor);
KC_BENCH(BM_PageChain);
KC_BENCH(BM_PageChainBefore);

} // namespace

BENCHMARK_MAIN();
