// qvk-rdbatch: range-Doppler processing of a recorded QVK ADC stream from
// the command line, with the processor the kit pages carry.

#include "rdtool/rdbatch.h"

#include <QApplication>

#include <cstdio>

namespace {

bool started = false;

// The matched filter logs every dump file it writes; that is noise on a
// terminal unless asked for. Warnings always get through.
void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    const bool routine = type == QtDebugMsg || type == QtInfoMsg;
    // Qt's own categories (qt.qpa.* and the like) are about the platform,
    // not about the recording.
    const bool qtInternal = context.category && qstrncmp(context.category, "qt.", 3) == 0;
    // Until the application object is up, warnings are the platform's
    // start-up remarks (a missing runtime folder and the like).
    if ((routine || qtInternal || (!started && type == QtWarningMsg)) && !rdBatchVerbose)
        return;
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

int main(int argc, char* argv[])
{
    // The map is rendered without a window: no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(messageHandler);

    QApplication app(argc, argv);
    started = true;
    QApplication::setApplicationName(QStringLiteral("qvk-rdbatch"));
    QApplication::setApplicationVersion(QStringLiteral(KC_VERSION));
    return runRdBatch(QApplication::arguments());
}
