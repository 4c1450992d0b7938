// Soak: continuous collection against the simulated kit on each plot page of
// the USB kit page in turn, a long run per page, reporting frames per second
// and the resident memory after a warm-up and at the end. Memory must stay
// flat once the page's plots and maps have their size: the run fails when it
// grows by 5 % or more on any page. Under LeakSanitizer (the sanitizer build)
// the end of the run also checks that nothing leaked.
//
//   soak [--frames N] [--warmup W] [--samples S] [--pages 0,1,2,3,4,5]
//
// Defaults: 10000 frames a page after 500 frames of warm-up, 1024 samples,
// all six pages (0 raw, 1 spectrum, 2 range, 3 Doppler, 4 raw map,
// 5 frequency map). scripts/soak builds and runs it.

#include "framecounter.h"
#include "usbkit/qvkusbtab.h"
#include "visa/simprovider.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <memory>

#if defined(Q_OS_LINUX)
#include <QFile>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <psapi.h>
#include <windows.h>
#endif

namespace {

// Resident memory of this process in KiB; -1 where the system does not say.
qint64 residentKiB()
{
#if defined(Q_OS_LINUX)
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
#elif defined(Q_OS_WIN)
    PROCESS_MEMORY_COUNTERS pmc;
    return GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc)
        ? qint64(pmc.WorkingSetSize / 1024)
        : -1;
#else
    return -1;
#endif
}

// Runs the event loop until the counter has seen `target` frames in all.
void collectUntil(const FrameCounter& backend, long target)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (backend.count() >= target)
            loop.quit();
    });
    poll.start(20);
    loop.exec();
}

struct PageResult {
    int page = 0;
    long frames = 0;
    double seconds = 0;
    qint64 startKiB = -1;
    qint64 endKiB = -1;
    double growth() const { return startKiB > 0 ? 100.0 * (endKiB - startKiB) / startKiB : 0.0; }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The page's diagnostics would be most of the run's time on a terminal.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Continuous collection on every plot page, with memory checks."));
    parser.addHelpOption();
    const QCommandLineOption framesOption(
        QStringLiteral("frames"),
        QStringLiteral("Frames per page after the warm-up (default 10000)."), QStringLiteral("N"),
        QStringLiteral("10000"));
    const QCommandLineOption warmupOption(
        QStringLiteral("warmup"),
        QStringLiteral("Frames per page before the first reading (default 500)."),
        QStringLiteral("W"), QStringLiteral("500"));
    const QCommandLineOption samplesOption(QStringLiteral("samples"),
                                           QStringLiteral("Samples per frame (default 1024)."),
                                           QStringLiteral("S"), QStringLiteral("1024"));
    const QCommandLineOption pagesOption(
        QStringLiteral("pages"),
        QStringLiteral("Plot pages to run, in order (default 0,1,2,3,4,5)."),
        QStringLiteral("list"), QStringLiteral("0,1,2,3,4,5"));
    parser.addOptions({framesOption, warmupOption, samplesOption, pagesOption});
    parser.process(app);

    bool ok1 = false, ok2 = false, ok3 = false;
    const long frames = parser.value(framesOption).toLong(&ok1);
    const long warmup = parser.value(warmupOption).toLong(&ok2);
    const int samples = parser.value(samplesOption).toInt(&ok3);
    QList<int> pages;
    for (const QString& p : parser.value(pagesOption).split(QLatin1Char(','))) {
        bool ok = false;
        const int page = p.toInt(&ok);
        if (!ok || page < 0 || page > 5) {
            std::fprintf(stderr, "soak: pages are numbers from 0 to 5, not \"%s\"\n",
                         qPrintable(p));
            return 2;
        }
        pages << page;
    }
    if (!ok1 || !ok2 || !ok3 || frames < 1 || warmup < 0 || samples < 1 || samples > 4096) {
        std::fprintf(stderr, "soak: --frames and --warmup take counts, --samples 1 to 4096\n");
        return 2;
    }

    auto provider = std::make_shared<visa::SimulatedKitsProvider>(1, 1);
    visa::setBackend(std::make_unique<visa::SessionBackend>(provider));
    FrameCounter counter;
    FrameCounter* backend = &counter;
    ViSession rm = VI_NULL;
    viOpenDefaultRM(&rm);

    QList<PageResult> results;
    {
        QVKUSBTab tab(rm, provider->resourceName(0), QStringLiteral("1.1.0"),
                      QStringLiteral("VRM47250"), QStringLiteral("QVK00123"));
        tab.resize(1280, 800);
        tab.show();
        tab.findChild<QLineEdit*>(QStringLiteral("numSamples_txt"))
            ->setText(QString::number(samples));
        QMetaObject::invokeMethod(&tab, "refreshInterface");
        QApplication::processEvents();
        auto* plotPages = tab.findChild<QTabWidget*>(QStringLiteral("plot_tab"));
        auto* button = tab.findChild<QPushButton*>(QStringLiteral("continuousCapture_btn"));

        for (int page : pages) {
            plotPages->setCurrentIndex(page);
            button->click();
            collectUntil(*backend, backend->count() + warmup);
            PageResult r;
            r.page = page;
            r.startKiB = residentKiB();
            QElapsedTimer clock;
            clock.start();
            const long first = backend->count();
            collectUntil(*backend, first + frames);
            r.seconds = clock.nsecsElapsed() / 1e9;
            r.frames = backend->count() - first;
            r.endKiB = residentKiB();
            button->click(); // off: one more frame, then the loop stops
            QApplication::processEvents();
            results << r;
            std::fprintf(stdout,
                         "page %d: %ld frames, %.1f fps, resident %lld -> %lld KiB (%+.2f %%)\n",
                         r.page, r.frames, r.frames / r.seconds, r.startKiB, r.endKiB, r.growth());
            std::fflush(stdout);
        }
    }
    visa::setBackend(nullptr);

    static const char* const names[] = {"raw",     "spectrum", "range",
                                        "Doppler", "raw map",  "frequency map"};
    bool flat = true;
    QTextStream out(stdout);
    out << "\npage                frames   seconds     fps   start KiB     end KiB   growth\n";
    for (const PageResult& r : results) {
        out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %\n")
                   .arg(QStringLiteral("%1 %2").arg(r.page).arg(QLatin1String(names[r.page])), -17)
                   .arg(r.frames, 8)
                   .arg(r.seconds, 9, 'f', 1)
                   .arg(r.frames / r.seconds, 7, 'f', 1)
                   .arg(r.startKiB, 11)
                   .arg(r.endKiB, 11)
                   .arg(r.growth(), 7, 'f', 2);
        if (r.startKiB > 0 && r.growth() >= 5.0)
            flat = false;
    }
    out << (flat ? "memory flat on every page (growth under 5 %)\n"
                 : "MEMORY GREW by 5 % or more on a page\n");
    out.flush();
    return flat ? 0 : 1;
}
