/*
 * Runs the qvk-rdbatch command from arguments to written files and an exit code. runRdBatch parses
 * the options, then opens and measures the recording, gets the reference pulse and enters the
 * output folder. It opens the CSV and PNG outputs and hands a BatchJob to rangedoppler::runBatch,
 * whose callbacks read pulse blocks, note each row's peak, write CSV rows and pass status and
 * progress to a Console. After the batch, the stored rows become colour levels in parallel, are
 * drawn one row at a time into a QCustomPlot and are saved as the PNG. Each failure path prints a
 * single error line on standard error and returns one of the Exit codes.
 */
#include "rdtool/rdbatch.h"

#include "dsp/adcdataprocessing.h"
#include "dsp/rangedoppler.h"
#include "rdtool/rdmap.h"
#include "rdtool/terminal.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

// Read by the message handler in main: false keeps debug and Qt-internal messages off the
// terminal. It is set from --verbose only at the end of a successful parseOptions.
bool rdBatchVerbose = false;

namespace {

const char* const kTool = "qvk-rdbatch";
// Upper limit accepted for --threads.
const int kMaxThreads = 64;

void printLine(std::FILE* stream, const QString& text)
{
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stream);
}

// A status starting with this text closes the open bar without filling it.
const QLatin1String kFailedStatus("Range Doppler Processing Failed");

// Status texts on standard output, each on a line of its own; progress on
// standard error as one bar per phase, redrawn in place.
class Console {
public:
    explicit Console(bool bar) : showBar(bar) { }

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
        // The clamp keeps doubled or stray values inside 0..100.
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
        // Drawing an unchanged percentage again is skipped; the first draw of a bar always happens
        // because barOpen is still false.
        if (barOpen && p == shown)
            return;
        shown = p;
        const int width = 40;
        // Integer division: 37 percent fills 37 * 40 / 100 = 14 of the 40 cells.
        const int filled = p * width / 100;
        const QByteArray bar = QByteArray(filled, '#') + QByteArray(width - filled, '.');
        // The carriage return moves back to the start of the line, so each draw overwrites the
        // previous one in place.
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

// Reports a problem with the command line in the usual two-line form and gives the exit code for
// bad arguments.
int usageError(const QString& message)
{
    printLine(stderr, QStringLiteral("%1: %2").arg(kTool, message));
    printLine(stderr, QStringLiteral("Try '%1 --help' for more information.").arg(kTool));
    return ExitBadArguments;
}

// Prints one error line and passes the given code through, so callers can return failure(...)
// directly.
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
    // The trailing space makes sure only the whole program name in the usage line is replaced.
    // Example: "Usage: ./build/qvk-rdbatch [options]" becomes "Usage: qvk-rdbatch [options]".
    if (help.startsWith(invoked + QLatin1Char(' ')))
        help.replace(0, invoked.size(), usage + QLatin1String(kTool));
    return help;
}

// The settings runRdBatch needs. parseOptions fills all of them before returning -1.
struct Options {
    QString recording;
    int pulseLength = 0;
    QString reference; // empty: the first pulse
    QString outputDir;
    QString csvName;
    QString pngName;
    double dynamicRange = 60;
    bool progressBar = false;
    int threads = 1;
};

// Fills *options from the command line; returns -1 to go on, otherwise the
// exit code (help and version shown, or a usage error reported).
int parseOptions(const QStringList& arguments, Options* options)
{
    // parse rather than process is called below, so a bad command line returns an exit code
    // instead of ending the program inside Qt.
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
    const QCommandLineOption pulseLength({"n", "pulse-length"},
                                         QStringLiteral("Samples per pulse, %1 to %2 (required).")
                                             .arg(2)
                                             .arg(rangedoppler::kMaxPulseLength),
                                         "samples");
    const QCommandLineOption reference(
        {"r", "reference"},
        "Reference pulse, a file in the same format (default: the first "
        "pulse of the recording).",
        "file");
    const QCommandLineOption outputDir(
        {"o", "output-dir"},
        "Folder for the map files and the dump files, created if missing "
        "(default: the current folder).",
        "folder");
    const QCommandLineOption csv(
        "csv", "CSV map file, relative to the output folder (default: range_doppler.csv).", "file",
        "range_doppler.csv");
    const QCommandLineOption png(
        "png", "PNG map file, relative to the output folder (default: range_doppler.png).", "file",
        "range_doppler.png");
    const QCommandLineOption dynamicRange(
        "dynamic-range", "Levels shown below the map's peak, in dB (default: 60).", "dB", "60");
    const QCommandLineOption progress(
        "progress",
        "Progress bar on standard error: auto (when it is a terminal), "
        "always or never (default: auto).",
        "when", "auto");
    const QCommandLineOption verbose("verbose", "Show the processor's debug output.");
    // max keeps the default count at 1 or more however many cores are reported.
    const int cores = std::max(1, QThread::idealThreadCount());
    const QCommandLineOption threads(
        "threads",
        QStringLiteral("Threads for the transforms, 1 to %1 (default: one per core, "
                       "here %2). The map is the same for any number.")
            .arg(kMaxThreads)
            .arg(cores),
        "count");
    for (const QCommandLineOption& o : {help, version, pulseLength, reference, outputDir, csv, png,
                                        dynamicRange, progress, threads, verbose})
        parser.addOption(o);
    parser.addPositionalArgument("recording", "The recording to process.");

    // Unknown options and missing option values are reported here with Qt's own error text.
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    if (parser.isSet(help)) {
        std::fputs(usageWithToolName(parser.helpText()).toLocal8Bit().constData(), stdout);
        return ExitDone;
    }
    if (parser.isSet(version)) {
        printLine(stdout,
                  QStringLiteral("%1 %2").arg(kTool, QCoreApplication::applicationVersion()));
        return ExitDone;
    }

    const QStringList positional = parser.positionalArguments();
    // Exactly one positional argument is accepted; none or several is a usage error.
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
    // toInt also fails on text with a fraction or trailing letters, so "256.5" or "256x" is
    // refused.
    if (!ok || options->pulseLength < 2 || options->pulseLength > rangedoppler::kMaxPulseLength)
        return usageError(
            QStringLiteral("--pulse-length must be a whole number from 2 to %1, not \"%2\"")
                .arg(rangedoppler::kMaxPulseLength)
                .arg(lengthText));

    const QString rangeText = parser.value(dynamicRange);
    options->dynamicRange = rangeText.toDouble(&ok);
    // The negated test rejects NaN along with zero and negative values.
    if (!ok || !(options->dynamicRange > 0) || options->dynamicRange > 400)
        return usageError(
            QStringLiteral(
                "--dynamic-range must be a number of dB above 0 and at most 400, not \"%1\"")
                .arg(rangeText));

    const QString when = parser.value(progress);
    if (when == "always")
        options->progressBar = true;
    else if (when == "never")
        options->progressBar = false;
    else if (when == "auto")
        options->progressBar = isTerminal(stderr);
    else
        return usageError(
            QStringLiteral("--progress takes auto, always or never, not \"%1\"").arg(when));

    options->threads = cores;
    if (parser.isSet(threads)) {
        const QString threadsText = parser.value(threads);
        options->threads = threadsText.toInt(&ok, 10);
        if (!ok || options->threads < 1 || options->threads > kMaxThreads)
            return usageError(
                QStringLiteral("--threads must be a whole number from 1 to %1, not \"%2\"")
                    .arg(kMaxThreads)
                    .arg(threadsText));
    }

    options->reference = parser.value(reference);
    // A reference that is set but empty is refused; a reference that is not set stays empty, which
    // later selects the first pulse.
    if (parser.isSet(reference) && options->reference.isEmpty())
        return usageError(QStringLiteral("--reference needs a file name"));
    // Without the option the current folder is used.
    options->outputDir = parser.isSet(outputDir) ? parser.value(outputDir) : QStringLiteral(".");
    if (options->outputDir.isEmpty())
        return usageError(QStringLiteral("--output-dir needs a folder name"));
    options->csvName = parser.value(csv);
    options->pngName = parser.value(png);
    if (options->csvName.isEmpty() || options->pngName.isEmpty())
        return usageError(QStringLiteral("--csv and --png need a file name"));
    rdBatchVerbose = parser.isSet(verbose);
    // -1 can't be confused with an exit code, since the Exit codes are not negative.
    return -1;
}

// Loads a reference file through the processor; false with the reason
// reported. The file is checked as the recording is first: load_dat_file
// would wait for ever on a FIFO.
bool loadReference(ADCdataProcessing& processor, const QString& name, QVector<double>* samples)
{
    QString error;
    rangedoppler::RecordingFile check;
    // Opening the file here reports a missing or unusable file with the same message as the
    // recording does.
    if (!check.open(name, &error)) {
        failure(ExitBadInput, error);
        return false;
    }
    *samples = processor.load_dat_file(name);
    // load_dat_file reports failure only through lastLoadError, so the check follows the call.
    if (!processor.lastLoadError().isEmpty()) {
        failure(ExitBadInput, processor.lastLoadError());
        return false;
    }
    return true;
}

QString plural(qint64 count, const char* one, const char* many)
{
    // Example: plural(1, "pulse", "pulses") gives "1 pulse"; plural(3, ...) gives "3 pulses".
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

} // namespace

int runRdBatch(const QStringList& arguments)
{
    Options options;
    const int parsed = parseOptions(arguments, &options);
    // 0 or more means help or version was shown or a usage error was reported.
    if (parsed >= 0)
        return parsed;

    Console console(options.progressBar);

    // Input files first, while relative names still mean what the user
    // typed; the output folder becomes the working directory afterwards.
    // The recording is only opened and measured here: it is read pulse
    // block by pulse block while it is processed.
    console.status(QStringLiteral("Loading Data..."));
    rangedoppler::RecordingFile recording;
    QString error;
    if (!recording.open(options.recording, &error))
        return failure(ExitBadInput, error);
    const qint64 samples = recording.samples();
    const int N = options.pulseLength;
    // A count the transform across pulses cannot take is refused before any
    // work or memory is spent.
    const qint64 pulseCount = samples / N;
    const qint64 leftover = samples - pulseCount * N;
    const QString holds =
        QStringLiteral("%1: %2 hold %3 of %4")
            .arg(options.recording, plural(samples, "sample", "samples"),
                 plural(pulseCount, "pulse", "pulses"), plural(N, "sample", "samples"));
    if (pulseCount < 2)
        return failure(ExitBadInput,
                       holds + QStringLiteral("; the transform across pulses needs at least 2"));
    if (pulseCount > rangedoppler::kMaxPulses)
        return failure(ExitBadInput,
                       holds
                           + QStringLiteral("; the transform across pulses takes at most %1 "
                                            "(a longer --pulse-length makes fewer)")
                                 .arg(rangedoppler::kMaxPulses));
    // The narrowing to int happens only after the upper limit check above.
    const int P = static_cast<int>(pulseCount);
    const QString recordingName = QFileInfo(options.recording).fileName();
    printLine(stdout,
              QStringLiteral("%1: %2: %3 of %4, %5")
                  .arg(options.recording, plural(samples, "sample", "samples"),
                       plural(P, "pulse", "pulses"), plural(N, "sample", "samples"),
                       leftover > 0 ? QStringLiteral("%1 left over at the end (not processed)")
                                          .arg(plural(leftover, "sample", "samples"))
                                    : QStringLiteral("no samples left over")));

    QVector<double> reference;
    if (options.reference.isEmpty()) {
        // Only the first N samples are read; the rest of the recording is read block by block
        // later through readPulses.
        std::vector<float> first(static_cast<size_t>(N));
        if (!recording.read(0, N, first.data(), &error))
            return failure(ExitBadInput, error);
        reference = QVector<double>(first.begin(), first.end());
        printLine(stdout, QStringLiteral("reference: the first pulse"));
    } else {
        // Loaded whole by the processor, with its checks and messages; a
        // reference is short, and all of it is looked at for silence.
        ADCdataProcessing referenceLoader;
        QObject::connect(&referenceLoader, &ADCdataProcessing::status,
                         [&](const QString& s) { console.status(s); });
        // loadReference has already printed the reason, so only the code is returned.
        if (!loadReference(referenceLoader, options.reference, &reference))
            return ExitBadInput;
        if (reference.isEmpty())
            return failure(
                ExitBadInput,
                QStringLiteral("%1: the reference holds no samples").arg(options.reference));
        printLine(stdout,
                  QStringLiteral("reference: %1: %2%3")
                      .arg(options.reference, plural(reference.size(), "sample", "samples"),
                           reference.size() > N ? QStringLiteral(", only the first %1 used").arg(N)
                                                : QString()));
    }
    // The map is still computed for a silent reference; the warning only explains why it comes out
    // empty.
    bool silent = true;
    for (double v : reference)
        silent = silent && v == 0;
    if (silent)
        printLine(
            stderr,
            QStringLiteral("%1: warning: the reference pulse is all zeros; the map will be empty")
                .arg(kTool));

    // The absolute path is taken before the working directory changes, so a relative --output-dir
    // is resolved from where the tool was started.
    const QString outputDir = QDir(options.outputDir).absolutePath();
    // Entering the folder puts the processor's dump files there as well as the maps.
    if (!QDir().mkpath(outputDir) || !QDir::setCurrent(outputDir))
        return failure(
            ExitBadOutput,
            QStringLiteral("cannot create or enter the output folder %1").arg(outputDir));
    // A relative --csv or --png name is taken inside the output folder; an absolute one is kept as
    // it is.
    const QString csvPath = QDir(outputDir).absoluteFilePath(options.csvName);
    const QString pngPath = QDir(outputDir).absoluteFilePath(options.pngName);

    // The CSV is written row by row while the rows are made; like the PNG it
    // replaces an earlier file of its name only once it is complete. Both
    // are opened now: a map that cannot be written is told before the work.
    CheckedFile csv(csvPath);
    if (!csv.open(&error))
        return failure(ExitBadOutput, QStringLiteral("%1: %2").arg(csvPath, error));
    CheckedFile png(pngPath);
    if (!png.open(&error))
        return failure(ExitBadOutput, QStringLiteral("%1: %2").arg(pngPath, error));
    // The header is written before any row; its width depends on the pulse count.
    if (!csv.write(mapCsvHeader(P), &error))
        return failure(ExitBadOutput, QStringLiteral("%1: %2").arg(csvPath, error));
    // The largest finite magnitude of each row, for the picture's scale.
    std::vector<double> rowPeaks(static_cast<size_t>(N), 0.0);

    rangedoppler::BatchJob job;
    job.pulseLength = N;
    job.pulses = P;
    job.reference = reference;
    job.threads = options.threads;
    // Pulse indices become sample offsets. Example: first 3, count 2 with N 256 reads 512 samples
    // from offset 768.
    job.readPulses = [&](int first, int count, float* out, QString* why) {
        return recording.read(qint64(first) * N, qint64(count) * N, out, why);
    };
    job.rowReady = [&](int b, const double* magnitudes, QByteArray* row) {
        double peak = 0;
        // Non-finite magnitudes are skipped, and the peak starts at 0, so a row with no finite
        // value has peak 0.
        for (int i = 0; i < P; ++i)
            if (std::isfinite(magnitudes[i]))
                peak = std::max(peak, magnitudes[i]);
        rowPeaks[b] = peak;
        appendMapCsvRow(row, b, magnitudes, P);
    };
    job.takeRow = [&](int, const QByteArray& row, QString* why) {
        if (csv.write(row, why))
            return true;
        *why = QStringLiteral("%1: %2").arg(csvPath, *why);
        return false;
    };
    QString lastStatus;
    job.status = [&](const QString& s) {
        lastStatus = s;
        console.status(s);
    };
    job.progress = [&](int p) { console.progress(p); };

    rangedoppler::BatchResult result = rangedoppler::runBatch(job);
    // A bar still open after the batch is ended without filling it, so error lines start on a line
    // of their own.
    console.endBar(false);
    switch (result.outcome) {
    case rangedoppler::BatchResult::Done:
        break;
    case rangedoppler::BatchResult::BadInput:
        return failure(ExitBadInput, result.message);
    case rangedoppler::BatchResult::BadOutput:
        return failure(ExitBadOutput, result.message);
    case rangedoppler::BatchResult::Failed:
        return failure(ExitProcessing,
                       result.message.isEmpty() ? QStringLiteral("range-Doppler processing failed")
                                                : result.message);
    }

    // The CSV replaces an earlier file of its name only here, after every row is written.
    if (!csv.commit(&error))
        return failure(ExitBadOutput, QStringLiteral("%1: %2").arg(csvPath, error));
    printLine(stdout,
              QStringLiteral("wrote %1 (%2 x %3)")
                  .arg(csvPath, plural(N, "range bin", "range bins"),
                       plural(P, "Doppler bin", "Doppler bins")));

    MapPicture picture;
    picture.title =
        QStringLiteral("Range-Doppler map: %1, %2 of %3")
            .arg(recordingName, plural(P, "pulse", "pulses"), plural(N, "sample", "samples"));
    picture.dynamicRange = options.dynamicRange;
    // Range bins run from 0 to N - 1.
    picture.maxDelay = N - 1;
    // The magnitudes become the picture's levels in place, on every thread;
    // each row is given up once the plot has taken it.
    double peak = 0;
    // Taken over the row peaks gathered during the batch, so no second pass over the map is
    // needed.
    for (double p : rowPeaks)
        peak = std::max(peak, p);
    rangedoppler::RowStore& rows = *result.map;
    // Each range bin b is converted in place, which loses the magnitudes; the CSV already holds
    // them.
    rangedoppler::parallelFor(N, options.threads, [&](int b, int) {
        double* row = static_cast<double*>(rows.row(b));
        for (int i = 0; i < P; ++i)
            row[i] = mapLevel(row[i], peak, picture.dynamicRange);
    });
    QCustomPlot plot;
    int previous = -1;
    const bool drawn = drawMapLevels(
        plot, N, P, picture,
        [&](int b) {
            // Each request releases the row handed out by the request before, so at most one
            // previously given row stays held while the plot reads the next.
            if (previous >= 0)
                rows.release(previous);
            previous = b;
            return static_cast<const double*>(rows.row(b));
        },
        &error);
    // The map is freed before the PNG is saved, including the last row, which was never released
    // in the loop.
    result.map.reset();
    // A failed draw and a failed save are reported the same way, with the PNG's path.
    if (!drawn || !savePlotPng(plot, png, picture, &error))
        return failure(ExitBadOutput, QStringLiteral("%1: %2").arg(pngPath, error));
    printLine(stdout, QStringLiteral("wrote %1").arg(pngPath));
    printLine(stdout, QStringLiteral("dump files of the last pulse in %1").arg(outputDir));
    return ExitDone;
}
