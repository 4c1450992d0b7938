// The batch of qvk-rdbatch at the level of its pieces: the thread-safe
// matched filter and transform across pulses against the processor's own,
// bit for bit; the whole batch against range_doppler for any number of
// threads; the recording reader and the checked dump files.

#include "dsp/adcdataprocessing.h"
#include "dsp/fftengine.h"
#include "dsp/rangedoppler.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using Profiles = QList<QVector<double>>;

namespace {

// The processor logs its sizes and dump files on every matched filter.
class Quiet {
public:
    // Installs a handler that drops every message and keeps the handler it replaced, so the
    // destructor puts that one back; a Quiet inside a block silences the processor only for that
    // block.
    Quiet()
    {
        previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    }
    ~Quiet() { qInstallMessageHandler(previous); }

private:
    QtMessageHandler previous;
};

// Deterministic samples in the ADC's range: an echo burst over a noise floor,
// its phase advancing from pulse to pulse.
Profiles pulses(int P, int N, unsigned seed)
{
    // A linear congruential generator: the unsigned product wraps, so the same seed gives the same
    // pulses, and the processor and the batch see identical input.
    Profiles all;
    unsigned state = seed;
    for (int j = 0; j < P; ++j) {
        QVector<double> pulse(N);
        for (int t = 0; t < N; ++t) {
            state = state * 1664525u + 1013904223u;
            // The top 12 bits of the 32-bit state (0 to 4095), taken modulo 200 and shifted down
            // by 100, give a noise floor from -100 to 99.
            const double noise = static_cast<int>(state >> 20) % 200 - 100;
            // The echo fills 24 samples from N / 3 on, cut off at the pulse's end: for N = 64 it
            // covers t = 21 to 44, and for N = 2 it starts at t = 0 and covers both samples.
            const int d = t - N / 3;
            const double echo = (d >= 0 && d < 24) ? 9000 * std::cos(1.4 * d + 0.7 * j) : 0.0;
            // Rounded to whole numbers; an echo of at most 9000 plus noise of at most 100 stays
            // well inside a 16-bit range.
            pulse[t] = std::lround(echo + noise);
        }
        all << pulse;
    }
    return all;
}

// A file that cannot be opened reads as a marker text instead of stopping the caller.
QByteArray contents(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Compares raw bytes, not values: 0.0 and -0.0 differ here, so every check that uses this demands
// bit-for-bit equality rather than ==.
bool sameBits(const void* a, const void* b, size_t bytes)
{
    return std::memcmp(a, b, bytes) == 0;
}

// Dump files written into the current folder; each batch folder must hold the same bytes as the
// processor's folder, and the failure test removes them by this list.
const QStringList kDumps{"RX.txt",           "CAL.txt",         "RX_fft.txt",        "CAL_fft.txt",
                         "Z_beforeIFFT.txt", "Z_afterIFFT.txt", "Z_AfterReOrder.txt"};

} // namespace

class RangeDopplerBatchTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void matchedFilterBankIsMatchedFilterCore_data();
    void matchedFilterBankIsMatchedFilterCore();
    void dopplerTransformIsDopplerMagnitudes_data();
    void dopplerTransformIsDopplerMagnitudes();
    void batchIsRangeDoppler_data();
    void batchIsRangeDoppler();
    void batchStopsAtFailures();
    void checkedDumpsAreTheDumps();
    void recordingFileReadsAndRefuses();

private:
    // Owned here: made by init and deleted by cleanup.
    QTemporaryDir* workDir = nullptr;
    QString previousDir;
};

void RangeDopplerBatchTest::init()
{
    // Each test works in a fresh temporary folder that is made current, so dump files written into
    // the current folder land there and do not mix between tests.
    workDir = new QTemporaryDir;
    QVERIFY(workDir->isValid());
    previousDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(workDir->path()));
}

void RangeDopplerBatchTest::cleanup()
{
    // The old folder is made current again before the temporary one is deleted, so the process is
    // not left inside a removed folder.
    QDir::setCurrent(previousDir);
    delete workDir;
    workDir = nullptr;
}

void RangeDopplerBatchTest::matchedFilterBankIsMatchedFilterCore_data()
{
    QTest::addColumn<int>("N");
    QTest::addColumn<int>("referenceLength");
    QTest::addRow("one sample") << 1 << 1;
    QTest::addRow("two samples, no reference") << 2 << 0;
    QTest::addRow("odd length, short reference") << 101 << 24;
    QTest::addRow("reference longer than the pulse") << 256 << 700;
    QTest::addRow("1024") << 1024 << 64;
}

// Compares the thread-safe bank with matched_filter_core on three pulses. The reference is
// zero-padded or cut to N samples: with length 700 and N = 256 only its first 256 samples count,
// and with length 0 it is all zeros.
void RangeDopplerBatchTest::matchedFilterBankIsMatchedFilterCore()
{
    QFETCH(int, N);
    QFETCH(int, referenceLength);
    const Profiles signal = pulses(3, N, 5);
    std::vector<float> ref(static_cast<size_t>(N), 0.0f);
    // pulses is asked for at least one sample, so a zero length still draws one, which the loop
    // below never copies.
    const QVector<double> reference = pulses(1, std::max(referenceLength, 1), 9).first();
    for (int i = 0; i < std::min(N, referenceLength); ++i)
        ref[i] = static_cast<float>(reference[i]);
    const MatchedFilterBank bank(N, ref.data(), N);
    QVERIFY(bank.ok());
    // Scratch space sized 4 * N, the same figure passed to matched_filter_core as its fourth
    // argument.
    FftWork work(4 * N);
    for (const QVector<double>& pulse : signal) {
        std::vector<float> rx(pulse.begin(), pulse.end());
        std::vector<ComplexSample> z;
        {
            Quiet quiet;
            matched_filter_core(rx.data(), ref.data(), N, 4 * N, nullptr, &z);
        }
        // The bank writes interleaved pairs: bin b's real part at 2b and its imaginary part at 2b
        // + 1, for N bins in all.
        std::vector<float> got(2 * static_cast<size_t>(N));
        bank.correlate(rx.data(), work, got.data());
        // Only the first N entries of z are compared, one per range bin; the first bin that
        // differs ends the test and reports both values.
        for (int b = 0; b < N; ++b) {
            if (!sameBits(&got[2 * b], &z[b].re, sizeof(float))
                || !sameBits(&got[2 * b + 1], &z[b].im, sizeof(float)))
                QFAIL(qPrintable(QString("range bin %1: (%2, %3), matched_filter_core (%4, %5)")
                                     .arg(b)
                                     .arg(got[2 * b])
                                     .arg(got[2 * b + 1])
                                     .arg(z[b].re)
                                     .arg(z[b].im)));
        }
    }
}

void RangeDopplerBatchTest::dopplerTransformIsDopplerMagnitudes_data()
{
    QTest::addColumn<int>("P");
    QTest::addRow("2") << 2;
    QTest::addRow("3") << 3;
    QTest::addRow("15") << 15;
    QTest::addRow("16") << 16;
    QTest::addRow("1001") << 1001;
}

// Checks DopplerTransform against dopplerMagnitudes on one column of P complex samples, with odd,
// even, power-of-two and large counts.
void RangeDopplerBatchTest::dopplerTransformIsDopplerMagnitudes()
{
    QFETCH(int, P);
    QVector<rangedoppler::Complex> column(P);
    std::vector<double> row(static_cast<size_t>(P)); // the column's place, then the magnitudes'
    // P doubles give 8P bytes, room for P float pairs: for P = 3 the 24 bytes hold three (re, im)
    // pairs, which the transform then overwrites with three magnitudes.
    float* reIm = reinterpret_cast<float*>(row.data());
    for (int j = 0; j < P; ++j) {
        column[j] =
            rangedoppler::Complex(std::cos(0.3 * j) * 1e3f + j, std::sin(0.3 * j) * 1e3f - 7);
        reIm[2 * j] = column[j].real();
        reIm[2 * j + 1] = column[j].imag();
    }
    QVector<double> expected;
    QVERIFY(rangedoppler::dopplerMagnitudes(column, &expected));
    const rangedoppler::DopplerTransform transform(P);
    QVERIFY(transform.ok());
    FftWork work(P);
    transform.magnitudes(reIm, work, row.data()); // in place
    // The in-place result must equal the reference magnitudes bit for bit.
    QVERIFY(sameBits(row.data(), expected.constData(), sizeof(double) * P));
}

void RangeDopplerBatchTest::batchIsRangeDoppler_data()
{
    QTest::addColumn<int>("P");
    QTest::addColumn<int>("N");
    QTest::addColumn<int>("referenceLength");
    QTest::addRow("odd pulse count") << 15 << 64 << 24;
    QTest::addRow("reference longer than the pulse") << 8 << 32 << 100;
    QTest::addRow("many pulses of 2 samples") << 121 << 2 << 2;
    QTest::addRow("long pulses") << 3 << 4096 << 64;
}

// Runs range_doppler once as the reference, then runBatch with 1, 2 and 5 threads, each in its own
// folder. Every run must give the same map, the same progress and status sequences, and identical
// dump files.
void RangeDopplerBatchTest::batchIsRangeDoppler()
{
    QFETCH(int, P);
    QFETCH(int, N);
    QFETCH(int, referenceLength);
    const Profiles signal = pulses(P, N, 11);
    // The reference is not clamped to N: in the second row, 100 reference samples meet pulses of
    // 32 samples.
    const QVector<double> reference = pulses(1, referenceLength, 3).first();

    // The processor: its map, the progress it reports and its dump files.
    ADCdataProcessing processor;
    processor.setReferencePulse(reference);
    Profiles expected;
    QVector<int> expectedProgress;
    QStringList expectedStatus;
    connect(&processor, &ADCdataProcessing::RD_doppler,
            [&](const Profiles& map) { expected = map; });
    // Only changes of progress are kept, so repeated reports of the same value do not make the
    // processor's and the batch's sequences differ.
    connect(&processor, &ADCdataProcessing::progress, [&](int p) {
        if (expectedProgress.isEmpty() || expectedProgress.last() != p)
            expectedProgress << p;
    });
    connect(&processor, &ADCdataProcessing::status, [&](const QString& s) { expectedStatus << s; });
    // The processor writes its dumps into the current folder, so it runs inside "processor", and
    // that folder is left afterwards.
    QVERIFY(QDir().mkpath("processor") && QDir::setCurrent("processor"));
    {
        Quiet quiet;
        processor.range_doppler(signal);
    }
    QVERIFY(QDir::setCurrent(".."));
    // The map holds one row per range bin: N rows of P Doppler magnitudes.
    QCOMPARE(expected.size(), N);

    for (int threads : {1, 2, 5}) {
        const QString folder = QString("batch%1").arg(threads);
        QVERIFY(QDir().mkpath(folder) && QDir::setCurrent(folder));
        rangedoppler::BatchJob job;
        job.pulseLength = N;
        job.pulses = P;
        job.reference = reference;
        job.threads = threads;
        // Pulses are handed out as floats, with pulse first + j at offset j * N, so a request from
        // any thread is served from the same signal.
        job.readPulses = [&](int first, int count, float* out, QString*) {
            for (int j = 0; j < count; ++j)
                for (int t = 0; t < N; ++t)
                    out[size_t(j) * N + t] = static_cast<float>(signal[first + j][t]);
            return true;
        };
        QVector<int> taken;
        // Each row is tagged with its bin number ahead of its raw magnitudes; takeRow refuses a
        // row whose tag is not its own bin, which catches a row paired with the wrong index across
        // threads.
        job.rowReady = [&](int b, const double* magnitudes, QByteArray* row) {
            *row = QByteArray(reinterpret_cast<const char*>(magnitudes), int(sizeof(double)) * P);
            row->prepend(QByteArray::number(b) + ':');
        };
        Profiles map;
        job.takeRow = [&](int b, const QByteArray& row, QString*) {
            // Records the order of delivery, checked below.
            taken << b;
            const QByteArray prefix = QByteArray::number(b) + ':';
            if (!row.startsWith(prefix))
                return false;
            QVector<double> values(P);
            std::memcpy(values.data(), row.constData() + prefix.size(), sizeof(double) * P);
            map << values;
            return true;
        };
        QVector<int> progress;
        QStringList status;
        job.progress = [&](int p) {
            if (progress.isEmpty() || progress.last() != p)
                progress << p;
        };
        job.status = [&](const QString& s) { status << s; };
        rangedoppler::BatchResult result;
        {
            Quiet quiet;
            result = rangedoppler::runBatch(job);
        }
        QVERIFY(QDir::setCurrent(".."));
        QCOMPARE(int(result.outcome), int(rangedoppler::BatchResult::Done));
        QVector<int> inOrder(N);
        std::iota(inOrder.begin(), inOrder.end(), 0);
        // taken must be exactly 0 to N - 1 in order, so rows arrive in bin order whatever the
        // thread count.
        QCOMPARE(taken, inOrder);
        QCOMPARE(map.size(), N);
        for (int b = 0; b < N; ++b) {
            QVERIFY2(sameBits(map[b].constData(), expected[b].constData(), sizeof(double) * P),
                     qPrintable(QString("%1 threads, range bin %2").arg(threads).arg(b)));
            // The magnitudes stay for the picture.
            QVERIFY(sameBits(result.map->row(b), expected[b].constData(), sizeof(double) * P));
        }
        QCOMPARE(progress, expectedProgress);
        QCOMPARE(status, expectedStatus);
        // Each batch folder's dump files must match the processor's byte for byte.
        for (const QString& name : kDumps)
            QVERIFY2(contents(folder + "/" + name) == contents("processor/" + name),
                     qPrintable(name));
    }
}

// Stages three failures, each with its own outcome and message: input that cannot be read, a row
// that cannot be taken, and a dump file that cannot be written.
void RangeDopplerBatchTest::batchStopsAtFailures()
{
    const int N = 16;
    const int P = 40;
    rangedoppler::BatchJob job;
    job.pulseLength = N;
    job.pulses = P;
    job.reference = QVector<double>{1, -1, 1};
    job.threads = 3;
    job.status = [](const QString&) {};
    job.progress = [](int) {};
    job.rowReady = [](int, const double*, QByteArray* row) { *row = "row"; };

    // A recording that cannot be read part way: its reason, no dump files.
    job.readPulses = [&](int first, int count, float* out, QString* error) {
        // Any request that reaches past pulse 20 fails, and the reader's message must come back
        // unchanged as result.message.
        if (first + count > 20) {
            *error = "rec.dat: read error: gone";
            return false;
        }
        std::fill(out, out + size_t(count) * N, 1.0f);
        return true;
    };
    int rows = 0;
    // Counts the calls and always accepts; the run must fail before any row is taken.
    job.takeRow = [&](int, const QByteArray&, QString*) { return ++rows > 0; };
    rangedoppler::BatchResult result = rangedoppler::runBatch(job);
    QCOMPARE(int(result.outcome), int(rangedoppler::BatchResult::BadInput));
    QCOMPARE(result.message, QString("rec.dat: read error: gone"));
    // A failed read takes no row, writes no dump file and leaves no map.
    QCOMPARE(rows, 0);
    QVERIFY(!QFile::exists("RX.txt"));
    QVERIFY(!result.map);

    // A row that cannot be taken ends the run there.
    job.readPulses = [&](int, int count, float* out, QString*) {
        std::fill(out, out + size_t(count) * N, 1.0f);
        return true;
    };
    // Accepts bins 0 to 4 and refuses bin 5; rows == 6 then shows that no row is offered after the
    // refusal, even with three threads.
    job.takeRow = [&](int b, const QByteArray&, QString* error) {
        ++rows;
        if (b < 5)
            return true;
        *error = "map.csv: No space left on device";
        return false;
    };
    rows = 0;
    {
        Quiet quiet;
        result = rangedoppler::runBatch(job);
    }
    // The run ends as BadOutput, yet all seven dump files were written, because every removal
    // below must succeed.
    QCOMPARE(int(result.outcome), int(rangedoppler::BatchResult::BadOutput));
    QCOMPARE(result.message, QString("map.csv: No space left on device"));
    QCOMPARE(rows, 6);

#ifdef Q_OS_UNIX
    // A dump file that cannot be written: its path and the reason.
    for (const QString& name : kDumps)
        QVERIFY(QFile::remove(name));
    QVERIFY(QDir().mkdir("Z_beforeIFFT.txt")); // a folder in the file's place
    {
        Quiet quiet;
        result = rangedoppler::runBatch(job);
    }
    QCOMPARE(int(result.outcome), int(rangedoppler::BatchResult::BadOutput));
    // The message is the absolute path followed by the system's reason.
    QCOMPARE(result.message,
             QDir::current().absoluteFilePath("Z_beforeIFFT.txt") + ": Is a directory");
    // CAL_fft.txt, listed before the failed file, is written, and Z_afterIFFT.txt, listed after
    // it, is not, so the dumps stop at the first that fails.
    QVERIFY(QFile::exists("CAL_fft.txt"));
    QVERIFY(!QFile::exists("Z_afterIFFT.txt"));
#endif
}

// The plain dump, the checked writer and the text builder must give the same bytes: the real and
// imaginary parts separated by a comma, six significant digits, one sample per line, and the third
// field of each sample not written.
void RangeDopplerBatchTest::checkedDumpsAreTheDumps()
{
    const ComplexSample data[] = {
        {1.5f, -0.0f, 9}, {1e-7f, 123456789.0f, 9}, {-3.25f, 1.0f / 3, 9}};
    dump_complex_array(data, 3, "plain.txt");
    QString reason;
    QVERIFY(write_complex_array(data, 3, "checked.txt", &reason));
    QCOMPARE(contents("checked.txt"), contents("plain.txt"));
    QCOMPARE(complex_array_text(data, 3), contents("plain.txt"));
    // -0.0f comes out as 0, 1/3 as 0.333333 and 123456789 as 1.23457e+08.
    QCOMPARE(contents("plain.txt"), QByteArray("1.5,0\n1e-07,1.23457e+08\n-3.25,0.333333\n"));

    QVERIFY(!write_complex_array(data, 3, "no/such/folder/x.txt", &reason));
    // On failure the reason is the system's text alone, without the path.
    QCOMPARE(reason, QString("No such file or directory"));
}

void RangeDopplerBatchTest::recordingFileReadsAndRefuses()
{
    QByteArray bytes;
    // 70000 little-endian 16-bit samples make 140000 bytes; i * 37 - 30000 leaves the 16-bit range
    // and is wrapped by the cast, and the check below uses the same cast.
    for (int i = 0; i < 70000; ++i) {
        char sample[2];
        qToLittleEndian<qint16>(static_cast<qint16>(i * 37 - 30000), sample);
        bytes.append(sample, 2);
    }
    {
        QFile f("rec.dat");
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    }
    rangedoppler::RecordingFile file;
    QString error;
    QVERIFY2(file.open("rec.dat", &error), qPrintable(error));
    // samples() counts two bytes per sample.
    QCOMPARE(file.samples(), qint64(70000));
    // Across the reader's pieces of 64 KiB.
    std::vector<float> out(40000);
    // Samples 30001 to 69999 are bytes 60002 to 139999, which is 79998 bytes, longer than one 64
    // KiB piece.
    QVERIFY(file.read(30001, 39999, out.data(), &error));
    for (int i = 0; i < 39999; ++i)
        QCOMPARE(out[i], float(qint16((30001 + i) * 37 - 30000)));
    // Two samples from 69999 reach one past the end; the message gives the range as first to first
    // + count.
    QVERIFY(!file.read(69999, 2, out.data(), &error));
    QCOMPARE(error,
             QString("rec.dat: read error: samples 69999 to 70001 are not in the recording"));

    // Cut short after it was opened.
    QVERIFY(QFile::resize("rec.dat", 1000));
    // The recording shrank to 1000 bytes after it was opened; the read fails and names both sizes
    // instead of returning short data.
    QVERIFY(!file.read(0, 1000, out.data(), &error));
    QCOMPARE(error,
             QString("rec.dat: read error: the file ends at byte 1000, before the 140000 bytes it "
                     "held when opened"));

    rangedoppler::RecordingFile other;
    // A folder, a missing file and a named pipe are each refused at open, each with its own
    // message.
    QVERIFY(!other.open(".", &error));
    QCOMPARE(error, QString(".: is a folder, not a recording"));
    QVERIFY(!other.open("missing.dat", &error));
    QCOMPARE(error, QString("missing.dat: cannot open: No such file or directory"));
#ifdef Q_OS_UNIX
    QCOMPARE(mkfifo("pipe.dat", 0600), 0);
    QVERIFY(!other.open("pipe.dat", &error)); // at once: nobody writes into it
    QCOMPARE(
        error,
        QString(
            "pipe.dat: is a named pipe (FIFO), not a regular file (only regular files are read)"));
#endif
}

QTEST_GUILESS_MAIN(RangeDopplerBatchTest)
#include "test_rangedopplerbatch.moc"
