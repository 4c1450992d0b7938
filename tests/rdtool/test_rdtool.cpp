// qvk-rdbatch run as a user runs it: on recordings synthesised here, with
// good and bad command lines.

#include "dsp/adcdataprocessing.h"
#include "dsp/rangedoppler.h"
#include "rdtool/rdmap.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cmath>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The matched filter's dump files. The tests expect each of them in the tool's output folder, and
// compare them with the processor's own.
const QStringList kDumps{"RX.txt",           "CAL.txt",         "RX_fft.txt",        "CAL_fft.txt",
                         "Z_beforeIFFT.txt", "Z_afterIFFT.txt", "Z_AfterReOrder.txt"};

// A Hann-windowed tone burst of 24 samples at 0.23 cycles per sample.
double burst(int t, double phase)
{
    const int length = 24;
    if (t < 0 || t >= length)
        return 0.0;
    // The window uses t + 0.5, so it stays above zero on all 24 samples and falls to zero only
    // outside the burst.
    const double window = 0.5 - 0.5 * std::cos(2 * M_PI * (t + 0.5) / length);
    return window * std::cos(2 * M_PI * 0.23 * t + phase);
}

QByteArray int16LittleEndian(const QVector<double>& samples)
{
    // Two bytes per sample, each rounded to the nearest integer. Every caller stays within 16
    // bits: at most 9000 plus 5 for echoes, and ±32000 or full scale for the square waves.
    QByteArray bytes(2 * samples.size(), '\0');
    for (int i = 0; i < samples.size(); ++i)
        qToLittleEndian<qint16>(static_cast<qint16>(std::lround(samples[i])), bytes.data() + 2 * i);
    return bytes;
}

// P pulses of N samples: an echo of the burst at `delay` samples whose
// carrier phase advances by 2*pi*step/P per pulse, then `leftover` samples
// of a pulse that was cut short.
QByteArray recording(int P, int N, int delay, int step, int leftover)
{
    QVector<double> samples;
    for (int j = 0; j < P; ++j)
        for (int t = 0; t < N; ++t)
            samples << 9000 * burst(t - delay, 2 * M_PI * step * j / P)
                    + ((t * 7 + j * 13) % 11 - 5);
    for (int t = 0; t < leftover; ++t)
        samples << 100;
    return int16LittleEndian(samples);
}

// The transmitted burst, followed by `extra` samples of something quite
// different (a full-scale square wave) that must play no part when the
// reference is longer than the pulse.
QByteArray referenceBurst(int extra = 0)
{
    QVector<double> samples;
    for (int t = 0; t < 24; ++t)
        samples << 9000 * burst(t, 0);
    for (int t = 0; t < extra; ++t)
        samples << (t % 2 ? 32000 : -32000);
    return int16LittleEndian(samples);
}

bool writeFile(const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    // True only when the file opened and every byte was written.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

struct Run {
    // Stays -1 when the tool timed out or crashed, because `runTool` then returns before reading
    // anything.
    int exitCode = -1;
    QString out;
    QString err;
};

// The tool as a child whose files may grow to `fileSizeLimit` bytes at
// most (0: no limit): a write beyond fails as on a full disk, with "File
// too large", without needing one.
class LimitedProcess : public QProcess {
public:
    explicit LimitedProcess(qint64 limit) : fileSizeLimit(limit) { }

protected:
    // Runs in the child before the tool starts, so the limit and the ignored signal affect only
    // the tool. With SIGXFSZ ignored, a write past the limit fails with EFBIG ("File too large")
    // instead of killing the process.
    void setupChildProcess() override
    {
#ifdef Q_OS_UNIX
        if (fileSizeLimit > 0) {
            const struct rlimit limit = {rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
            // A failing write, not a killing signal (inherited across exec).
            std::signal(SIGXFSZ, SIG_IGN);
        }
#endif
    }

private:
    qint64 fileSizeLimit;
};

// Runs the built tool in `workingDir`, with a default timeout of 300000 ms. A run that times out
// or does not exit normally is killed and returns an empty `Run` with exit code -1.
Run runTool(const QStringList& arguments, const QString& workingDir, qint64 fileSizeLimit = 0,
            int timeoutMs = 300000)
{
    LimitedProcess process(fileSizeLimit);
    process.setProgram(QStringLiteral(KC_RDBATCH));
    process.setArguments(arguments);
    process.setWorkingDirectory(workingDir);
    process.start();
    Run run;
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

QList<QStringList> readCsv(const QString& name)
{
    QFile f(name);
    QList<QStringList> rows;
    if (!f.open(QIODevice::ReadOnly))
        return rows;
    const QByteArray all = f.readAll();
    // Empty lines are skipped, so the final newline adds no row. A plain comma split is enough
    // here, because the numbers hold no commas.
    for (const QByteArray& line : all.split('\n'))
        if (!line.isEmpty())
            rows << QString::fromLatin1(line).split(',');
    return rows;
}

int lineCount(const QString& name)
{
    QFile f(name);
    // Returns -1 when the file cannot be opened, which no real line count can equal.
    return f.open(QIODevice::ReadOnly) ? f.readAll().count('\n') : -1;
}

QByteArray contents(const QString& name)
{
    QFile f(name);
    // The marker keeps a missing file from comparing equal to an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Every pulse a full-scale square wave with a sign pattern of its own:
// magnitudes in the millions, printed with an exponent.
QByteArray fullScale(int P, int N)
{
    QVector<double> samples;
    for (int j = 0; j < P; ++j)
        for (int t = 0; t < N; ++t)
            samples << (((t / 3 + j) % 2) ? 32767 : -32768);
    return int16LittleEndian(samples);
}

// What the processor itself makes of the recording (range_doppler on its
// pulses, the map as mapCsv writes it), with its dump files, in `folder`.
QByteArray processInProcess(const QByteArray& recordingBytes, const QByteArray& referenceBytes,
                            int N, const QString& folder)
{
    ADCdataProcessing processor;
    // Mirrors the tool's own path: load the recording, cut it into pulses of N, and use the first
    // pulse as reference unless a reference file is given.
    const QVector<double> samples = processor.load_dat_bytes(recordingBytes, "rec.dat");
    const rangedoppler::PulseSplit split = rangedoppler::splitIntoPulses(samples, N);
    QVector<double> reference = split.pulses.first();
    if (!referenceBytes.isEmpty()) {
        ADCdataProcessing loader;
        reference = loader.load_dat_bytes(referenceBytes, "ref.dat");
    }
    processor.setReferencePulse(reference);
    RangeDopplerMap map;
    // `range_doppler` runs in this thread and emits the map while it works, so the lambda has
    // stored `map` by the time the call returns.
    QObject::connect(&processor, &ADCdataProcessing::RD_doppler,
                     [&](const RangeDopplerMap& m) { map = m; });
    const QString previous = QDir::currentPath();
    QDir().mkpath(folder);
    // The working directory is switched around the call, so the dump files land in `folder`. It is
    // then restored, since later paths in the test are built from the temporary folder.
    QDir::setCurrent(folder);
    // The processor logs every dump file it writes; not needed here.
    const QtMessageHandler handler =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    processor.range_doppler(split.pulses);
    qInstallMessageHandler(handler);
    QDir::setCurrent(previous);
    return mapCsv(map);
}

} // namespace

class RdToolTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void mapOfSynthesisedRecording_data();
    void mapOfSynthesisedRecording();
    void defaultOutputIsWorkingDirectory();
    void progressBarWhenAsked();
    void helpAndVersion_data();
    void helpAndVersion();
    void badInvocations_data();
    void badInvocations();
    void sameBytesAsTheProcessor_data();
    void sameBytesAsTheProcessor();
    void refusesWhatIsNotARegularFile_data();
    void refusesWhatIsNotARegularFile();
    void failedWriteNamesFileAndReason_data();
    void failedWriteNamesFileAndReason();
    void fullFilesystem();

private:
    // Created by `init` and deleted by `cleanup`, so each test row starts in a fresh, empty
    // temporary folder.
    QTemporaryDir* dir = nullptr;
    QString path(const QString& name) const { return dir->filePath(name); }
};

void RdToolTest::init()
{
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
}

void RdToolTest::cleanup()
{
    delete dir;
    dir = nullptr;
}

void RdToolTest::mapOfSynthesisedRecording_data()
{
    QTest::addColumn<int>("referenceExtra"); // -1: no reference file
    QTest::addColumn<int>("P");
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("rangeBin");
    QTest::addColumn<QString>("referenceLine");
    // With the burst as reference the peak sits at the echo's delay; with
    // the first pulse as reference every pulse lines up with it at delay 0.
    QTest::addRow("reference file") << 0 << 16 << 40 << 3 << 20 << "reference: ref.dat: 24 samples";
    QTest::addRow("first pulse as reference")
        << -1 << 16 << 40 << -5 << 0 << "reference: the first pulse";
    QTest::addRow("reference longer than the pulse")
        << 276 << 16 << 40 << 3 << 20 << "reference: ref.dat: 300 samples, only the first 128 used";
    // An odd count has as many Doppler bins on either side of zero.
    QTest::addRow("odd pulse count, fastest receding")
        << 0 << 15 << 30 << -7 << 15 << "reference: ref.dat: 24 samples";
    QTest::addRow("odd pulse count, fastest approaching")
        << 0 << 15 << 62 << 7 << 31 << "reference: ref.dat: 24 samples";
}

void RdToolTest::mapOfSynthesisedRecording()
{
    QFETCH(int, referenceExtra);
    QFETCH(int, P);
    QFETCH(int, delay);
    QFETCH(int, step);
    QFETCH(int, rangeBin);
    QFETCH(QString, referenceLine);
    const int N = 128;
    const bool referenceFile = referenceExtra >= 0;
    QVERIFY(writeFile(path("rec.dat"), recording(P, N, delay, step, 37)));
    QVERIFY(writeFile(path("ref.dat"), referenceBurst(qMax(0, referenceExtra))));
    // The output folder is two levels deep and does not exist yet; the tool has to create it.
    QStringList args{"-n", QString::number(N), "--output-dir", "maps/today", "rec.dat"};
    if (referenceFile)
        args << "--reference"
             << "ref.dat";

    const Run run = runTool(args, dir->path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // Standard error is a pipe here, so the default progress mode draws no bar.
    QCOMPARE(run.err, QString()); // no bar on a pipe, no debug chatter

    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    // For example, with P = 16 the line reads 16 * 128 + 37 = 2085 samples.
    QVERIFY2(
        lines.contains(
            QString("rec.dat: %1 samples: %2 pulses of 128 samples, 37 samples left over at the "
                    "end (not processed)")
                .arg(P * N + 37)
                .arg(P)),
        qPrintable(run.out));
    QVERIFY2(lines.contains(referenceLine), qPrintable(run.out));
    QStringList statuses;
    for (const QString& line : lines)
        if (line.endsWith("..."))
            statuses << line;
    // One "Loading Data..." line per file read, so a second one appears with a reference file.
    QStringList expectedStatuses{"Loading Data..."};
    if (referenceFile)
        expectedStatuses << "Loading Data...";
    expectedStatuses << "Computing Matched Filter..."
                     << "Performing FFT Across Range Bins..."
                     << "Range Doppler Processing Complete...";
    QCOMPARE(statuses, expectedStatuses);

    const QString out = path("maps/today");
    const QList<QStringList> csv = readCsv(out + "/range_doppler.csv");
    // One header row plus one row per range bin, N in all.
    QCOMPARE(csv.size(), 1 + N);
    QCOMPARE(csv.first().size(), 2 + P);
    // Doppler columns from -(P/2) up to P - 1 - P/2, zero Doppler at P/2.
    QCOMPARE(csv.first().mid(0, 3),
             (QStringList{"range_bin", "delay_samples", QString("doppler_%1").arg(-(P / 2))}));
    // Zero Doppler sits at column 2 + P/2: column 10 for P = 16, and column 9 for P = 15, whose
    // last column is doppler_7.
    QCOMPARE(csv.first().at(2 + P / 2), QString("doppler_0"));
    QCOMPARE(csv.first().last(), QString("doppler_%1").arg(P - 1 - P / 2));
    int bestRow = -1, bestColumn = -1;
    double best = -1;
    // Checks every row's shape and bin columns, and remembers the largest cell anywhere in the
    // map.
    for (int r = 1; r < csv.size(); ++r) {
        QCOMPARE(csv[r].size(), 2 + P);
        QCOMPARE(csv[r][0].toInt(), r - 1);
        QCOMPARE(csv[r][1].toInt(), 2 * (r - 1));
        for (int c = 2; c < csv[r].size(); ++c) {
            bool ok = false;
            const double v = csv[r][c].toDouble(&ok);
            QVERIFY(ok);
            if (v > best) {
                best = v;
                bestRow = r;
                bestColumn = c;
            }
        }
    }
    QCOMPARE(csv[bestRow][0].toInt(), rangeBin);
    QCOMPARE(csv.first()[bestColumn], QString("doppler_%1").arg(step));

    QImage picture(out + "/range_doppler.png");
    QVERIFY(!picture.isNull());
    // The picture size is the tool's default, since no size was asked for.
    QCOMPARE(picture.size(), QSize(1000, 750));
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); y += 5)
        for (int x = 0; x < picture.width(); x += 5)
            colours.insert(picture.pixel(x, y));
    QVERIFY2(colours.size() > 30, "a colour map, not a blank picture");

    // The matched filter's dump files of the last pulse, in the output
    // folder and nowhere else.
    for (const QString& name : kDumps) {
        QVERIFY2(QFile::exists(out + "/" + name), qPrintable(name));
        QVERIFY(!QFile::exists(path(name)));
    }
    // Four lines per sample of the pulse, 512 for N = 128.
    QCOMPARE(lineCount(out + "/RX.txt"), 4 * N);
}

void RdToolTest::defaultOutputIsWorkingDirectory()
{
    QVERIFY(writeFile(path("rec.dat"), recording(4, 32, 6, 1, 0)));
    // With no output folder given, relative map names and the dump files all resolve against the
    // working directory. The recording is passed by its absolute path.
    const Run run =
        runTool({"--pulse-length", "32", "--csv", "map.csv", "--png", "map.png", path("rec.dat")},
                dir->path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // 4 pulses of 32 fill the recording exactly, so nothing is left over.
    QVERIFY(run.out.contains("no samples left over"));
    QCOMPARE(readCsv(path("map.csv")).size(), 1 + 32);
    QVERIFY(!QImage(path("map.png")).isNull());
    for (const QString& name : kDumps)
        QVERIFY2(QFile::exists(path(name)), qPrintable(name));
}

void RdToolTest::progressBarWhenAsked()
{
    QVERIFY(writeFile(path("rec.dat"), recording(4, 16, 4, 1, 3)));
    const Run run = runTool({"-n", "16", "--progress", "always", "rec.dat"}, dir->path());
    QCOMPARE(run.exitCode, 0);
    // One bar per phase, each redrawn in place and ended full when its phase
    // is over. The transform across the 16 range bins reports b * 100 / 32;
    // its bar shows twice that.
    const QStringList bars = run.err.split('\n', Qt::SkipEmptyParts);
    // Each phase's bar is one line; its drawings are separated by carriage returns within that
    // line.
    QCOMPARE(bars.size(), 2);
    const QRegularExpression drawing("^\\[(#*)(\\.*)\\] +(\\d+)%$");
    // The second bar shows twice b * 100 / 32 with integer division. For example, b = 1 gives 3,
    // shown as 6; b = 9 gives 28, shown as 56. The first bar moves in quarters.
    const QVector<QVector<int>> expected{
        {0, 25, 50, 75, 100}, {0, 6, 12, 18, 24, 30, 36, 42, 50, 56, 62, 68, 74, 80, 86, 92, 100}};
    for (int i = 0; i < bars.size(); ++i) {
        QVector<int> shown;
        for (const QString& d : bars[i].split('\r', Qt::SkipEmptyParts)) {
            const QRegularExpressionMatch m = drawing.match(d);
            QVERIFY2(m.hasMatch(), qPrintable(d));
            QCOMPARE(m.captured(1).size() + m.captured(2).size(), 40);
            // The bar is 40 characters wide. The number of filled marks is percent * 40 / 100, so
            // 56% fills 22.
            QCOMPARE(m.captured(1).size(), m.captured(3).toInt() * 40 / 100);
            shown << m.captured(3).toInt();
        }
        QCOMPARE(shown, expected[i]);
    }
    const Run quiet = runTool({"-n", "16", "--progress", "never", "rec.dat"}, dir->path());
    QCOMPARE(quiet.exitCode, 0);
    QCOMPARE(quiet.err, QString());
}

void RdToolTest::helpAndVersion_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output"); // start of standard output
    QTest::addColumn<QString>("error");  // first line of standard error
    const QString usage = "Usage: qvk-rdbatch [options] recording\n";
    QTest::addRow("--help") << QStringList{"--help"} << 0 << usage << QString();
    QTest::addRow("-h") << QStringList{"-h"} << 0 << usage << QString();
    QTest::addRow("help among other options")
        << QStringList{"-n", "8", "--help", "rec.dat"} << 0 << usage << QString();
    QTest::addRow("--version") << QStringList{"--version"} << 0 << "qvk-rdbatch " << QString();
    QTest::addRow("-v") << QStringList{"-v"} << 0 << "qvk-rdbatch " << QString();
    // Qt's help for its own options is not offered: the tool takes none.
    QTest::addRow("--help-all") << QStringList{"--help-all"} << 1 << QString()
                                << "qvk-rdbatch: Unknown option 'help-all'.";
}

void RdToolTest::helpAndVersion()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QString, error);
    const Run run = runTool(args, dir->path());
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.out.startsWith(output), qPrintable(run.out));
    // For rows with nothing on standard error, the first line is the empty string.
    QCOMPARE(run.err.section('\n', 0, 0), error);
    if (!run.out.startsWith("Usage: "))
        return;
    // The tool's name, not the path it was started by; every default told.
    QVERIFY(!run.out.contains(QStringLiteral(KC_RDBATCH)));
    QVERIFY(!run.out.contains("help-all"));
    // `simplified` collapses the help's line wrapping and indentation, so each phrase can be found
    // as one run of text.
    const QString help = run.out.simplified();
    for (const char* text :
         {"-n, --pulse-length <samples> Samples per pulse, 2 to 131072 (required).",
          "-h, --help Show this help and exit.", "(default: the first pulse of the recording)",
          "(default: the current folder)", "(default: range_doppler.csv)",
          "(default: range_doppler.png)", "in dB (default: 60)", "always or never (default: auto)",
          "Exit codes: 0 done, 1 bad arguments"})
        QVERIFY2(help.contains(QLatin1String(text)), text);
}

void RdToolTest::badInvocations_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    // Judging by the rows, exit code 1 is for a bad command line, 2 for input that cannot be used,
    // and 3 for output that cannot be written.
    QTest::addColumn<QString>("message"); // first line of standard error, as a pattern

    QTest::addRow("no arguments") << QStringList{} << 1 << "^qvk-rdbatch: no recording named$";
    QTest::addRow("no pulse length")
        << QStringList{"good.dat"} << 1 << "^qvk-rdbatch: --pulse-length is required$";
    QTest::addRow("pulse length not a number")
        << QStringList{"-n", "abc", "good.dat"} << 1
        << "^qvk-rdbatch: --pulse-length must be a whole number from 2 to 131072, not \"abc\"$";
    QTest::addRow("pulse length 1")
        << QStringList{"-n", "1", "good.dat"} << 1
        << "^qvk-rdbatch: --pulse-length must be a whole number from 2 to 131072";
    QTest::addRow("pulse length too long for the transform")
        << QStringList{"-n", "131073", "good.dat"} << 1 << "^qvk-rdbatch: --pulse-length must be";
    QTest::addRow("pulse length without value")
        << QStringList{"good.dat", "-n"} << 1 << "^qvk-rdbatch: Missing value after '-n'.$";
    QTest::addRow("unknown option") << QStringList{"--frobnicate", "-n", "8", "good.dat"} << 1
                                    << "^qvk-rdbatch: Unknown option 'frobnicate'.$";
    QTest::addRow("two recordings") << QStringList{"-n", "8", "good.dat", "good.dat"} << 1
                                    << "^qvk-rdbatch: one recording at a time, not 2$";
    QTest::addRow("negative dynamic range")
        << QStringList{"-n", "8", "--dynamic-range", "-5", "good.dat"} << 1
        << "^qvk-rdbatch: --dynamic-range must be";
    QTest::addRow("no threads")
        << QStringList{"-n", "8", "--threads", "0", "good.dat"} << 1
        << "^qvk-rdbatch: --threads must be a whole number from 1 to 64, not \"0\"$";
    QTest::addRow("recording too large")
        << QStringList{"-n", "8", "huge.dat"} << 2
        << "^qvk-rdbatch: error: huge\\.dat: too large \\(more than 268435456 bytes\\)$";
    QTest::addRow("progress mode unknown")
        << QStringList{"-n", "8", "--progress", "sometimes", "good.dat"} << 1
        << "^qvk-rdbatch: --progress takes auto, always or never, not "
           "\"sometimes\"$";

    QTest::addRow("missing recording") << QStringList{"-n", "8", "nothing.dat"} << 2
                                       << "^qvk-rdbatch: error: nothing\\.dat: cannot open: .+$";
    QTest::addRow("odd-sized recording")
        << QStringList{"-n", "8", "odd.dat"} << 2
        << "^qvk-rdbatch: error: odd\\.dat: 65 bytes, not a whole number of 16-bit samples$";
    QTest::addRow("recording is a folder")
        << QStringList{"-n", "8", "."} << 2
        << "^qvk-rdbatch: error: \\.: is a folder, not a recording$";
    QTest::addRow("fewer than two pulses") << QStringList{"-n", "8", "short.dat"} << 2
                                           << "^qvk-rdbatch: error: short\\.dat: 12 samples hold 1 "
                                              "pulse of 8 samples; the transform across "
                                              "pulses needs at least 2$";
    QTest::addRow("empty recording") << QStringList{"-n", "8", "empty.dat"} << 2
                                     << "^qvk-rdbatch: error: empty\\.dat: 0 samples hold 0 pulses";
    QTest::addRow("more pulses than the transform across pulses takes")
        << QStringList{"-n", "2", "many.dat"} << 2
        << "^qvk-rdbatch: error: many\\.dat: 1048578 samples hold 524289 pulses of 2 samples; the "
           "transform "
           "across pulses takes at most 524288 \\(a longer --pulse-length makes fewer\\)$";
    QTest::addRow("missing reference") << QStringList{"-n", "8", "-r", "noref.dat", "good.dat"} << 2
                                       << "^qvk-rdbatch: error: noref\\.dat: cannot open: ";
    QTest::addRow("odd-sized reference") << QStringList{"-n", "8", "-r", "odd.dat", "good.dat"} << 2
                                         << "^qvk-rdbatch: error: odd\\.dat: 65 bytes";
    QTest::addRow("empty reference")
        << QStringList{"-n", "8", "-r", "empty.dat", "good.dat"} << 2
        << "^qvk-rdbatch: error: empty\\.dat: the reference holds no samples$";
    QTest::addRow("output folder is a file")
        << QStringList{"-n", "8", "-o", "good.dat/out", "good.dat"} << 3
        << "^qvk-rdbatch: error: cannot create or enter the output folder "
           ".*good\\.dat/out$";
    QTest::addRow("CSV into a missing folder")
        << QStringList{"-n", "8", "--csv", "no/such/map.csv", "good.dat"} << 3
        << "^qvk-rdbatch: error: .*no/such/map\\.csv: ";
    QTest::addRow("PNG into a missing folder")
        << QStringList{"-n", "8", "--png", "no/such/map.png", "good.dat"} << 3
        << "^qvk-rdbatch: error: .*no/such/map\\.png: No such file or directory$";
}

void RdToolTest::badInvocations()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QVERIFY(writeFile(path("good.dat"), recording(4, 8, 2, 1, 0)));
    QVERIFY(writeFile(path("odd.dat"), QByteArray(65, '\x01')));
    QVERIFY(writeFile(path("short.dat"), QByteArray(24, '\x01')));
    QVERIFY(writeFile(path("empty.dat"), QByteArray()));
    // The two large files are made only for the rows that name them.
    if (args.contains("many.dat")) // one pulse of 2 samples too many
        QVERIFY(writeFile(path("many.dat"), QByteArray(4 * (524288 + 1), '\x01')));
    if (args.contains("huge.dat")) { // one sample more than the largest recording, all a hole
        QFile huge(path("huge.dat"));
        // Resizing an empty file extends it without writing its bytes.
        QVERIFY(huge.open(QIODevice::WriteOnly)
                && huge.resize(2 * rangedoppler::kMaxRecordingSamples + 2));
    }

    const Run run = runTool(args, dir->path());
    QCOMPARE(run.exitCode, exitCode);
    const QString first = run.err.section('\n', 0, 0);
    QVERIFY2(QRegularExpression(message).match(first).hasMatch(), qPrintable(run.err));
    if (exitCode == 1)
        QVERIFY(run.err.contains("Try 'qvk-rdbatch --help' for more information."));
    // Nothing is written for a run that stops at its input, not even the
    // matched filter's dump files.
    if (exitCode != 3) {
        QVERIFY(!QFile::exists(path("range_doppler.csv")));
        QVERIFY(!QFile::exists(path("RX.txt")));
    }
    // A map file that cannot be created is told before the work.
    if (args.contains("no/such/map.png") || args.contains("no/such/map.csv"))
        QVERIFY(!QFile::exists(path("RX.txt")));
}

// Each row must produce the same bytes whatever the thread count: one thread, two, or more than
// the machine may have.
void RdToolTest::sameBytesAsTheProcessor_data()
{
    QTest::addColumn<QByteArray>("recordingBytes");
    QTest::addColumn<QByteArray>("referenceBytes"); // empty: the first pulse
    QTest::addColumn<int>("N");
    QTest::addColumn<int>("threads");
    QTest::addRow("odd pulse count, reference file")
        << recording(15, 128, 30, -7, 5) << referenceBurst() << 128 << 2;
    QTest::addRow("odd pulse count, one thread")
        << recording(15, 128, 30, -7, 5) << referenceBurst() << 128 << 1;
    QTest::addRow("reference longer than the pulse")
        << recording(8, 64, 10, 3, 0) << referenceBurst(500) << 64 << 2;
    QTest::addRow("first pulse as reference, pulse length not a power of two")
        << recording(6, 100, 20, 1, 37) << QByteArray() << 100 << 2;
    QTest::addRow("pulse length 16384, three pulses")
        << recording(3, 16384, 900, 1, 11) << referenceBurst() << 16384 << 2;
    QTest::addRow("many short pulses, more threads than cores")
        << recording(1001, 16, 2, 250, 0) << referenceBurst() << 16 << 7;
    QTest::addRow("full scale, magnitudes with exponents")
        << fullScale(5, 32) << QByteArray() << 32 << 3;
    // Five samples with N = 2 make two pulses and leave one sample over, the smallest recording
    // that can be processed.
    QTest::addRow("two pulses of 2 samples")
        << int16LittleEndian({3, -4, 5, 7, 1}) << QByteArray() << 2 << 2;
}

void RdToolTest::sameBytesAsTheProcessor()
{
    QFETCH(QByteArray, recordingBytes);
    QFETCH(QByteArray, referenceBytes);
    QFETCH(int, N);
    QFETCH(int, threads);
    QVERIFY(writeFile(path("rec.dat"), recordingBytes));
    QStringList args{"-n",   QString::number(N), "--threads", QString::number(threads), "-o",
                     "tool", "rec.dat"};
    if (!referenceBytes.isEmpty()) {
        QVERIFY(writeFile(path("ref.dat"), referenceBytes));
        args << "-r"
             << "ref.dat";
    }
    const Run run = runTool(args, dir->path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));

    const QByteArray expected =
        processInProcess(recordingBytes, referenceBytes, N, path("processor"));
    const QByteArray csv = contents(path("tool/range_doppler.csv"));
    // The sizes are compared first, so a mismatch reports numbers rather than two large byte
    // arrays.
    QCOMPARE(csv.size(), expected.size());
    QVERIFY(csv == expected);
    for (const QString& name : kDumps) {
        const QByteArray dump = contents(path("tool/") + name);
        QVERIFY2(dump == contents(path("processor/") + name), qPrintable(name));
        QVERIFY(!dump.isEmpty());
    }
}

void RdToolTest::refusesWhatIsNotARegularFile_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::addRow("FIFO as recording")
        << QStringList{"-n", "8", "pipe.dat"}
        << "^qvk-rdbatch: error: pipe\\.dat: is a named pipe \\(FIFO\\), not a "
           "regular file \\(only regular files are read\\)$";
    QTest::addRow("FIFO as reference")
        << QStringList{"-n", "8", "-r", "pipe.dat", "good.dat"}
        << "^qvk-rdbatch: error: pipe\\.dat: is a named pipe \\(FIFO\\)";
    QTest::addRow("character device")
        << QStringList{"-n", "8", "/dev/zero"}
        << "^qvk-rdbatch: error: /dev/zero: is a character device, not a regular file";
}

void RdToolTest::refusesWhatIsNotARegularFile()
{
#ifndef Q_OS_UNIX
    QSKIP("FIFOs and device files are made the Unix way");
#else
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QVERIFY(writeFile(path("good.dat"), recording(4, 8, 2, 1, 0)));
    // The FIFO is made for every row, including the character-device one that does not use it.
    QCOMPARE(mkfifo(QFile::encodeName(path("pipe.dat")).constData(), 0600), 0);
    // Nobody ever writes into the FIFO: reading it would wait for ever.
    const Run run = runTool(args, dir->path(), 0, 30000);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(QRegularExpression(message).match(run.err.section('\n', 0, 0)).hasMatch(),
             qPrintable(run.err));
    QVERIFY(!QFile::exists(path("range_doppler.csv")));
#endif
}

void RdToolTest::failedWriteNamesFileAndReason_data()
{
    QTest::addColumn<QByteArray>("recordingBytes");
    QTest::addColumn<int>("N");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("written"); // complete before the failure
    // RX.txt of 128-sample pulses holds 512 lines; the CSV of 300 pulses of
    // 16 samples about 50 kB; the PNG tens of kB.
    QTest::addRow("first dump file")
        << recording(4, 128, 6, 1, 0) << 128 << qint64(1000) << "RX.txt" << QStringList{};
    // A limit of 1000 bytes stops `RX.txt`, the first dump file. For the CSV, 8000 bytes lets
    // every dump file through but not the roughly 50 kB map.
    QTest::addRow("CSV") << recording(300, 16, 2, 7, 0) << 16 << qint64(8000) << "range_doppler.csv"
                         << kDumps;
    // With 4 pulses of 16, the dump files and the CSV stay under 8000 bytes, while the PNG does
    // not.
    QTest::addRow("PNG") << recording(4, 16, 2, 1, 0) << 16 << qint64(8000) << "range_doppler.png"
                         << (kDumps + QStringList{"range_doppler.csv"});
}

void RdToolTest::failedWriteNamesFileAndReason()
{
#ifndef Q_OS_UNIX
    QSKIP("file size limits are set the Unix way");
#else
    QFETCH(QByteArray, recordingBytes);
    QFETCH(int, N);
    QFETCH(qint64, limit);
    QFETCH(QString, file);
    QFETCH(QStringList, written);
    QVERIFY(writeFile(path("rec.dat"), recordingBytes));
    QVERIFY(QDir().mkpath(path("out")));
    // An earlier map stays as it was when its successor cannot be written.
    QVERIFY(writeFile(path("out/") + file, "earlier\n"));
    const Run run = runTool({"-n", QString::number(N), "-o", "out", "rec.dat"}, dir->path(), limit);
    QCOMPARE(run.exitCode, 3);
    const QString expected = QStringLiteral("qvk-rdbatch: error: %1: File too large\n")
                                 .arg(QDir(path("out")).filePath(file));
    // Standard error must be exactly this one line, naming the full output path and the system's
    // reason.
    QCOMPARE(run.err, expected);
    QVERIFY2(!run.out.contains("wrote " + QDir(path("out")).filePath(file)), qPrintable(run.out));
    for (const QString& name : written)
        QVERIFY2(contents(path("out/") + name).size() > 100, qPrintable(name));
    // A dump file that failed is removed. A map file that failed leaves the earlier one untouched.
    if (file.endsWith(".txt"))
        QVERIFY(!QFile::exists(path("out/") + file)); // not left cut short
    else
        QCOMPARE(contents(path("out/") + file), QByteArray("earlier\n"));
    // Nothing else is left behind (no temporary file of the map).
    QStringList expectedFiles = written;
    if (!file.endsWith(".txt"))
        expectedFiles << file;
    expectedFiles.sort();
    // Only regular files are listed, sorted by name to match `expectedFiles`.
    QStringList files = QDir(path("out")).entryList(QDir::Files, QDir::Name);
    QCOMPARE(files, expectedFiles);
#endif
}

void RdToolTest::fullFilesystem()
{
#ifndef Q_OS_UNIX
    QSKIP("mounts a small tmpfs, the Linux way");
#else
    if (geteuid() != 0)
        QSKIP("mounting a small filesystem needs root");
    QVERIFY(QDir().mkpath(path("full")));
    QProcess mount;
    mount.start("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", path("full")});
    if (!mount.waitForFinished(10000) || mount.exitStatus() != QProcess::NormalExit
        || mount.exitCode() != 0)
        QSKIP("cannot mount a tmpfs here");
    struct Unmount {
        QString where;
        // Unmounts when the test returns by any path, including a failed check.
        ~Unmount() { QProcess::execute("umount", {where}); }
    } unmount{path("full")};

    // The dump files of 1024-sample pulses take about 340 kB.
    QVERIFY(writeFile(path("rec.dat"), recording(4, 1024, 40, 1, 0)));
    QVERIFY(writeFile(path("ref.dat"), referenceBurst()));
    const Run run =
        runTool({"-n", "1024", "-r", "ref.dat", "-o", "full/out", "rec.dat"}, dir->path());
    QCOMPARE(run.exitCode, 3);
    QVERIFY2(QRegularExpression(
                 "^qvk-rdbatch: error: .*/full/out/[A-Za-z_]+\\.txt: No space left on device\n$")
                 .match(run.err)
                 .hasMatch(),
             qPrintable(run.err));
    // The run stops at the dump files, before any map is written.
    QVERIFY(!QFile::exists(path("full/out/range_doppler.csv")));
#endif
}

QTEST_GUILESS_MAIN(RdToolTest)
#include "test_rdtool.moc"
