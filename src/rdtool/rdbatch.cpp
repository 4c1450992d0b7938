#include "rdbatch.h"

#include "adcdataprocessing.h"
#include "rangedoppler.h"
#include "rdmap.h"
#include "terminal.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <cstdio>

bool rdBatchVerbose = false;

namespace {

const char* const kTool = "qvk-rdbatch";

void printLine(std::FILE* stream, const QString& text)
{
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stream);
}

const QLatin1String kFailedStatus("Range Doppler Processing Failed");

// Status texts on standard output, each on a line of its own; progress on
// standard error as one bar per phase, redrawn in place.
class Console {
public:
    explicit Console(bool bar) : showBar(bar) {}

    void status(const QString& text)
    {
        // A new status ends the phase before it; unless the run failed, that
        // phase is complete, whatever its last progress value was.
        endBar(!text.startsWith(kFailedStatus));
        printLine(stdout, text);
        // The transform across range bins reports 0 to just under 50: its
        // bar is drawn at twice the value so that it fills.
        drawScale = text == QLatin1String("Performing FFT Across Range Bins...") ? 2 : 1;
        // Only the closing 100 follows the last status, and the last phase's
        // bar is full already.
        finished = text == QLatin1String("Range Doppler Processing Complete...");
    }

    void progress(int percent)
    {
        if (!showBar || finished)
            return;
        draw(qBound(0, percent * drawScale, 100));
    }

    void endBar(bool complete)
    {
        if (!barOpen)
            return;
        if (complete)
            draw(100);
        std::fprintf(stderr, "\n");
        std::fflush(stderr);
        barOpen = false;
    }

private:
    void draw(int p)
    {
        if (barOpen && p == shown)
            return;
        shown = p;
        const int width = 40;
        const int filled = p * width / 100;
        const QByteArray bar = QByteArray(filled, '#') + QByteArray(width - filled, '.');
        std::fprintf(stderr, "\r[%s] %3d%%", bar.constData(), p);
        std::fflush(stderr);
        barOpen = true;
    }

    bool showBar;
    bool barOpen = false;
    bool finished = false;
    int drawScale = 1;
    int shown = -1;
};

int usageError(const QString& message)
{
    printLine(stderr, QStringLiteral("%1: %2").arg(kTool, message));
    printLine(stderr, QStringLiteral("Try '%1 --help' for more information.").arg(kTool));
    return ExitBadArguments;
}

int failure(int code, const QString& message)
{
    printLine(stderr, QStringLiteral("%1: error: %2").arg(kTool, message));
    return code;
}

// Qt names the program in the usage line as it was started, often a long
// path; the help shows the tool's name instead.
QString usageWithToolName(QString help)
{
    const QString usage = QStringLiteral("Usage: ");
    const QString invoked = usage + QCoreApplication::arguments().value(0);
    if (help.startsWith(invoked + QLatin1Char(' ')))
        help.replace(0, invoked.size(), usage + QLatin1String(kTool));
    return help;
}

struct Options {
    QString recording;
    int pulseLength = 0;
    QString reference; // empty: the first pulse
    QString outputDir;
    QString csvName;
    QString pngName;
    double dynamicRange = 60;
    bool progressBar = false;
};

// Fills *options from the command line; returns -1 to go on, otherwise the
// exit code (help and version shown, or a usage error reported).
int parseOptions(const QStringList& arguments, Options* options)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Range-Doppler processing of a QVK ADC recording: headerless signed 16-bit\n"
        "little-endian samples, cut into pulses of --pulse-length samples. Every pulse\n"
        "is correlated with the reference pulse (matched filter), then every range bin\n"
        "is transformed across the pulses. Writes the map of Doppler magnitudes as CSV\n"
        "and as a PNG colour map; the matched filter leaves its seven dump files of the\n"
        "last pulse (RX.txt ... Z_AfterReOrder.txt) in the output folder.\n"
        "\n"
        "Exit codes: 0 done, 1 bad arguments, 2 recording or reference unreadable or\n"
        "unusable, 3 output cannot be written, 4 processing failed."));
    // Declared here rather than with addHelpOption, which would also offer
    // --help-all for Qt's own options: the tool renders offscreen and
    // takes none of them.
    const QCommandLineOption help({"h", "help"}, "Show this help and exit.");
    const QCommandLineOption version({"v", "version"}, "Show the version and exit.");
    const QCommandLineOption pulseLength(
        {"n", "pulse-length"},
        QStringLiteral("Samples per pulse, %1 to %2 (required).").arg(2).arg(rangedoppler::kMaxPulseLength),
        "samples");
    const QCommandLineOption reference({"r", "reference"},
                                       "Reference pulse, a file in the same format (default: the first "
                                       "pulse of the recording).",
                                       "file");
    const QCommandLineOption outputDir({"o", "output-dir"},
                                       "Folder for the map files and the dump files, created if missing "
                                       "(default: the current folder).",
                                       "folder");
    const QCommandLineOption csv("csv", "CSV map file, relative to the output folder (default: range_doppler.csv).",
                                 "file", "range_doppler.csv");
    const QCommandLineOption png("png", "PNG map file, relative to the output folder (default: range_doppler.png).",
                                 "file", "range_doppler.png");
    const QCommandLineOption dynamicRange("dynamic-range", "Levels shown below the map's peak, in dB (default: 60).",
                                          "dB", "60");
    const QCommandLineOption progress("progress",
                                      "Progress bar on standard error: auto (when it is a terminal), "
                                      "always or never (default: auto).",
                                      "when", "auto");
    const QCommandLineOption verbose("verbose", "Show the processor's debug output.");
    for (const QCommandLineOption& o :
         {help, version, pulseLength, reference, outputDir, csv, png, dynamicRange, progress, verbose})
        parser.addOption(o);
    parser.addPositionalArgument("recording", "The recording to process.");

    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    if (parser.isSet(help)) {
        std::fputs(usageWithToolName(parser.helpText()).toLocal8Bit().constData(), stdout);
        return ExitDone;
    }
    if (parser.isSet(version)) {
        printLine(stdout, QStringLiteral("%1 %2").arg(kTool, QCoreApplication::applicationVersion()));
        return ExitDone;
    }

    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return usageError(QStringLiteral("no recording named"));
    if (positional.size() > 1)
        return usageError(QStringLiteral("one recording at a time, not %1").arg(positional.size()));
    options->recording = positional.first();

    if (!parser.isSet(pulseLength))
        return usageError(QStringLiteral("--pulse-length is required"));
    bool ok = false;
    const QString lengthText = parser.value(pulseLength);
    options->pulseLength = lengthText.toInt(&ok, 10);
    if (!ok || options->pulseLength < 2 || options->pulseLength > rangedoppler::kMaxPulseLength)
        return usageError(QStringLiteral("--pulse-length must be a whole number from 2 to %1, not \"%2\"")
                              .arg(rangedoppler::kMaxPulseLength)
                              .arg(lengthText));

    const QString rangeText = parser.value(dynamicRange);
    options->dynamicRange = rangeText.toDouble(&ok);
    if (!ok || !(options->dynamicRange > 0) || options->dynamicRange > 400)
        return usageError(
            QStringLiteral("--dynamic-range must be a number of dB above 0 and at most 400, not \"%1\"").arg(rangeText));

    const QString when = parser.value(progress);
    if (when == "always")
        options->progressBar = true;
    else if (when == "never")
        options->progressBar = false;
    else if (when == "auto")
        options->progressBar = isTerminal(stderr);
    else
        return usageError(QStringLiteral("--progress takes auto, always or never, not \"%1\"").arg(when));

    options->reference = parser.value(reference);
    if (parser.isSet(reference) && options->reference.isEmpty())
        return usageError(QStringLiteral("--reference needs a file name"));
    options->outputDir = parser.isSet(outputDir) ? parser.value(outputDir) : QStringLiteral(".");
    if (options->outputDir.isEmpty())
        return usageError(QStringLiteral("--output-dir needs a folder name"));
    options->csvName = parser.value(csv);
    options->pngName = parser.value(png);
    if (options->csvName.isEmpty() || options->pngName.isEmpty())
        return usageError(QStringLiteral("--csv and --png need a file name"));
    rdBatchVerbose = parser.isSet(verbose);
    return -1;
}

// Loads a file through the processor; false with the reason reported.
bool load(ADCdataProcessing& processor, const QString& name, QVector<double>* samples)
{
    *samples = processor.load_dat_file(name);
    if (!processor.lastLoadError().isEmpty()) {
        failure(ExitBadInput, processor.lastLoadError());
        return false;
    }
    return true;
}

QString plural(qint64 count, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

} // namespace

int runRdBatch(const QStringList& arguments)
{
    Options options;
    const int parsed = parseOptions(arguments, &options);
    if (parsed >= 0)
        return parsed;

    Console console(options.progressBar);
    ADCdataProcessing processor;
    QString lastStatus;
    QObject::connect(&processor, &ADCdataProcessing::status, [&](const QString& s) {
        lastStatus = s;
        console.status(s);
    });
    QObject::connect(&processor, &ADCdataProcessing::progress, [&](int p) { console.progress(p); });
    bool mapDelivered = false;
    RangeDopplerMap map;
    QObject::connect(&processor, &ADCdataProcessing::RD_doppler, [&](const RangeDopplerMap& m) {
        map = m;
        mapDelivered = true;
    });

    // Input files first, while relative names still mean what the user
    // typed; the output folder becomes the working directory afterwards.
    QVector<double> recording;
    if (!load(processor, options.recording, &recording))
        return ExitBadInput;
    const int N = options.pulseLength;
    // Counted before the recording is cut up: a count the transform across
    // pulses cannot take is refused before any work or memory is spent.
    const int pulseCount = recording.size() / N;
    const QString holds = QStringLiteral("%1: %2 hold %3 of %4")
                              .arg(options.recording, plural(recording.size(), "sample", "samples"),
                                   plural(pulseCount, "pulse", "pulses"), plural(N, "sample", "samples"));
    if (pulseCount < 2)
        return failure(ExitBadInput, holds + QStringLiteral("; the transform across pulses needs at least 2"));
    if (pulseCount > rangedoppler::kMaxPulses)
        return failure(ExitBadInput, holds + QStringLiteral("; the transform across pulses takes at most %1 "
                                                            "(a longer --pulse-length makes fewer)")
                                                 .arg(rangedoppler::kMaxPulses));
    const rangedoppler::PulseSplit split = rangedoppler::splitIntoPulses(recording, N);
    const QString recordingName = QFileInfo(options.recording).fileName();
    printLine(stdout, QStringLiteral("%1: %2: %3 of %4, %5")
                          .arg(options.recording, plural(recording.size(), "sample", "samples"),
                               plural(split.pulses.size(), "pulse", "pulses"), plural(N, "sample", "samples"),
                               split.leftover > 0
                                   ? QStringLiteral("%1 left over at the end (not processed)")
                                         .arg(plural(split.leftover, "sample", "samples"))
                                   : QStringLiteral("no samples left over")));

    QVector<double> reference;
    if (options.reference.isEmpty()) {
        reference = split.pulses.first();
        printLine(stdout, QStringLiteral("reference: the first pulse"));
    } else {
        // A processor of its own: the size rule of one processor would
        // refuse a reference much shorter than the recording.
        ADCdataProcessing referenceLoader;
        QObject::connect(&referenceLoader, &ADCdataProcessing::status, [&](const QString& s) { console.status(s); });
        if (!load(referenceLoader, options.reference, &reference))
            return ExitBadInput;
        if (reference.isEmpty())
            return failure(ExitBadInput, QStringLiteral("%1: the reference holds no samples").arg(options.reference));
        printLine(stdout, QStringLiteral("reference: %1: %2%3")
                              .arg(options.reference, plural(reference.size(), "sample", "samples"),
                                   reference.size() > N
                                       ? QStringLiteral(", only the first %1 used").arg(N)
                                       : QString()));
    }
    bool silent = true;
    for (double v : reference)
        silent = silent && v == 0;
    if (silent)
        printLine(stderr, QStringLiteral("%1: warning: the reference pulse is all zeros; the map will be empty")
                              .arg(kTool));

    const QString outputDir = QDir(options.outputDir).absolutePath();
    if (!QDir().mkpath(outputDir) || !QDir::setCurrent(outputDir))
        return failure(ExitBadOutput, QStringLiteral("cannot create or enter the output folder %1").arg(outputDir));
    const QString csvPath = QDir(outputDir).absoluteFilePath(options.csvName);
    const QString pngPath = QDir(outputDir).absoluteFilePath(options.pngName);

    processor.setReferencePulse(reference);
    processor.range_doppler(split.pulses);
    console.endBar(false);
    if (!mapDelivered || map.isEmpty())
        return failure(ExitProcessing, lastStatus.startsWith(kFailedStatus)
                                           ? lastStatus
                                           : QStringLiteral("range-Doppler processing failed"));

    QString error;
    if (!writeMapCsv(csvPath, map, &error))
        return failure(ExitBadOutput, QStringLiteral("%1: %2").arg(csvPath, error));
    printLine(stdout, QStringLiteral("wrote %1 (%2 x %3)")
                          .arg(csvPath, plural(map.size(), "range bin", "range bins"),
                               plural(map.first().size(), "Doppler bin", "Doppler bins")));

    MapPicture picture;
    picture.title = QStringLiteral("Range-Doppler map: %1, %2 of %3")
                        .arg(recordingName, plural(split.pulses.size(), "pulse", "pulses"),
                             plural(N, "sample", "samples"));
    picture.dynamicRange = options.dynamicRange;
    picture.maxDelay = N - 1;
    if (!saveMapPng(pngPath, map, picture, &error))
        return failure(ExitBadOutput, QStringLiteral("%1: %2").arg(pngPath, error));
    printLine(stdout, QStringLiteral("wrote %1").arg(pngPath));
    printLine(stdout, QStringLiteral("dump files of the last pulse in %1").arg(outputDir));
    return ExitDone;
}
