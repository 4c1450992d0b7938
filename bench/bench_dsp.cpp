// The spectrum chain of the kit pages against a bare FFTW transform of the
// same length (L = 7 * N). Run:
//   bench_dsp --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
// and compare the _min lines of BM_SpectrumChain and BM_BareFftw.

#include "adcdataprocessing.h"
#include "beatspectrum.h"
#include "spectrumkernels.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

QVector<double> capture(int n)
{
    // A beat tone plus a little deterministic noise, in volts.
    QVector<double> w(n);
    unsigned state = 12345u;
    for (int i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        w[i] = 0.8 * std::sin(2 * M_PI * 1234.5 * i / 20000.0) + ((state >> 9) / 8388608.0 - 0.5) * 0.01;
    }
    return w;
}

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

// On a shared machine the fastest repetition is the steadiest figure.
double fastest(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

#define KC_BENCH(fn) BENCHMARK(fn)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest)

KC_BENCH(BM_BareFftw);
KC_BENCH(BM_SpectrumChain);
KC_BENCH(BM_SpectrumChainPortable);
KC_BENCH(BM_BeatSpectrum);

} // namespace

BENCHMARK_MAIN();
