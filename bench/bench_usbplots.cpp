// What one capture costs to show on each plot page of the USB kit page:
// plot() at the largest frame (4096 samples) plus the replot it leads to,
// drawn on the offscreen platform. Run:
//   bench_usbplots --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null
// (the page writes its map diagnostics to the debug output).

#include "usbkit/qvkusbtab.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <cmath>
#include <memory>

namespace {

QVKUSBTab* page = nullptr;

QVector<double> capture(int n)
{
    // Three beat tones and a little deterministic noise, in volts.
    QVector<double> w(n);
    unsigned state = 12345u;
    for (int i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        const double t = i * 5e-5;
        w[i] = 0.6 * std::cos(2 * M_PI * 2000 * t) + 0.3 * std::cos(2 * M_PI * 4000 * t)
            + 0.1 * std::cos(2 * M_PI * 6500 * t) + ((state >> 9) / 8388608.0 - 0.5) * 0.01;
    }
    return w;
}

void BM_Plot(benchmark::State& state)
{
    const int n = int(state.range(1));
    page->samples = capture(n);
    page->previousSamples.clear();
    // Showing the page plots the capture once, so the maps start sized.
    page->findChild<QTabWidget*>(QStringLiteral("plot_tab"))->setCurrentIndex(int(state.range(0)));
    QApplication::processEvents();
    for (auto _ : state) {
        QMetaObject::invokeMethod(page, "plot", Qt::DirectConnection);
        // The replot and repaint plot() asked for.
        QApplication::processEvents();
    }
    state.counters["samples"] = n;
}

// Pages: 0 raw, 1 spectrum, 2 range, 3 Doppler, 4 raw map, 5 frequency map.
BENCHMARK(BM_Plot)
    ->ArgNames({"page", "N"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {4096}})
    ->Args({1, 1024})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    auto tab = std::make_unique<QVKUSBTab>(
        VI_NULL, QStringLiteral("USB0::0x2A8D::0x0017::B1::INSTR"), QStringLiteral("1.0.4"),
        QStringLiteral("VRM47250"), QStringLiteral("B1"));
    tab->findChild<QLineEdit*>(QStringLiteral("startFreq_txt"))->setText(QStringLiteral("24"));
    tab->findChild<QLineEdit*>(QStringLiteral("stopFreq_txt"))->setText(QStringLiteral("24.2"));
    tab->findChild<QLineEdit*>(QStringLiteral("ramptime_txt"))->setText(QStringLiteral("1"));
    tab->resize(1280, 800);
    tab->show();
    page = tab.get();

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    page = nullptr;
    return 0;
}
