// The numbered files and the step interval of the timed series of both kit
// pages.
#include "dsp/timedseries.h"

#include <QtTest>

#include <climits>
#include <cmath>
#include <limits>

// Data-driven checks of series::numberedFileName and series::intervalMs. Qt runs each test slot
// once per row that its _data slot adds, fetching the row's columns by name.
class TimedSeriesTest : public QObject {
    Q_OBJECT
private slots:
    void numberedFileNames_data();
    void numberedFileNames();
    void intervals_data();
    void intervals();
};

void TimedSeriesTest::numberedFileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("expected");
    QTest::newRow("first") << "data.txt" << 0 << "data0.txt";
    QTest::newRow("third") << "data.txt" << 2 << "data2.txt";
    QTest::newRow("two digits") << "run.dat" << 12 << "run12.dat";
    // The number goes before the last four characters, whatever they are.
    QTest::newRow("long extension") << "scan.json" << 3 << "scan.3json";
    // "capture" has seven characters, so the number goes after the first three: "cap" + "2" +
    // "ture".
    QTest::newRow("no extension") << "capture" << 2 << "cap2ture";
    // With exactly four characters nothing comes before the insertion point, so the number leads.
    QTest::newRow("four characters") << "scan" << 1 << "1scan";
    QTest::newRow("path in the name") << "runs.d/data.txt" << 4 << "runs.d/data4.txt";
    // Short names keep a file per capture instead of one file for all.
    QTest::newRow("short") << "abc" << 3 << "abc3";
    QTest::newRow("short, another capture") << "abc" << 4 << "abc4";
    // An empty name yields the bare number.
    QTest::newRow("empty") << "" << 0 << "0";
}

void TimedSeriesTest::numberedFileNames()
{
    QFETCH(QString, name);
    QFETCH(int, index);
    QFETCH(QString, expected);
    QCOMPARE(series::numberedFileName(name, index), expected);
}

// Rows map seconds to whole milliseconds. Fractions are dropped, not rounded, and the result is
// held to the range 0 to INT_MAX.
void TimedSeriesTest::intervals_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<int>("ms");
    QTest::newRow("2 s") << 2.0 << 2000;
    // 0.0015 s is 1.5 ms and truncates to 1. The next row shows that 1.9 ms also gives 1.
    QTest::newRow("1.5 ms truncated") << 0.0015 << 1;
    QTest::newRow("1.9 ms truncated") << 0.0019 << 1;
    QTest::newRow("half a millisecond") << 0.0005 << 0;
    QTest::newRow("zero") << 0.0 << 0;
    // Negative and NaN inputs both come out as 0.
    QTest::newRow("negative") << -1.0 << 0;
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0;
    // 1e12 s is 1e15 ms, far beyond int, so it is clamped to INT_MAX. Infinity is clamped the same
    // way.
    QTest::newRow("too long for a timer") << 1e12 << INT_MAX;
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << INT_MAX;
}

void TimedSeriesTest::intervals()
{
    QFETCH(double, seconds);
    QFETCH(int, ms);
    QCOMPARE(series::intervalMs(seconds), ms);
}

QTEST_GUILESS_MAIN(TimedSeriesTest)
#include "test_timedseries.moc"
