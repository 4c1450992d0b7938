// The sample text file of both kit pages: writing and reading a frame of the
// largest size the kits deliver (4096 samples), through the one writer and
// reader the pages use. Run:
//   bench_files --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// The file goes to the system's temporary folder; the save includes the flush
// and the atomic replace of the earlier file.

#include "dsp/samplefile.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <cmath>

namespace {

QVector<double> frame(int n)
{
    // ADC codes of a beat tone with a little noise, in volts, as the kit sends them.
    QVector<double> v(n);
    unsigned state = 777u;
    for (int i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        const double volts = 2.0 * std::sin(2 * M_PI * 1500.0 * i / 20000.0)
            + ((state >> 9) / 8388608.0 - 0.5) * 0.02;
        const quint16 code = quint16(std::lround((volts + 2.5) / 5.0 * 65535.0));
        v[i] = code / 65535.0 * 5.0 - 2.5;
    }
    return v;
}

void BM_SaveSampleFile(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.txt"));
    const QVector<double> samples = frame(int(state.range(0)));
    for (auto _ : state) {
        QString error;
        if (!writeSampleFile(path, samples, &error))
            state.SkipWithError(qPrintable(error));
    }
    state.counters["bytes"] = double(QFile(path).size());
}

void BM_LoadSampleFile(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.txt"));
    const int n = int(state.range(0));
    if (!writeSampleFile(path, frame(n))) {
        state.SkipWithError("cannot write the file to read");
        return;
    }
    for (auto _ : state) {
        const SampleFileContents file = readSampleFile(path);
        if (file.samples.size() != n)
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(file.samples.constData());
    }
}

BENCHMARK(BM_SaveSampleFile)->ArgName("N")->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSampleFile)->ArgName("N")->Arg(4096)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
