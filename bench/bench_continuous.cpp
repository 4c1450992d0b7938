// Continuous collection against the simulated kit: frames per second on each
// plot page at 1024 samples, and how long an event posted to the window
// waits meanwhile (what a click or a key press would wait). Run:
//   bench_continuous 2>/dev/null
// Counters: fps (frames per second over the run), latency_mean_ms,
// latency_p99_ms and latency_max_ms (posted event to its delivery),
// frame_ms (wall time per frame), replots (replots of the page's plot during
// the run: one per frame when drawing keeps up). Pages: 0 raw, 1 spectrum,
// 2 range, 3 Doppler, 4 raw map, 5 frequency map. KC_BENCH_SECONDS sets the
// length of the run (default 12 s). On a real X server:
//   QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" bench_continuous

#include "framecounter.h"
#include "usbkit/qvkusbtab.h"
#include "visa/simprovider.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <qcustomplot.h>
#include <vector>

namespace {

// Receives posted probe events and notes how long each one waited.
class LatencyProbe : public QObject {
public:
    static QEvent::Type type()
    {
        static const QEvent::Type t = QEvent::Type(QEvent::registerEventType());
        return t;
    }
    struct Probe : QEvent {
        explicit Probe(qint64 sent) : QEvent(LatencyProbe::type()), sentNs(sent) { }
        qint64 sentNs;
    };

    explicit LatencyProbe(const QElapsedTimer* clock) : m_clock(clock) { }
    void post() { QCoreApplication::postEvent(this, new Probe(m_clock->nsecsElapsed())); }
    bool event(QEvent* e) override
    {
        if (e->type() != type())
            return QObject::event(e);
        waits.push_back((m_clock->nsecsElapsed() - static_cast<Probe*>(e)->sentNs) / 1e6);
        return true;
    }
    std::vector<double> waits; // ms

private:
    const QElapsedTimer* m_clock;
};

double seconds()
{
    bool ok = false;
    const double s = qEnvironmentVariable("KC_BENCH_SECONDS").toDouble(&ok);
    return ok && s > 0 ? s : 12.0;
}

void BM_Continuous(benchmark::State& state)
{
    const int page = int(state.range(0));
    const int n = int(state.range(1));
    const double runSeconds = seconds();
    auto provider = std::make_shared<visa::SimulatedKitsProvider>(1, 1);
    visa::setBackend(std::make_unique<visa::SessionBackend>(provider));
    FrameCounter counter;
    FrameCounter* backend = &counter;
    ViSession rm = VI_NULL;
    viOpenDefaultRM(&rm);

    for (auto _ : state) {
        QVKUSBTab tab(rm, provider->resourceName(0), QStringLiteral("1.1.0"),
                      QStringLiteral("VRM47250"), QStringLiteral("QVK00123"));
        tab.resize(1280, 800);
        tab.show();
        auto* pages = tab.findChild<QTabWidget*>(QStringLiteral("plot_tab"));
        pages->setCurrentIndex(page);
        tab.findChild<QLineEdit*>(QStringLiteral("numSamples_txt"))->setText(QString::number(n));
        QMetaObject::invokeMethod(&tab, "refreshInterface");
        QApplication::processEvents();

        QElapsedTimer clock;
        clock.start();
        LatencyProbe probe(&clock);
        QTimer poster;
        QObject::connect(&poster, &QTimer::timeout, &probe, &LatencyProbe::post);
        // Every frame drawn, not only computed.
        int replots = 0;
        QObject::connect(pages->widget(page)->findChild<QCustomPlot*>(), &QCustomPlot::afterReplot,
                         [&] { ++replots; });
        poster.start(10);

        auto* button = tab.findChild<QPushButton*>(QStringLiteral("continuousCapture_btn"));
        const long framesBefore = backend->count();
        const qint64 startNs = clock.nsecsElapsed();
        button->click();
        QEventLoop loop;
        QTimer::singleShot(int(runSeconds * 1000), &loop, &QEventLoop::quit);
        loop.exec();
        const long frames = backend->count() - framesBefore;
        const int drawn = replots;
        const double elapsed = (clock.nsecsElapsed() - startNs) / 1e9;
        button->click();
        poster.stop();
        QApplication::processEvents();

        std::vector<double> w = probe.waits;
        std::sort(w.begin(), w.end());
        double sum = 0;
        for (double v : w)
            sum += v;
        state.counters["fps"] = frames / elapsed;
        state.counters["frame_ms"] = elapsed * 1000 / qMax(frames, 1L);
        state.counters["frames"] = frames;
        state.counters["seconds"] = elapsed;
        state.counters["latency_mean_ms"] = w.empty() ? 0 : sum / w.size();
        state.counters["latency_p99_ms"] =
            w.empty() ? 0 : w[std::min(w.size() - 1, w.size() * 99 / 100)];
        state.counters["latency_max_ms"] = w.empty() ? 0 : w.back();
        state.counters["probes"] = double(w.size());
        state.counters["replots"] = drawn;
    }
    visa::setBackend(nullptr);
}

BENCHMARK(BM_Continuous)
    ->ArgNames({"page", "N"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {1024}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
