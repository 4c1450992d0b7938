/*
 * Checks the sample-file helpers. writeSampleFile must write one value per line at six significant
 * digits and replace a file as a whole. readSampleFile must read values back, mark unreadable
 * lines as 0 and refuse files that cannot be sample files. naturallySorted must order names by the
 * numbers in them. Each test works in a fresh temporary folder that init makes, and failures are
 * staged with a file size limit, which cuts a write short, and with LockedFolder, which forbids
 * new files in a folder; every such failure must leave the earlier file as it was.
 */
#include "dsp/samplefile.h"
#include "lockedfolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

// Maps a 16-bit code onto -2.5 to 2.5 V: code 0 gives -2.5, 65535 gives 2.5, and 32767 gives
// -3.81476e-05, just under the middle.
double adcVolts(int code)
{
    return code / 65535.0 * 5 - 2.5;
}

// A file that cannot be opened reads as a marker text, so a comparison fails instead of stopping
// the test.
QByteArray contents(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll();
}

// Puts exact bytes on disk without going through writeSampleFile, so reads can be tested on any
// input.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

#ifdef Q_OS_UNIX
// Writes 5000 samples with files limited to 100 bytes: the write fails part
// way, as on a full disk.
bool writeUnderSizeLimit(const QString& path, QString* error)
{
    // If the limit cannot be read, nothing is changed and the function reports success.
    rlimit saved{};
    if (getrlimit(RLIMIT_FSIZE, &saved) != 0)
        return true;
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the
    // process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, to 100 bytes, far below the 25000 bytes of 5000 lines of
    // "1.25", so the write is cut short.
    small.rlim_cur = 100;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool written = writeSampleFile(path, QVector<double>(5000, 1.25), error);
    // The limit and the handler are restored before returning, so later tests write normally.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    return written;
}
#endif
} // namespace

class SampleFileTest : public QObject {
    Q_OBJECT
private slots:
    void init();

    void writesOneValuePerLine_data();
    void writesOneValuePerLine();
    void saveReplacesEarlierFile();
    void saveIntoMissingFolderFails();
    void failedSaveKeepsEarlierFile();
    void saveOverFileInLockedFolder();
    void failedSaveInLockedFolderKeepsEarlierFile();
    void roundTripKeepsSixDigits();

    void reads_data();
    void reads();
    void missingFileReadsNothing();
    void refusesWhatIsNoSampleFile_data();
    void refusesWhatIsNoSampleFile();

    void naturalOrder_data();
    void naturalOrder();

private:
    // Replaced by init before each test; the reset deletes the previous folder and its files.
    QScopedPointer<QTemporaryDir> dir;
};

void SampleFileTest::init()
{
    dir.reset(new QTemporaryDir);
    QVERIFY(dir->isValid());
}

// Each row pairs samples with the exact text expected: six significant digits, a line feed after
// every value, and nothing at all for no samples.
void SampleFileTest::writesOneValuePerLine_data()
{
    QTest::addColumn<QVector<double>>("samples");
    QTest::addColumn<QByteArray>("text");
    QTest::addRow("volts") << QVector<double>{-2.5, 0, 2.5} << QByteArray("-2.5\n0\n2.5\n");
    QTest::addRow("ADC codes 0, 32918, 32767")
        << QVector<double>{adcVolts(0), adcVolts(32918), adcVolts(32767)}
        << QByteArray("-2.5\n0.0114824\n-3.81476e-05\n");
    QTest::addRow("code 32768 of the Bluetooth kit")
        << QVector<double>{5.0 / 65535 * 32768 - 2.5} << QByteArray("3.81476e-05\n");
    QTest::addRow("six significant digits") << QVector<double>{1234567.0, 0.000123456789, -1.0 / 3}
                                            << QByteArray("1.23457e+06\n0.000123457\n-0.333333\n");
    QTest::addRow("empty frame, empty file") << QVector<double>{} << QByteArray("");
}

void SampleFileTest::writesOneValuePerLine()
{
    QFETCH(QVector<double>, samples);
    QFETCH(QByteArray, text);
    const QString path = dir->filePath("data.txt");
    QString error;
    QVERIFY2(writeSampleFile(path, samples, &error), qPrintable(error));
    // A successful write leaves the error text empty, and formatSamples must build the same bytes
    // the file holds.
    QVERIFY(error.isEmpty());
    QVERIFY(QFile::exists(path));
    QCOMPARE(contents(path), text);
    QCOMPARE(formatSamples(samples), text);
}

void SampleFileTest::saveReplacesEarlierFile()
{
    const QString path = dir->filePath("data.txt");
    // The second save is shorter; only its one line remaining shows the file is replaced whole
    // rather than overwritten from the start, and no other file is left beside it.
    QVERIFY(writeSampleFile(path, {1, 2, 3, 4}));
    QVERIFY(writeSampleFile(path, {5}));
    QCOMPARE(contents(path), QByteArray("5\n"));
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList{"data.txt"});
}

void SampleFileTest::saveIntoMissingFolderFails()
{
    // The folder is not created for the file: the save fails with the path in its message and
    // leaves no folder behind.
    const QString path = dir->filePath("missing/data.txt");
    QString error;
    QVERIFY(!writeSampleFile(path, {1, 2}, &error));
    QVERIFY(error.startsWith("Cannot write " + path + ": "));
    QVERIFY(!QFile::exists(path));
    QVERIFY(!QDir(dir->filePath("missing")).exists());
}

void SampleFileTest::failedSaveKeepsEarlierFile()
{
#ifdef Q_OS_UNIX
    // A file size limit makes the write fail part way (as a full disk would).
    const QString path = dir->filePath("data.txt");
    QVERIFY(writeSampleFile(path, {0.5, -0.5}));
    const QByteArray earlier = contents(path);

    QString error;
    const bool written = writeUnderSizeLimit(path, &error);

    QVERIFY(!written);
    QVERIFY(error.startsWith("Cannot write " + path + ": "));
    // The earlier bytes survive, and no hidden or temporary file is left, since the list includes
    // hidden entries.
    QCOMPARE(contents(path), earlier);
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"data.txt"});
#else
    QSKIP("needs a file size limit");
#endif
}

void SampleFileTest::saveOverFileInLockedFolder()
{
    // A folder that allows no new file, with a file in it that may be
    // rewritten: the atomic save cannot make its new file beside the old
    // one, so the file is written in place.
    const QString path = dir->filePath("data.txt");
    QVERIFY(writeSampleFile(path, {1, 2, 3, 4, 5, 6}));
    // LockedFolder stays in force for its scope; where the folder cannot be locked, the test is
    // skipped with the reason.
    LockedFolder lock(dir->path());
    if (!lock.locked())
        QSKIP(qPrintable("the folder cannot be locked here: " + lock.problem));

    QString error;
    QVERIFY2(writeSampleFile(path, {0.25, -0.5}, &error), qPrintable(error));
    QCOMPARE(contents(path), QByteArray("0.25\n-0.5\n"));
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"data.txt"});

    // Only an existing file is written so; a new one is refused as before.
    const QString fresh = dir->filePath("new.txt");
    QVERIFY(!writeSampleFile(fresh, {1}, &error));
    QVERIFY2(error.startsWith("Cannot write " + fresh + ": "), qPrintable(error));
    QVERIFY(!QFile::exists(fresh));
}

void SampleFileTest::failedSaveInLockedFolderKeepsEarlierFile()
{
#ifdef Q_OS_UNIX
    const QString path = dir->filePath("data.txt");
    QVERIFY(writeSampleFile(path, {0.5, -0.5}));
    const QByteArray earlier = contents(path);
    LockedFolder lock(dir->path());
    if (!lock.locked())
        QSKIP(qPrintable("the folder cannot be locked here: " + lock.problem));

    // Written in place, the file is cut to nothing first; the write then
    // stops at the size limit, as on a full disk.
    QString error;
    const bool written = writeUnderSizeLimit(path, &error);

    QVERIFY(!written);
    QVERIFY2(error.startsWith("Cannot write " + path + ": "), qPrintable(error));
    // Although the file was cut to nothing, the test requires the earlier bytes to be back after
    // the failed write, with no other file left.
    QCOMPARE(contents(path), earlier);
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"data.txt"});
#else
    QSKIP("needs a file size limit");
#endif
}

void SampleFileTest::roundTripKeepsSixDigits()
{
    QVector<double> samples;
    // Every 37th code from 0 to 65527 (1772 values), then extremes, negative zero, and values that
    // sit on a half at the sixth digit.
    for (int code = 0; code < 65536; code += 37)
        samples << adcVolts(code);
    samples << 1e-30 << -7.654321e+20 << 0.1 << 123456.5 << 999999.5 << -0.0;
    const QString path = dir->filePath("round.txt");
    QVERIFY(writeSampleFile(path, samples));
    const SampleFileContents back = readSampleFile(path);
    QVERIFY(back.opened);
    QVERIFY(back.unreadableLines.isEmpty());
    QCOMPARE(back.samples.size(), samples.size());
    for (int i = 0; i < samples.size(); ++i) {
        const double v = samples[i];
        // Rounded to 6 significant digits: within half a unit of the 6th digit.
        const double unit = v == 0 ? 0 : std::pow(10.0, std::floor(std::log10(std::abs(v))) - 5);
        QVERIFY2(
            std::abs(back.samples[i] - v) <= unit / 2 * (1 + 1e-9),
            qPrintable(
                QString("%1 read back as %2").arg(v, 0, 'g', 17).arg(back.samples[i], 0, 'g', 17)));
    }
    // A second round trip changes nothing.
    QVERIFY(writeSampleFile(path, back.samples));
    QCOMPARE(readSampleFile(path).samples, back.samples);
}

void SampleFileTest::reads_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QVector<double>>("samples");
    QTest::addColumn<QVector<int>>("unreadable");
    QTest::addColumn<QStringList>("lines"); // as read, without line endings
    // Unreadable lines are given by their line number counted from 1 and read as 0; the callback
    // sees each line as it stands, without its line ending.
    QTest::addRow("text reads as 0")
        << QByteArray("1e-3\n-2.5\nabc\n") << QVector<double>{0.001, -2.5, 0} << QVector<int>{3}
        << QStringList{"1e-3", "-2.5", "abc"};
    QTest::addRow("CRLF endings") << QByteArray("1.5\r\n-2\r\n") << QVector<double>{1.5, -2}
                                  << QVector<int>{} << QStringList{"1.5", "-2"};
    QTest::addRow("no final line feed")
        << QByteArray("1\n2") << QVector<double>{1, 2} << QVector<int>{} << QStringList{"1", "2"};
    QTest::addRow("blank lines read as 0")
        << QByteArray("1\n\n2\n\n") << QVector<double>{1, 0, 2, 0} << QVector<int>{2, 4}
        << QStringList{"1", "", "2", ""};
    QTest::addRow("surrounding white space")
        << QByteArray("  0.25\t\n\t-4  \n") << QVector<double>{0.25, -4} << QVector<int>{}
        << QStringList{"  0.25\t", "\t-4  "};
    // 1e999 and -1e999 overflow a double, so they are unreadable, while 1e308 still fits.
    QTest::addRow("huge values read as 0")
        << QByteArray("1e308\n1e999\n-1e999\n") << QVector<double>{1e308, 0, 0}
        << QVector<int>{2, 3} << QStringList{"1e308", "1e999", "-1e999"};
    QTest::addRow("comma decimal is not C locale")
        << QByteArray("1,5\n") << QVector<double>{0} << QVector<int>{1} << QStringList{"1,5"};
    // Only LF ends a line: a lone CR stays inside the line, which then fails to read, while a CR
    // before an LF is dropped.
    QTest::addRow("lone CR is no line end")
        << QByteArray("1\r2\n") << QVector<double>{0} << QVector<int>{1} << QStringList{"1\r2"};
    QTest::addRow("empty file") << QByteArray() << QVector<double>{} << QVector<int>{}
                                << QStringList{};
}

void SampleFileTest::reads()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QVector<double>, samples);
    QFETCH(QVector<int>, unreadable);
    QFETCH(QStringList, lines);
    const QString path = dir->filePath("in.txt");
    writeBytes(path, bytes);
    QStringList seen;
    // The callback receives every line in file order, including lines that read as 0.
    const SampleFileContents got = readSampleFile(path, [&](const QString& line) { seen << line; });
    QVERIFY(got.opened);
    QVERIFY(got.error.isEmpty());
    QCOMPARE(got.samples, samples);
    QCOMPARE(got.unreadableLines, unreadable);
    QCOMPARE(seen, lines);
}

void SampleFileTest::missingFileReadsNothing()
{
    // A missing file and a folder both fail to open, giving no samples and a "Cannot read" message
    // with the path.
    for (const QString& path : {dir->filePath("absent.txt"), dir->path()}) {
        const SampleFileContents got = readSampleFile(path);
        QVERIFY2(!got.opened, qPrintable(path));
        QVERIFY(got.samples.isEmpty());
        QVERIFY(got.error.startsWith("Cannot read " + path + ": "));
    }
}

void SampleFileTest::refusesWhatIsNoSampleFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("zeros"); // zero bytes after them, as a sparse file
    QTest::addColumn<int>("maxSamples");
    QTest::addColumn<QString>("refusal"); // empty: read
    QTest::addColumn<int>("samples");

    // kMaxSampleLineLength - 1 spaces and a "1" make a line exactly at the bound, which is
    // accepted; one character more is refused. The refusal texts spell the bound as 1024, so these
    // rows expect the constant to be 1024.
    const QByteArray longest = QByteArray(kMaxSampleLineLength - 1, ' ') + "1\n";
    QTest::addRow("line at the length bound")
        << QByteArray("2\n") + longest << qint64(0) << 10 << QString() << 2;
    QTest::addRow("line past the length bound")
        << QByteArray("2\n") + QByteArray(kMaxSampleLineLength + 1, '7') + "\n"
        << qint64(0) << 10 << "line 2 is longer than 1024 characters, so this is no sample file"
        << 0;
    // The explicit length 7 keeps the zero byte inside the array.
    QTest::addRow("zero byte") << QByteArray("1\n2\0\n3\n", 7) << qint64(0) << 10
                               << "line 2 holds a zero byte, so this is no sample file" << 0;
    QTest::addRow("samples at the bound")
        << QByteArray("1\n").repeated(10) << qint64(0) << 10 << QString() << 10;
    // Ten samples are the bound here; an eleventh is refused, with or without a final line feed.
    QTest::addRow("samples past the bound")
        << QByteArray("1\n").repeated(11) << qint64(0) << 10
        << "more than 10 samples, the most that can be shown" << 0;
    QTest::addRow("past the bound without a last line feed")
        << QByteArray("1\n").repeated(10) + "1" << qint64(0) << 10
        << "more than 10 samples, the most that can be shown" << 0;
    // Picked by mistake: a gigabyte of zero bytes (no disk space taken), and
    // a large file of short lines under the default bound.
    QTest::addRow("1 GiB of zero bytes")
        << QByteArray() << (qint64(1) << 30) << kMaxFileSamples
        << "line 1 is longer than 1024 characters, so this is no sample file" << 0;
    QTest::addRow("a million lines and one")
        << QByteArray("0\n").repeated(kMaxFileSamples + 1) << qint64(0) << kMaxFileSamples
        << QString("more than %1 samples, the most that can be shown").arg(kMaxFileSamples) << 0;
}

void SampleFileTest::refusesWhatIsNoSampleFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, zeros);
    QFETCH(int, maxSamples);
    QFETCH(QString, refusal);
    QFETCH(int, samples);
    const QString path = dir->filePath("picked.txt");
    writeBytes(path, bytes);
    if (zeros > 0) {
        QFile f(path);
        // Resizing past the written bytes appends the zero bytes after them.
        QVERIFY(f.resize(bytes.size() + zeros));
    }
    int linesSeen = 0;
    const SampleFileContents got = readSampleFile(
        path, [&](const QString&) { ++linesSeen; }, maxSamples);
    if (refusal.isEmpty()) {
        QVERIFY2(got.opened, qPrintable(got.error));
        QCOMPARE(got.samples.size(), samples);
        QVERIFY(got.unreadableLines.isEmpty());
        return;
    }
    // A refusal keeps nothing: no samples and no unreadable lines, and the message starts with
    // "Not loaded: " and the path.
    QVERIFY(!got.opened);
    QCOMPARE(got.error, "Not loaded: " + path + ": " + refusal);
    QVERIFY(got.samples.isEmpty());
    QVERIFY(got.unreadableLines.isEmpty());
    // Lines up to the refused one are seen, nothing past it.
    QVERIFY(linesSeen <= qMax(maxSamples, 1));
}

void SampleFileTest::naturalOrder_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("sorted");
    // Digit runs compare by value, so data2 comes before data10.
    QTest::addRow("numbered files")
        << QStringList{"data10.txt", "data2.txt", "data1.txt", "data0.txt"}
        << QStringList{"data0.txt", "data1.txt", "data2.txt", "data10.txt"};
    // Case is ignored, so DATA1, data9 and Data10 keep their numeric order.
    QTest::addRow("case does not split the order")
        << QStringList{"Data10.txt", "data9.txt", "DATA1.txt"}
        << QStringList{"DATA1.txt", "data9.txt", "Data10.txt"};
    // Paths compare piece by piece: run2 comes before run10, whatever file follows.
    QTest::addRow("folders too") << QStringList{"/m/run10/data1.txt", "/m/run2/data3.txt",
                                                "/m/run2/data12.txt"}
                                 << QStringList{"/m/run2/data3.txt", "/m/run2/data12.txt",
                                                "/m/run10/data1.txt"};
    // Numbers too large for 64 bits still sort by value: 99999999999999999999 comes before
    // 100000000000000000000.
    QTest::addRow("numbers beyond 64 bits")
        << QStringList{"d100000000000000000000", "d99999999999999999999"}
        << QStringList{"d99999999999999999999", "d100000000000000000000"};
    // Leading zeros do not count: d001 is 1 and d010 is 10, so d9 falls between them.
    QTest::addRow("leading zeros")
        << QStringList{"d010", "d9", "d001"} << QStringList{"d001", "d9", "d010"};
    // A name that is a prefix of another sorts first.
    QTest::addRow("prefix first") << QStringList{"data1.txt", "data", "data.txt"}
                                  << QStringList{"data", "data.txt", "data1.txt"};
    QTest::addRow("empty") << QStringList{} << QStringList{};
}

void SampleFileTest::naturalOrder()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, sorted);
    QCOMPARE(naturallySorted(names), sorted);
    // A strict order: names equal but for leading zeros still sort one way.
    QVERIFY(naturalLessThan("d01", "d1") != naturalLessThan("d1", "d01"));
}

QTEST_GUILESS_MAIN(SampleFileTest)
#include "test_samplefile.moc"
