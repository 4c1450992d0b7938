/*
 * Exercises the radar processing chain of ADCdataProcessing and the rangedoppler helpers. The
 * chain covers loading 16-bit recordings under a size rule, splitting a recording into pulses, the
 * matched filter (mf and matched_filter_core), the transform across pulses, range_doppler with its
 * signal order, and normalize. Each case runs in a fresh temporary working directory: init creates
 * it and cleanup removes it, so dump files from one case never reach the next. Synthetic echoes
 * give known peaks, and direct long-double references from dftreference.h give expected values,
 * which are compared against tolerances relative to the largest expected magnitude.
 */
#include "dftreference.h"
#include "dsp/adcdataprocessing.h"
#include "dsp/fftengine.h"
#include "dsp/rangedoppler.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

using Profiles = QList<QVector<double>>;

namespace {

// Held in long double so the twiddle angles of the direct reference carry more precision than the
// single-precision filter under test.
const long double kPi = 3.141592653589793238462643383279502884L;

// Every matched-filter run logs the sizes and the seven dump file names;
// that chatter is dropped so the test log shows the lines that matter.
// Everything else goes on to Qt Test's handler (and its ignoreMessage).
QtMessageHandler previousHandler = nullptr;
// Only debug messages whose whole text matches a routine line are dropped. A warning with the same
// text, or any other line, goes to previousHandler, which QuietDumps records when it installs this
// function.
void dropRoutineChatter(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Anchored at both ends, so a longer diagnostic that merely mentions a dump name still reaches
    // Qt Test. Static, so the pattern is compiled once.
    static const QRegularExpression routine(
        "^(numSamples: \\d+|FFTSize: \\d+|RX\\.txt|CAL\\.txt|RX_fft\\.txt|CAL_fft\\.txt|"
        "Z_beforeIFFT\\.txt|Z_afterIFFT\\.txt|Z_AfterReOrder\\.txt)$");
    if (type == QtDebugMsg && routine.match(text).hasMatch())
        return;
    previousHandler(type, context, text);
}

// Scoped swap of the message handler: the constructor installs the filter and the destructor puts
// back whatever was there. Cases that call ignoreMessage for the routine lines themselves, such as
// mfShapeAndLogs, must not use it: a dropped line never reaches Qt Test, and an ignoreMessage left
// unmatched fails the case.
class QuietDumps {
public:
    QuietDumps() { previousHandler = qInstallMessageHandler(dropRoutineChatter); }
    ~QuietDumps() { qInstallMessageHandler(previousHandler); }
};

// True only when the file opens and every byte is written. An empty array writes 0 bytes and still
// counts as success, which the empty-file case relies on. WriteOnly truncates any earlier file of
// the same name.
bool writeFile(const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Splits a text file into lines decoded as Latin-1. A file that cannot be opened yields the single
// entry "<missing>", so size and content comparisons fail with a readable value rather than
// indexing an empty list.
QStringList fileLines(const QString& name)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("<missing>")};
    QStringList lines = QString::fromLatin1(f.readAll()).split('\n');
    // Drops only the empty piece after a final newline. For example, "a\nb\n" gives a and b, and
    // an empty file gives an empty list.
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A Hann-windowed tone burst: the transmitted pulse of the synthetic radar.
double burst(int t, int length, double cyclesPerSample, double phase)
{
    // Zero outside [0, length), so a delayed burst is zero before its start and after its end, and
    // echoes can pass negative t.
    if (t < 0 || t >= length)
        return 0.0;
    // Samples the Hann window at bin centres (t + 0.5). The window is symmetric and small but not
    // zero at both ends; for length 24, t = 0 gives about 0.002.
    const double window = 0.5 - 0.5 * std::cos(2 * M_PI * (t + 0.5) / length);
    return window * std::cos(2 * M_PI * cyclesPerSample * t + phase);
}

constexpr int kBurstLength = 24;
constexpr double kCarrier = 0.23; // cycles per sample

// The matched filter's reference: the burst at zero phase, scaled by 1000 so single-precision
// products stay well above rounding.
QVector<double> referenceBurst()
{
    QVector<double> ref(kBurstLength);
    for (int t = 0; t < kBurstLength; ++t)
        ref[t] = 1000 * burst(t, kBurstLength, kCarrier, 0);
    return ref;
}

// P pulses of N samples, each holding the burst delayed by `delay` samples,
// its carrier phase advancing by 2*pi*step/P from pulse to pulse, plus a
// weak deterministic noise floor.
Profiles echoes(int P, int N, int delay, int step)
{
    // A fixed seed makes every call give the same noise. The sequence runs on across pulses, so
    // each pulse gets different noise, 5 against an echo amplitude of 800.
    TestSignal noise(99u);
    Profiles pulses;
    for (int j = 0; j < P; ++j) {
        QVector<double> pulse(N);
        // Over P pulses the phase turns a whole `step` times, so the energy falls exactly in
        // Doppler bin `step`. For example, P = 16 and step = 3 advance 3*pi/8 per pulse; a
        // negative step lands in a negative bin.
        const double phase = 2 * M_PI * step * j / P;
        for (int t = 0; t < N; ++t)
            pulse[t] = 800 * burst(t - delay, kBurstLength, kCarrier, phase) + 5 * noise.next();
        pulses.append(pulse);
    }
    return pulses;
}

// Direct reference for the matched filter of rx against ref: both padded to
// M = 4n, spectra scaled 1/M, the product with the conjugate reference
// spectrum over the first M/2 bins, evaluated at every second lag. One value
// per range bin b = 0 .. n-1; all of rx takes part, and the first n samples
// of ref.
std::vector<Cx> directCorrelation(const QVector<double>& rx, const QVector<double>& ref)
{
    const int n = rx.size();
    // M = 4n is the transform size mf uses: a 256-sample pulse logs FFTSize 1024 in
    // mfShapeAndLogs.
    const int M = 4 * n;
    std::vector<Cx> x(M), c(M);
    for (int i = 0; i < n; ++i)
        x[i] = static_cast<float>(rx[i]);
    // A longer reference is cut to n samples and a shorter one is left zero-padded, the same rule
    // the matched-filter test applies when it builds its own input.
    for (int i = 0; i < std::min(n, ref.size()); ++i)
        c[i] = static_cast<float>(ref[i]);
    const std::vector<Cx> X = directDft(x, -1);
    const std::vector<Cx> C = directDft(c, -1);
    std::vector<Cx> z(n);
    for (int b = 0; b < n; ++b) {
        Cx sum = 0;
        for (int k = 0; k < M / 2; ++k) {
            // The product k*2*b is reduced mod M in integers before it becomes an angle, so the
            // long-double cosine and sine see an angle below 2*pi. The positive sign makes this an
            // inverse transform evaluated at lag 2b.
            const long double angle = 2 * kPi * static_cast<long double>((k * 2 * b) % M) / M;
            sum += X[k] * std::conj(C[k]) * Cx(std::cos(angle), std::sin(angle));
        }
        // The two divisions by M are the 1/M scaling of each spectrum; the inverse sum itself
        // carries no scaling.
        z[b] = sum / static_cast<long double>(M) / static_cast<long double>(M);
    }
    return z;
}

// Zero for an empty list. It sets the scale that the relative tolerances of the comparisons are
// taken against.
long double largestMagnitude(const std::vector<Cx>& values)
{
    long double m = 0;
    for (const Cx& v : values)
        m = std::max(m, std::abs(v));
    return m;
}

// Row and column of the largest value of a map.
QPair<int, int> peakCell(const Profiles& map)
{
    // Stays (-1, -1) for an empty map. The strict comparison keeps the first cell of equal maxima
    // in row-major order.
    QPair<int, int> at(-1, -1);
    double best = -std::numeric_limits<double>::infinity();
    for (int r = 0; r < map.size(); ++r)
        for (int c = 0; c < map[r].size(); ++c)
            if (map[r][c] > best) {
                best = map[r][c];
                at = qMakePair(r, c);
            }
    return at;
}

} // namespace

// Qt Test fixture. init and cleanup run around every case and move the working directory into a
// fresh QTemporaryDir. Each `_data` slot feeds the rows of the case of the same name.
class RangeDopplerTest : public QObject {
    Q_OBJECT
private slots:
    // The processor writes its dump files into the working directory: every
    // case runs in a fresh temporary one.
    void init();
    void cleanup();

    void loadDecodesSignedLittleEndian_data();
    void loadDecodesSignedLittleEndian();
    void sizeRule_data();
    void sizeRule();
    void loadRefusesUnreadableFiles_data();
    void loadRefusesUnreadableFiles();
    void loadRefusesTooLargeRecording();

    void splitIntoPulses_data();
    void splitIntoPulses();

    void mfShapeAndLogs_data();
    void mfShapeAndLogs();
    void mfDumpsHoldEveryElement_data();
    void mfDumpsHoldEveryElement();
    void mfFindsEchoBeyondShortReference();
    void mfRefusesPulseTooLongToTransform();
    void correlationMatchesDirectReference_data();
    void correlationMatchesDirectReference();
    void dBIsDoubleLogOfSinglePrecisionPower();
    void dopplerMagnitudesMatchDirectDft_data();
    void dopplerMagnitudesMatchDirectDft();

    void rangeDopplerFindsEchoAndDoppler_data();
    void rangeDopplerFindsEchoAndDoppler();
    void rangeDopplerMatchesDirectReference();
    void rangeDopplerSignalSequence();
    void rangeDopplerProgressIsExact();
    void rangeDopplerEmptyList();
    void rangeDopplerUsesShortestPulse();
    void rangeDopplerLeavesLastPulseInDumps();
    void rangeDopplerAbandonsUnfilterablePulse();
    void rangeDopplerRefusesTooManyPulses();

    void normalizeVector_data();
    void normalizeVector();
    void normalizeList_data();
    void normalizeList();
    void slotsInvokableByName();

private:
    // Owned here: created in init and deleted in cleanup, which removes the directory together
    // with any dumps written into it.
    QTemporaryDir* workDir = nullptr;
    // The directory to return to, recorded in init.
    QString previousDir;
};

void RangeDopplerTest::init()
{
    workDir = new QTemporaryDir;
    QVERIFY(workDir->isValid());
    previousDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(workDir->path()));
}

void RangeDopplerTest::cleanup()
{
    // Leaves the temporary directory before deleting it, so the process never keeps a removed
    // directory as its current one.
    QDir::setCurrent(previousDir);
    delete workDir;
    workDir = nullptr;
}

// Samples are signed 16-bit, low byte first. For example, 01 80 is 0x8001, which is -32767, and 34
// 12 is 0x1234, which is 4660.
void RangeDopplerTest::loadDecodesSignedLittleEndian_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QVector<double>>("samples");
    QTest::addRow("0x01 0x80") << QByteArray("\x01\x80", 2) << QVector<double>{-32767};
    QTest::addRow("0xFF 0xFF") << QByteArray("\xff\xff", 2) << QVector<double>{-1};
    QTest::addRow("0x00 0x80") << QByteArray("\x00\x80", 2) << QVector<double>{-32768};
    QTest::addRow("0xFF 0x7F") << QByteArray("\xff\x7f", 2) << QVector<double>{32767};
    QTest::addRow("low byte first")
        << QByteArray("\x34\x12\x00\x00\x02\x01", 6) << QVector<double>{4660, 0, 258};
    // An empty file is a valid recording of no samples, not the {-1} refusal.
    QTest::addRow("empty file") << QByteArray() << QVector<double>{};
}

void RangeDopplerTest::loadDecodesSignedLittleEndian()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QVector<double>, samples);
    QVERIFY(writeFile("rec.dat", bytes));
    ADCdataProcessing processor;
    // The spy is created before the load, so exactly the one status emitted by this load is
    // counted.
    QSignalSpy status(&processor, &ADCdataProcessing::status);
    QCOMPARE(processor.load_dat_file("rec.dat"), samples);
    QCOMPARE(processor.lastLoadError(), QString()); // [-1] above is data, not failure
    QCOMPARE(status.count(), 1);
    QCOMPARE(status.first().first().toString(), QString("Loading Data..."));
    // An accepted file, even an empty one, sets largestFileSize to its byte count in a fresh
    // processor.
    QCOMPARE(processor.largestFileSize, quint32(bytes.size()));
}

void RangeDopplerTest::sizeRule_data()
{
    // File sizes loaded one after another, and which of them are accepted.
    QTest::addColumn<QVector<int>>("sizes");
    // The rule the rows pin down: a file is refused when it is more than 50 bytes smaller than the
    // largest accepted so far. After 2048, a file of 1998 bytes passes and one of 1996 is refused;
    // the largest accepted size becomes the new bound.
    QTest::addColumn<QVector<bool>>("accepted");
    QTest::addColumn<quint32>("largestAfter");
    QTest::addRow("48 bytes shorter accepted, 58 refused")
        << QVector<int>{2048, 2000, 1990} << QVector<bool>{true, true, false} << 2048u;
    QTest::addRow("exactly 50 bytes shorter accepted")
        << QVector<int>{2048, 1998, 1996} << QVector<bool>{true, true, false} << 2048u;
    QTest::addRow("a larger file raises the limit")
        << QVector<int>{100, 400, 360, 348} << QVector<bool>{true, true, true, false} << 400u;
    // While the largest is under 50 bytes, even an empty file passes, since no size can fall more
    // than 50 below it.
    QTest::addRow("small files while the largest is under 50 bytes")
        << QVector<int>{40, 2, 0, 48} << QVector<bool>{true, true, true, true} << 48u;
    QTest::addRow("limit of exactly 50 bytes")
        << QVector<int>{50, 0} << QVector<bool>{true, true} << 50u;
    // 52 then 0 falls 52 short and is refused; 2 falls exactly 50 short and passes.
    QTest::addRow("limit of 52 bytes")
        << QVector<int>{52, 0, 2} << QVector<bool>{true, false, true} << 52u;
}

void RangeDopplerTest::sizeRule()
{
    QFETCH(QVector<int>, sizes);
    QFETCH(QVector<bool>, accepted);
    QFETCH(quint32, largestAfter);
    ADCdataProcessing processor;
    for (int i = 0; i < sizes.size(); ++i) {
        const QString name = QString("file%1.dat").arg(i);
        // Every byte is 0x01, so each accepted sample reads 0x0101, which is 257.
        QVERIFY(writeFile(name, QByteArray(sizes[i], '\x01')));
        // Registered before the load, since the refusal is logged during the call.
        if (!accepted[i])
            QTest::ignoreMessage(QtDebugMsg, "bad file size");
        const QVector<double> got = processor.load_dat_file(name);
        if (accepted[i]) {
            // An accepted file of s bytes yields s/2 samples.
            QCOMPARE(got, QVector<double>(sizes[i] / 2, 257));
            QCOMPARE(processor.lastLoadError(), QString());
        } else {
            QCOMPARE(got, QVector<double>{-1});
            QVERIFY2(processor.lastLoadError().contains("bad file size"),
                     qPrintable(processor.lastLoadError()));
        }
    }
    QCOMPARE(processor.largestFileSize, largestAfter);
}

void RangeDopplerTest::loadRefusesUnreadableFiles_data()
{
    QTest::addColumn<QString>("name");
    // A null array means nothing is written: the missing file stays absent and "." is the
    // temporary directory itself.
    QTest::addColumn<QByteArray>("contents"); // written unless null
    QTest::addColumn<QString>("diagnostic");
    QTest::addRow("missing") << "nothing.dat" << QByteArray()
                             << "^load_dat_file: nothing\\.dat: cannot open: .+$";
    QTest::addRow("odd byte count")
        << "odd.dat" << QByteArray(2049, '\x05')
        << "^load_dat_file: odd\\.dat: 2049 bytes, not a whole number of "
           "16-bit samples$";
    QTest::addRow("folder") << "." << QByteArray()
                            << "^load_dat_file: \\.: is a folder, not a recording$";
}

void RangeDopplerTest::loadRefusesUnreadableFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, contents);
    QFETCH(QString, diagnostic);
    // QByteArray() is null while QByteArray(2049, ...) is not, which is what tells the rows apart.
    if (!contents.isNull())
        QVERIFY(writeFile(name, contents));
    ADCdataProcessing processor;
    // A good 40-byte load first sets the size bound. The 2049-byte file is larger than that bound,
    // so its refusal comes from the odd byte count alone.
    QVERIFY(writeFile("good.dat", QByteArray(40, '\0')));
    QCOMPARE(processor.load_dat_file("good.dat"), QVector<double>(20, 0));

    // Created after the good load, so only the status of the refused load is counted.
    QSignalSpy status(&processor, &ADCdataProcessing::status);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(diagnostic));
    QCOMPARE(processor.load_dat_file(name), QVector<double>{-1});
    QCOMPARE(status.count(), 1);
    QCOMPARE(status.first().first().toString(), QString("Loading Data..."));
    // The reason given is the one logged.
    QVERIFY2(QRegularExpression(diagnostic)
                 .match("load_dat_file: " + processor.lastLoadError())
                 .hasMatch(),
             qPrintable(processor.lastLoadError()));
    // A refused file does not move the size limit.
    QCOMPARE(processor.largestFileSize, 40u);
}

void RangeDopplerTest::loadRefusesTooLargeRecording()
{
    // One whole sample more than a recording may hold. The file is sparse,
    // so it costs no disk; the loader reads no more of it than one byte
    // past the limit.
    const qint64 limit = 2 * rangedoppler::kMaxRecordingSamples;
    const QString expected = QString("too large (more than %1 bytes)").arg(limit);
    {
        QFile big("big.dat");
        QVERIFY(big.open(QIODevice::WriteOnly));
        // limit + 2 bytes is exactly one 16-bit sample past the limit; resize extends the empty
        // file without writing data.
        QVERIFY(big.resize(limit + 2));
    }
    ADCdataProcessing processor;
    QSignalSpy status(&processor, &ADCdataProcessing::status);
    QTest::ignoreMessage(QtDebugMsg, qPrintable("load_dat_file: big.dat: " + expected));
    QCOMPARE(processor.load_dat_file("big.dat"), QVector<double>{-1});
    QCOMPARE(processor.lastLoadError(), "big.dat: " + expected);
    QCOMPARE(status.count(), 1);
    QCOMPARE(status.first().first().toString(), QString("Loading Data..."));
    // Nothing was accepted before, and the refusal leaves the bound at 0.
    QCOMPARE(processor.largestFileSize, 0u);
    // Removed at once so the large file does not stay on disk through the in-memory half of the
    // case.
    QFile::remove("big.dat");

    QTest::ignoreMessage(QtDebugMsg, qPrintable("load_dat_file: memory.dat: " + expected));
    // The in-memory path applies the same limit and reports it under the name it is given.
    QCOMPARE(processor.load_dat_bytes(QByteArray(limit + 2, '\0'), "memory.dat"),
             QVector<double>{-1});
    QCOMPARE(processor.lastLoadError(), "memory.dat: " + expected);
    QCOMPARE(status.count(), 1); // load_dat_bytes emits no status
    QCOMPARE(processor.largestFileSize, 0u);
}

void RangeDopplerTest::splitIntoPulses_data()
{
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("pulseLength");
    QTest::addColumn<int>("pulses");
    QTest::addColumn<int>("leftover");
    // 10 samples in pulses of 3 give 3 pulses and 1 trailing sample left over.
    QTest::addRow("leftover at the end") << 10 << 3 << 3 << 1;
    QTest::addRow("whole pulses") << 12 << 4 << 3 << 0;
    QTest::addRow("shorter than one pulse") << 5 << 8 << 0 << 5;
    QTest::addRow("empty recording") << 0 << 8 << 0 << 0;
    // A pulse length of 0 yields no pulses and leaves every sample over.
    QTest::addRow("no pulse length") << 7 << 0 << 0 << 7;
}

void RangeDopplerTest::splitIntoPulses()
{
    QFETCH(int, samples);
    QFETCH(int, pulseLength);
    QFETCH(int, pulses);
    QFETCH(int, leftover);
    QVector<double> recording(samples);
    for (int i = 0; i < samples; ++i)
        recording[i] = i;
    const rangedoppler::PulseSplit split = rangedoppler::splitIntoPulses(recording, pulseLength);
    QCOMPARE(split.pulses.size(), pulses);
    QCOMPARE(split.leftover, leftover);
    for (int p = 0; p < pulses; ++p) {
        QCOMPARE(split.pulses[p].size(), pulseLength);
        for (int t = 0; t < pulseLength; ++t)
            QCOMPARE(split.pulses[p][t], double(p * pulseLength + t));
    }
}

void RangeDopplerTest::mfShapeAndLogs_data()
{
    QTest::addColumn<int>("refLength");
    QTest::addColumn<int>("logged");
    // The logged numSamples is the shorter of pulse and reference: 256 for a 300-sample reference,
    // 100 for a 100-sample one, 0 for none.
    QTest::addRow("longer reference") << 300 << 256;
    QTest::addRow("shorter reference") << 100 << 100;
    QTest::addRow("empty reference") << 0 << 0;
}

void RangeDopplerTest::mfShapeAndLogs()
{
    QFETCH(int, refLength);
    QFETCH(int, logged);
    TestSignal signal(3u);
    QVector<double> pulse(256), ref(refLength);
    for (double& v : pulse)
        v = 1000 * signal.next();
    for (double& v : ref)
        v = 1000 * signal.next();

    ADCdataProcessing processor;
    // Each ignoreMessage consumes one matching message, and one left unmatched fails the case.
    // Together these pin the exact debug output of one mf call.
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QString("numSamples: %1").arg(logged)));
    QTest::ignoreMessage(QtDebugMsg, "FFTSize: 1024");
    const QStringList dumps{
        "RX.txt",           "CAL.txt",         "RX_fft.txt",        "CAL_fft.txt",
        "Z_beforeIFFT.txt", "Z_afterIFFT.txt", "Z_AfterReOrder.txt"};
    for (const QString& name : dumps)
        QTest::ignoreMessage(QtDebugMsg, qPrintable(name));
    const QVector<double> out = processor.mf(pulse, ref);

    QCOMPARE(out.size(), 256);
    // The last dB element is expected to be exactly 0.0, so later peak searches stop one element
    // short.
    QCOMPARE(out.last(), 0.0);
    for (const QString& name : dumps)
        QVERIFY2(QFile::exists(name), qPrintable(name));
    // RX.txt holds all M = 4*256 = 1024 transform inputs. Z_AfterReOrder.txt holds the M/2 = 512
    // values that remain.
    QCOMPARE(fileLines("RX.txt").size(), 1024);
    QCOMPARE(fileLines("Z_AfterReOrder.txt").size(), 512);
    // The whole pulse is correlated, however short the reference.
    QCOMPARE(fileLines("RX.txt").at(255), QString("%1,0").arg(float(pulse[255])));
    // With no reference at all, each of the first 255 bins is expected to read -60.0.
    if (refLength == 0) {
        for (int k = 0; k < 255; ++k)
            QCOMPARE(out[k], -60.0);
    }
}

void RangeDopplerTest::mfDumpsHoldEveryElement_data()
{
    // The dump files hold every element. Taken as a 16-bit quantity the
    // count of a 65536-element transform would write nothing at all, and
    // of 80000 elements only 14464.
    QTest::addColumn<int>("N");
    // N = 16384 gives a transform of 4N = 65536 elements; N = 20000 gives 80000.
    QTest::addRow("transform of 65536") << 16384;
    QTest::addRow("transform of 80000") << 20000;
}

void RangeDopplerTest::mfDumpsHoldEveryElement()
{
    QFETCH(int, N);
    QVector<double> pulse(N);
    for (int t = 0; t < N; ++t)
        pulse[t] = t % 101 - 50;
    ADCdataProcessing processor;
    {
        QuietDumps quiet;
        QCOMPARE(processor.mf(pulse, QVector<double>{1, 2, 3}).size(), N);
    }
    // The time and spectrum dumps hold all 4N transform elements; the Z dumps hold 2N.
    for (const char* name : {"RX.txt", "CAL.txt", "RX_fft.txt", "CAL_fft.txt"})
        QCOMPARE(fileLines(name).size(), 4 * N);
    for (const char* name : {"Z_beforeIFFT.txt", "Z_afterIFFT.txt", "Z_AfterReOrder.txt"})
        QCOMPARE(fileLines(name).size(), 2 * N);
    const QStringList rx = fileLines("RX.txt");
    QCOMPARE(rx.at(N - 1), QString("%1,0").arg(pulse[N - 1]));
    // Line N is the first element of the zero padding.
    QCOMPARE(rx.at(N), QString("0,0"));
    QCOMPARE(rx.last(), QString("0,0"));
    // The third reference element. The reference is far shorter than the pulse and is padded with
    // zeros.
    QCOMPARE(fileLines("CAL.txt").at(2), QString("3,0"));
}

void RangeDopplerTest::mfFindsEchoBeyondShortReference()
{
    // The reference is the 24-sample burst; the echo starts at sample 80 of
    // a 128-sample pulse, far past the reference's own length.
    const Profiles pulse = echoes(1, 128, 80, 0);
    ADCdataProcessing processor;
    QuietDumps quiet;
    const QVector<double> out = processor.mf(pulse.first(), referenceBurst());
    // The last element is left out of the search because it is fixed at 0.0. The filter is
    // evaluated at every second lag, so a delay of 80 maps to bin 40.
    const int peak = int(std::max_element(out.begin(), out.end() - 1) - out.begin());
    QCOMPARE(peak, 40); // range bin = delay / 2
}

void RangeDopplerTest::mfRefusesPulseTooLongToTransform()
{
    ADCdataProcessing processor;
    const int N = rangedoppler::kMaxPulseLength + 1;
    // numSamples is still logged before the refusal.
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QString("numSamples: %1").arg(N)));
    QTest::ignoreMessage(
        QtDebugMsg,
        qPrintable(QString("mf: a pulse of %1 samples is longer than the matched filter can "
                           "transform (at most 131072)")
                       .arg(N)));
    QCOMPARE(processor.mf(QVector<double>(N, 1.0), QVector<double>(N, 1.0)), QVector<double>{-1});
    // A refused pulse returns {-1} before any dump file is written.
    QVERIFY(!QFile::exists("RX.txt"));
}

void RangeDopplerTest::correlationMatchesDirectReference_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("refLength");
    QTest::addRow("n 8") << 8 << 8;
    // Rows cover a reference shorter than the pulse (zero-padded), one longer (cut to n), and the
    // single-sample case.
    QTest::addRow("n 13, shorter reference") << 13 << 5;
    QTest::addRow("n 12, longer reference") << 12 << 20;
    QTest::addRow("n 1") << 1 << 1;
}

void RangeDopplerTest::correlationMatchesDirectReference()
{
    QFETCH(int, n);
    QFETCH(int, refLength);
    TestSignal signal(11u);
    QVector<double> rx(n), ref(refLength);
    for (double& v : rx)
        v = signal.next();
    for (double& v : ref)
        v = signal.next();
    const std::vector<Cx> expected = directCorrelation(rx, ref);
    const long double scale = largestMagnitude(expected);

    // The complex values the matched filter hands back alongside its dB
    // figures: the first n of them are the range bins.
    std::vector<float> x(n), c(n, 0.0f);
    for (int i = 0; i < n; ++i)
        x[i] = static_cast<float>(rx[i]);
    for (int i = 0; i < std::min(n, refLength); ++i)
        c[i] = static_cast<float>(ref[i]);
    std::vector<ComplexSample> z;
    {
        QuietDumps quiet;
        // With a null dB output, the core only returns the complex values: 2n of them, of which
        // the first n are compared.
        matched_filter_core(x.data(), c.data(), n, 4 * n, nullptr, &z);
    }
    QCOMPARE(int(z.size()), 2 * n);
    for (int b = 0; b < n; ++b) {
        const long double err = std::abs(Cx(z[b].re, z[b].im) - expected[b]);
        // The absolute term keeps the check meaningful when every expected value is zero.
        QVERIFY2(err <= 1e-5L * scale + 1e-12L, qPrintable(QString("bin %1").arg(b)));
    }

    // And mf reports their power in dB.
    ADCdataProcessing processor;
    QuietDumps quiet;
    const QVector<double> dB = processor.mf(rx, ref);
    QCOMPARE(dB.size(), n);
    // The last bin is left out, since mf fixes it at 0.0 dB. For n = 1 no bin is checked.
    for (int b = 0; b < n - 1; ++b) {
        if (std::abs(expected[b]) < 1e-3L * scale)
            continue; // too close to zero for single precision to resolve
        // 10*log10 of |z|^2 is the power in dB the processor reports.
        QVERIFY2(std::abs(dB[b] - 10 * std::log10(double(std::norm(expected[b])))) < 1e-3,
                 qPrintable(QString("bin %1").arg(b)));
    }
}

void RangeDopplerTest::dBIsDoubleLogOfSinglePrecisionPower()
{
    // The power of each bin is formed in single precision, its logarithm in
    // double precision, and only the result is narrowed to float. Taking the
    // float logarithm instead rounds once more and moves some bins by an
    // ulp; the fixture holds such bins (checked below), so a comparison
    // bit for bit tells the two apart.
    const int n = 64;
    TestSignal signal(23u);
    std::vector<float> rx(n), ref(n);
    for (int i = 0; i < n; ++i) {
        rx[i] = 1000 * signal.next();
        ref[i] = 1000 * signal.next();
    }
    // The core writes the dB values into `re` of each entry of this buffer.
    std::vector<ComplexSample> out(n, ComplexSample{0, 0, 0});
    std::vector<ComplexSample> z;
    {
        QuietDumps quiet;
        matched_filter_core(rx.data(), ref.data(), n, 4 * n, out.data(), &z);
    }
    int floatLogDiffers = 0;
    for (int k = 0; k < n - 1; ++k) {
        // The power is formed in float from the float components, as the core is expected to do.
        const float p = z[k].re * z[k].re + z[k].im * z[k].im;
        QVERIFY(p > 0);
        const float expected = static_cast<float>(10.0 * std::log10(static_cast<double>(p)));
        QVERIFY2(out[k].re == expected,
                 qPrintable(QString("bin %1: %2, not %3")
                                .arg(k)
                                .arg(out[k].re, 0, 'g', 9)
                                .arg(expected, 0, 'g', 9)));
        // std::log10 on a float selects the float overload, which gives the extra rounding this
        // case must detect.
        if (static_cast<float>(10.0 * std::log10(p)) != expected)
            ++floatLogDiffers;
    }
    // Without at least one such bin, the bit-for-bit check above could not tell the two ways
    // apart.
    QVERIFY2(floatLogDiffers > 0, "the fixture no longer tells the float logarithm apart");
}

void RangeDopplerTest::dopplerMagnitudesMatchDirectDft_data()
{
    QTest::addColumn<int>("P");
    QTest::addRow("1 pulse") << 1;
    QTest::addRow("2 pulses") << 2;
    QTest::addRow("7 pulses") << 7;
    QTest::addRow("16 pulses") << 16;
}

void RangeDopplerTest::dopplerMagnitudesMatchDirectDft()
{
    QFETCH(int, P);
    TestSignal signal(5u);
    // Each entry takes two values from the generator: real part first, then imaginary.
    QVector<rangedoppler::Complex> column(P);
    std::vector<Cx> x(P);
    for (int j = 0; j < P; ++j) {
        column[j] = rangedoppler::Complex(signal.next(), signal.next());
        x[j] = Cx(column[j].real(), column[j].imag());
    }
    const std::vector<Cx> X = directDft(x, -1);
    QVector<double> mag;
    QVERIFY(rangedoppler::dopplerMagnitudes(column, &mag));
    QCOMPARE(mag.size(), P);
    // Index i holds the Doppler bin i - P/2, from the most negative up.
    for (int i = 0; i < P; ++i) {
        // Index i holds bin (i - P/2) mod P. For P = 7, index 0 is bin 4 (that is, -3) and index 3
        // is bin 0. For P = 1 the single index is bin 0.
        const int bin = ((i - P / 2) % P + P) % P;
        // The processor's magnitudes are scaled by 1/P.
        const double expected = double(std::abs(X[bin]) / P);
        QVERIFY2(std::abs(mag[i] - expected) < 1e-6, qPrintable(QString("index %1").arg(i)));
    }
}

void RangeDopplerTest::rangeDopplerFindsEchoAndDoppler_data()
{
    QTest::addColumn<int>("P");
    QTest::addColumn<int>("N");
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("step"); // Doppler bins away from zero Doppler
    QTest::addRow("approaching") << 16 << 64 << 20 << 3;
    QTest::addRow("receding") << 16 << 64 << 10 << -5;
    QTest::addRow("still") << 8 << 128 << 60 << 0;
    QTest::addRow("odd pulse count, fastest receding") << 15 << 64 << 12 << -7;
    // With P = 15, step 7 lands at index 14 and step -7 at index 0, the two ends of the row.
    QTest::addRow("odd pulse count, fastest approaching") << 15 << 64 << 30 << 7;
}

void RangeDopplerTest::rangeDopplerFindsEchoAndDoppler()
{
    QFETCH(int, P);
    QFETCH(int, N);
    QFETCH(int, delay);
    QFETCH(int, step);
    ADCdataProcessing processor;
    processor.setReferencePulse(referenceBurst());
    QSignalSpy dopplerSpy(&processor, &ADCdataProcessing::RD_doppler);
    Profiles profiles;
    {
        QuietDumps quiet;
        // The Doppler map arrives only through RD_doppler; the return value holds the per-pulse dB
        // profiles.
        profiles = processor.range_doppler(echoes(P, N, delay, step));
    }
    QCOMPARE(profiles.size(), P);
    QCOMPARE(dopplerSpy.count(), 1);
    const Profiles doppler = dopplerSpy.first().first().value<Profiles>();
    QCOMPARE(doppler.size(), N);
    QCOMPARE(doppler.first().size(), P);

    const int rangeBin = delay / 2;
    // For example, P = 16 and step 3 give index 11, and delay 20 gives range bin 10.
    const int dopplerIndex = P / 2 + step;
    QCOMPARE(peakCell(doppler), qMakePair(rangeBin, dopplerIndex));
    // Every profile peaks at the echo's range bin.
    for (const QVector<double>& profile : profiles)
        QCOMPARE(int(std::max_element(profile.begin(), profile.end() - 1) - profile.begin()),
                 rangeBin);
    // All pulses add up coherently in the Doppler bin: its magnitude is the
    // correlation amplitude of one pulse, 10^(dB/20).
    const double amplitude = std::pow(10.0, profiles.first()[rangeBin] / 20);
    QVERIFY2(
        std::abs(doppler[rangeBin][dopplerIndex] / amplitude - 1) < 0.02,
        qPrintable(QString("%1 against %2").arg(doppler[rangeBin][dopplerIndex]).arg(amplitude)));
}

void RangeDopplerTest::rangeDopplerMatchesDirectReference()
{
    // Five pulses of 12 samples against a reference of 7: every range bin
    // of the map (the last one included) is the magnitude spectrum across
    // the pulses of the direct correlations, scaled 1/P, zero Doppler at
    // index P/2.
    const int P = 5, N = 12;
    TestSignal signal(31u);
    QVector<double> ref(7);
    for (double& v : ref)
        v = 100 * signal.next();
    Profiles pulses;
    std::vector<std::vector<Cx>> correlations;
    for (int j = 0; j < P; ++j) {
        QVector<double> pulse(N);
        for (double& v : pulse)
            v = 100 * signal.next();
        pulses << pulse;
        correlations.push_back(directCorrelation(pulse, ref));
    }
    ADCdataProcessing processor;
    processor.setReferencePulse(ref);
    QSignalSpy dopplerSpy(&processor, &ADCdataProcessing::RD_doppler);
    {
        QuietDumps quiet;
        processor.range_doppler(pulses);
    }
    QCOMPARE(dopplerSpy.count(), 1);
    const Profiles doppler = dopplerSpy.first().first().value<Profiles>();
    QCOMPARE(doppler.size(), N);

    std::vector<std::vector<Cx>> expected(N);
    long double scale = 0;
    for (int b = 0; b < N; ++b) {
        std::vector<Cx> column(P);
        for (int j = 0; j < P; ++j)
            column[j] = correlations[j][b];
        expected[b] = directDft(column, -1);
        // The scale is the largest expected magnitude of the whole map, so every cell is checked
        // against the same absolute tolerance.
        scale = std::max(scale, largestMagnitude(expected[b]) / P);
    }
    for (int b = 0; b < N; ++b) {
        QCOMPARE(doppler[b].size(), P);
        for (int i = 0; i < P; ++i) {
            // The same index-to-bin mapping as the transform test: zero Doppler at index P/2.
            const int bin = ((i - P / 2) % P + P) % P;
            const long double want = std::abs(expected[b][bin]) / P;
            QVERIFY2(std::abs(doppler[b][i] - want) <= 1e-5L * scale,
                     qPrintable(QString("range bin %1, index %2: %3 against %4")
                                    .arg(b)
                                    .arg(i)
                                    .arg(doppler[b][i])
                                    .arg(double(want))));
        }
    }
}

void RangeDopplerTest::rangeDopplerSignalSequence()
{
    ADCdataProcessing processor;
    processor.setReferencePulse(QVector<double>{1, -1, 2});
    QStringList events;
    connect(&processor, &ADCdataProcessing::status, this,
            [&](const QString& m) { events << "status " + m; });
    connect(&processor, &ADCdataProcessing::progress, this,
            [&](int p) { events << QString::number(p); });
    Profiles delivered, deliveredDoppler;
    connect(&processor, &ADCdataProcessing::RD_data, this, [&](const Profiles& d) {
        events << "RD_data";
        delivered = d;
    });
    connect(&processor, &ADCdataProcessing::RD_doppler, this, [&](const Profiles& d) {
        events << "RD_doppler";
        deliveredDoppler = d;
    });
    // No connection is made; the spy only shows that range_doppler never emits dwell_finished.
    QSignalSpy dwell(&processor, &ADCdataProcessing::dwell_finished);

    Profiles pulses;
    for (int i = 0; i < 4; ++i)
        pulses << QVector<double>{1, 2, 3, 4, 5, 6, 7, double(i)};
    Profiles result;
    {
        QuietDumps quiet;
        result = processor.range_doppler(pulses);
    }
    // 8 range bins: b / 16 * 100 for b = 0 .. 7.
    QCOMPARE(events,
             (QStringList{"status Computing Matched Filter...", "0", "25", "50", "75",
                          "status Performing FFT Across Range Bins...", "0", "6", "12", "18", "25",
                          "31", "37", "43", "status Range Doppler Processing Complete...", "100",
                          "RD_data", "RD_doppler"}));
    // The RD_data payload is the same list range_doppler returns.
    QCOMPARE(delivered, result);
    QCOMPARE(deliveredDoppler.size(), 8);
    QCOMPARE(dwell.count(), 0);
    // A separate processor filtering each pulse alone must give the same profiles. This shows that
    // each profile depends only on its own pulse and the reference, not on earlier pulses.
    ADCdataProcessing fresh;
    QuietDumps quiet;
    for (const QVector<double>& pulse : pulses) {
        const QVector<double> alone = fresh.mf(pulse, processor.referencePulse);
        QCOMPARE(result.takeFirst(), alone);
    }
}

void RangeDopplerTest::rangeDopplerProgressIsExact()
{
    // i / P * 100 in doubles gives 28 for pulse 29 of 100.
    ADCdataProcessing processor;
    QSignalSpy progress(&processor, &ADCdataProcessing::progress);
    {
        QuietDumps quiet;
        Profiles pulses;
        for (int i = 0; i < 100; ++i)
            pulses << QVector<double>{1, double(i)};
        processor.range_doppler(pulses);
    }
    QVector<int> first;
    for (int i = 0; i < 100; ++i)
        first << progress.at(i).first().toInt();
    QVector<int> expected(100);
    std::iota(expected.begin(), expected.end(), 0);
    QCOMPARE(first, expected);
}

void RangeDopplerTest::rangeDopplerEmptyList()
{
    ADCdataProcessing processor;
    QSignalSpy status(&processor, &ADCdataProcessing::status);
    QSignalSpy progress(&processor, &ADCdataProcessing::progress);
    QSignalSpy data(&processor, &ADCdataProcessing::RD_data);
    QSignalSpy doppler(&processor, &ADCdataProcessing::RD_doppler);
    // An empty list still runs to completion: three statuses, a single progress of 100, and empty
    // RD_data and RD_doppler payloads.
    QCOMPARE(processor.range_doppler(Profiles()), Profiles());
    QCOMPARE(status.count(), 3);
    QCOMPARE(progress.count(), 1);
    QCOMPARE(progress.first().first().toInt(), 100);
    QCOMPARE(data.count(), 1);
    QCOMPARE(data.first().first().value<Profiles>(), Profiles());
    QCOMPARE(doppler.count(), 1);
    QCOMPARE(doppler.first().first().value<Profiles>(), Profiles());
}

void RangeDopplerTest::rangeDopplerUsesShortestPulse()
{
    ADCdataProcessing processor;
    processor.setReferencePulse(QVector<double>{3, 1});
    QSignalSpy dopplerSpy(&processor, &ADCdataProcessing::RD_doppler);
    // Pulses of 10, 6 and 8 samples: each profile keeps its own length, while the Doppler map is
    // cut to the shortest.
    const Profiles pulses{QVector<double>(10, 1), QVector<double>(6, 2), QVector<double>(8, 3)};
    Profiles result;
    {
        QuietDumps quiet;
        result = processor.range_doppler(pulses);
    }
    QCOMPARE(result.size(), 3);
    QCOMPARE(result[0].size(), 10);
    QCOMPARE(result[1].size(), 6);
    QCOMPARE(dopplerSpy.count(), 1);
    const Profiles doppler = dopplerSpy.first().first().value<Profiles>();
    // 6 range bins, the shortest pulse, each a row of 3 pulses.
    QCOMPARE(doppler.size(), 6);
    for (const QVector<double>& row : doppler)
        QCOMPARE(row.size(), 3);
}

void RangeDopplerTest::rangeDopplerLeavesLastPulseInDumps()
{
    ADCdataProcessing processor;
    processor.setReferencePulse(QVector<double>{1, 1});
    {
        QuietDumps quiet;
        // Every mf call overwrites the dumps, so after the run they hold the second pulse only.
        processor.range_doppler(Profiles{QVector<double>{5, 6, 7}, QVector<double>{-8, 9, 10}});
    }
    const QStringList rx = fileLines("RX.txt");
    // n = 3 gives a transform of 12 elements, of which 2n = 6 remain in the Z dumps.
    QCOMPARE(rx.size(), 12);
    QCOMPARE(rx.mid(0, 4), (QStringList{"-8,0", "9,0", "10,0", "0,0"}));
    QCOMPARE(fileLines("Z_afterIFFT.txt"), fileLines("Z_AfterReOrder.txt"));
    QCOMPARE(fileLines("Z_AfterReOrder.txt").size(), 6);
}

void RangeDopplerTest::rangeDopplerAbandonsUnfilterablePulse()
{
    ADCdataProcessing processor;
    QSignalSpy status(&processor, &ADCdataProcessing::status);
    QSignalSpy data(&processor, &ADCdataProcessing::RD_data);
    QSignalSpy doppler(&processor, &ADCdataProcessing::RD_doppler);
    const int N = rangedoppler::kMaxPulseLength + 1;
    // The first pulse filters normally. Pulse 2 is refused by mf, and the run then logs which
    // pulse, numbered from 1, failed.
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression("^mf: a pulse of 131073 samples is longer"));
    QTest::ignoreMessage(QtDebugMsg,
                         "range_doppler: pulse 2 of 2 (131073 samples) cannot be filtered");
    Profiles result;
    {
        QuietDumps quiet;
        result = processor.range_doppler(Profiles{QVector<double>(8, 1), QVector<double>(N, 1)});
    }
    // The whole run is abandoned: empty result, the reason in the last status, and no data
    // signals.
    QCOMPARE(result, Profiles());
    QCOMPARE(
        status.last().first().toString(),
        QString(
            "Range Doppler Processing Failed: pulse 2 of 2 (131073 samples) cannot be filtered"));
    QCOMPARE(data.count(), 0);
    QCOMPARE(doppler.count(), 0);
}

void RangeDopplerTest::rangeDopplerRefusesTooManyPulses()
{
    // One pulse more than the transform across pulses takes: refused before
    // the first matched filter, so no phase starts and no dump file is
    // written. The pulses are empty: only their count matters.
    ADCdataProcessing processor;
    processor.setReferencePulse(QVector<double>{1, 2});
    QSignalSpy status(&processor, &ADCdataProcessing::status);
    QSignalSpy progress(&processor, &ADCdataProcessing::progress);
    QSignalSpy data(&processor, &ADCdataProcessing::RD_data);
    QSignalSpy doppler(&processor, &ADCdataProcessing::RD_doppler);
    // The test expects kMaxPulses to be 524288, the limit named in the message.
    const QString why = "524289 pulses, more than the 524288 the transform across pulses can take";
    QTest::ignoreMessage(QtDebugMsg, qPrintable("range_doppler: " + why));
    QCOMPARE(processor.range_doppler(
                 Profiles(QVector<QVector<double>>(rangedoppler::kMaxPulses + 1).toList())),
             Profiles());
    // The failure status is the only status: the check runs before the first phase starts.
    QCOMPARE(status.count(), 1);
    QCOMPARE(status.first().first().toString(), "Range Doppler Processing Failed: " + why);
    QCOMPARE(progress.count(), 0);
    QCOMPARE(data.count(), 0);
    QCOMPARE(doppler.count(), 0);
    QVERIFY(!QFile::exists("RX.txt"));
}

void RangeDopplerTest::normalizeVector_data()
{
    QTest::addColumn<QVector<double>>("data");
    QTest::addColumn<QVector<double>>("expected");
    QTest::addColumn<QString>("diagnostic");
    const double inf = std::numeric_limits<double>::infinity();
    // Each element is divided by the largest one: {1, 2, 4} over 4 gives {0.25, 0.5, 1}.
    QTest::addRow("powers of two")
        << QVector<double>{1, 2, 4} << QVector<double>{0.25, 0.5, 1} << QString();
    QTest::addRow("negative elements kept")
        << QVector<double>{-1, 4} << QVector<double>{-0.25, 1} << QString();
    QTest::addRow("empty") << QVector<double>{} << QVector<double>{} << QString();
    // With no positive element there is no scale; the result is the {-1} marker with a logged
    // reason.
    QTest::addRow("nothing positive") << QVector<double>{-1, -2} << QVector<double>{-1}
                                      << "normalize: no element is positive; no scale";
    QTest::addRow("all zero") << QVector<double>{0, 0} << QVector<double>{-1}
                              << "normalize: no element is positive; no scale";
    // An infinite largest element is refused too, since dividing by it would zero every finite
    // element.
    QTest::addRow("infinite peak") << QVector<double>{1, inf} << QVector<double>{-1}
                                   << "normalize: the largest element is infinite; no scale";
}

void RangeDopplerTest::normalizeVector()
{
    QFETCH(QVector<double>, data);
    QFETCH(QVector<double>, expected);
    QFETCH(QString, diagnostic);
    if (!diagnostic.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, qPrintable(diagnostic));
    ADCdataProcessing processor;
    QCOMPARE(processor.normalize(data), expected);
}

void RangeDopplerTest::normalizeList_data()
{
    QTest::addColumn<Profiles>("data");
    QTest::addColumn<Profiles>("expected");
    QTest::addColumn<QString>("diagnostic");
    // The list form divides by the largest element across all vectors and keeps empty vectors in
    // place: 4 scales {1, 2} to {0.25, 0.5}.
    QTest::addRow("peak in another vector")
        << Profiles{{1, 2}, {4}, {}} << Profiles{{0.25, 0.5}, {1}, {}} << QString();
    QTest::addRow("empty list") << Profiles{} << Profiles{} << QString();
    // A failed list scale returns a list holding the single vector {-1}.
    QTest::addRow("nothing positive") << Profiles{{-1}, {-2, 0}} << Profiles{{-1}}
                                      << "normalize: no element is positive; no scale";
}

void RangeDopplerTest::normalizeList()
{
    QFETCH(Profiles, data);
    QFETCH(Profiles, expected);
    QFETCH(QString, diagnostic);
    if (!diagnostic.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, qPrintable(diagnostic));
    ADCdataProcessing processor;
    QCOMPARE(processor.normalize(data), expected);
}

void RangeDopplerTest::slotsInvokableByName()
{
    ADCdataProcessing processor;
    const QVector<double> ref{2, 1};
    // Direct connections run each call synchronously, so return values are filled before
    // invokeMethod returns.
    QVERIFY(QMetaObject::invokeMethod(&processor, "setReferencePulse", Qt::DirectConnection,
                                      Q_ARG(QVector<double>, ref)));
    QCOMPARE(processor.referencePulse, ref);

    Profiles result;
    {
        QuietDumps quiet;
        // The type name must be spelled QList<QVector<double>>, the form the meta-object knows,
        // rather than the local alias.
        QVERIFY(QMetaObject::invokeMethod(
            &processor, "range_doppler", Qt::DirectConnection,
            Q_RETURN_ARG(QList<QVector<double>>, result),
            Q_ARG(QList<QVector<double>>, (Profiles{{1, 0, 0, 0}, {0, 1, 0, 0}}))));
    }
    QCOMPARE(result.size(), 2);

    QVector<double> scaled;
    // The two normalize overloads are told apart by the argument type name given to Q_ARG.
    QVERIFY(QMetaObject::invokeMethod(&processor, "normalize", Qt::DirectConnection,
                                      Q_RETURN_ARG(QVector<double>, scaled),
                                      Q_ARG(QVector<double>, (QVector<double>{1, 2}))));
    QCOMPARE(scaled, (QVector<double>{0.5, 1}));
    Profiles scaledList;
    QVERIFY(QMetaObject::invokeMethod(&processor, "normalize", Qt::DirectConnection,
                                      Q_RETURN_ARG(QList<QVector<double>>, scaledList),
                                      Q_ARG(QList<QVector<double>>, (Profiles{{2}, {8}}))));
    QCOMPARE(scaledList, (Profiles{{0.25}, {1}}));
}

// Runs the cases under a QCoreApplication with no GUI. The moc include that follows is needed
// because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(RangeDopplerTest)
#include "test_rangedoppler.moc"
