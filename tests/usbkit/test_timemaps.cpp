// The time-history maps' arithmetic: columns, rows and the value axis of the
// frequency map for each axis choice.
#include "usbkit/timemaps.h"

#include <QtTest>

#include <cmath>
#include <limits>

using timemaps::Axis;

// Each data slot feeds the test slot of the same name row by row through QFETCH; the others are
// single checks of timemaps' pure functions.
class TimeMapsTest : public QObject {
    Q_OBJECT
private slots:
    void columnsWrapAfter149();
    void freqRowsAreTheNonNegativeBins_data();
    void freqRowsAreTheNonNegativeBins();
    void lastRowHz_data();
    void lastRowHz();
    void lastRowSeconds_data();
    void lastRowSeconds();
    void valueAxis_data();
    void valueAxis();
    void unusableSettingsKeepNoBound_data();
    void unusableSettingsKeepNoBound();
    void noChoiceChangesNothing();
    void nonFiniteValuesBecomeTheFallback();
    void levelColumn_data();
    void levelColumn();
};

void TimeMapsTest::columnsWrapAfter149()
{
    // Capture k (1-based) goes into column (k - 1) mod 149.
    int column = 0;
    // Three full wraps plus five captures, so the step from 148 back to 0 is crossed more than
    // once.
    for (int capture = 1; capture <= 3 * 149 + 5; ++capture) {
        QCOMPARE(column, (capture - 1) % 149);
        column = timemaps::nextColumn(column);
    }
    // Both edges are checked directly: the last column returns to 0, and the one before it steps
    // up by one as usual.
    QCOMPARE(timemaps::nextColumn(148), 0);
    QCOMPARE(timemaps::nextColumn(147), 148);
}

void TimeMapsTest::freqRowsAreTheNonNegativeBins_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("rows");
    // A transform of 7n points has floor(7n / 2) bins from 0 Hz up.
    QTest::newRow("1024") << 1024 << 3584;
    // For example, 1023 samples: 7 × 1023 = 7161 points, floor(7161 / 2) = 3580 rows.
    QTest::newRow("odd 1023") << 1023 << 3580;
    QTest::newRow("512") << 512 << 1792;
    // A single sample gives a 7-point transform and floor(7 / 2) = 3 bins.
    QTest::newRow("one sample") << 1 << 3;
    QTest::newRow("largest frame") << 4096 << 14336;
    QTest::newRow("none") << 0 << 0;
    QTest::newRow("longest the map takes") << timemaps::longestFreqFrame << 16383;
    // One sample more adds 3.5 rows, rounded down, taking the count from 16383 to 16387, past the
    // map's row limit.
    QTest::newRow("one more") << timemaps::longestFreqFrame + 1 << 16387;
}

void TimeMapsTest::freqRowsAreTheNonNegativeBins()
{
    QFETCH(int, n);
    QFETCH(int, rows);
    QCOMPARE(timemaps::freqRows(n), rows);
    // A frame length fits the map exactly when its rows fit in maxRows, so the last two table rows
    // sit on either side of that boundary.
    QCOMPARE(rows <= timemaps::maxRows, n <= timemaps::longestFreqFrame);
}

void TimeMapsTest::lastRowHz_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<double>("sampleRate");
    QTest::addColumn<double>("hz");
    // Bin floor(3.5 n) - 1 of a 7n-point transform.
    QTest::newRow("1024 at 20 kHz") << 1024 << 20000.0 << 3583 * 20000.0 / 7168;
    QTest::newRow("1024 on firmware 1.1.0") << 1024 << 1 / 4.505e-5 << 3583 / (7168 * 4.505e-5);
    QTest::newRow("odd 1023") << 1023 << 20000.0 << 3579 * 20000.0 / 7161;
    // One sample gives bins 0, 1 and 2 of a 7-point transform, so the last row is bin 2.
    QTest::newRow("one sample") << 1 << 20000.0 << 2 * 20000.0 / 7;
    QTest::newRow("4096") << 4096 << 20000.0 << 14335 * 20000.0 / 28672;
    // No frame yet: the top of the band.
    QTest::newRow("no frame") << 0 << 20000.0 << 10000.0;
    // The same half-rate rule holds for a sample rate given as the reciprocal of its period.
    QTest::newRow("no frame, firmware 1.1.0") << 0 << 1 / 4.505e-5 << 0.5 / 4.505e-5;
}

void TimeMapsTest::lastRowHz()
{
    QFETCH(int, n);
    QFETCH(double, sampleRate);
    QFETCH(double, hz);
    const double got = timemaps::lastRowHz(n, sampleRate);
    // The tolerance is relative, 1e-12 of the expected value, so one bound serves results of any
    // size.
    QVERIFY2(std::fabs(got - hz) <= 1e-12 * hz, qPrintable(QString::number(got, 'g', 17)));
}

void TimeMapsTest::lastRowSeconds_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<double>("period");
    QTest::addColumn<double>("seconds");
    // Sample n - 1, n - 1 periods after the first.
    QTest::newRow("1024 at 50 us") << 1024 << 50e-6 << 0.05115;
    QTest::newRow("512 at 50 us") << 512 << 50e-6 << 0.02555;
    QTest::newRow("1024 at 45.05 us") << 1024 << 45.05e-6 << 0.04608615;
    // Here n - 1 periods would be zero, yet a single sample is expected to span one full period.
    QTest::newRow("one sample spans its period") << 1 << 50e-6 << 50e-6;
}

void TimeMapsTest::lastRowSeconds()
{
    QFETCH(int, n);
    QFETCH(double, period);
    QFETCH(double, seconds);
    const double got = timemaps::lastRowSeconds(n, period);
    QVERIFY2(std::fabs(got - seconds) <= 1e-12 * seconds,
             qPrintable(QString::number(got, 'g', 17)));
}

void TimeMapsTest::valueAxis_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("stop");
    QTest::addColumn<QString>("ramp");
    QTest::addColumn<double>("lastRow"); // Hz
    QTest::addColumn<double>("upper");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("title");

    // The choice travels through the table as an int and is cast back to Axis before the call.
    const int freq = int(Axis::Frequency);
    const int range = int(Axis::Range);
    const int velocity = int(Axis::Velocity);
    // The last row's frequency whatever the sweep, also before it is known.
    QTest::newRow("frequency") << freq << "24"
                               << "24.2"
                               << "1" << 10000.0 << 10000.0 << "Frequency (Hz)"
                               << "Frequency Vs Time";
    // The frequency axis takes its bound from the last row alone, so empty sweep fields still give
    // a usable axis with that bound.
    QTest::newRow("frequency, empty fields") << freq << ""
                                             << ""
                                             << "" << 11098.8 << 11098.8 << "Frequency (Hz)"
                                             << "Frequency Vs Time";
    // The range of a 10 kHz beat: slope 0.2 GHz / 1 ms, R = f c / (2 slope).
    QTest::newRow("range") << range << "24"
                           << "24.2"
                           << "1" << 10000.0 << 7.5 << "Range (m)"
                           << "Range Vs Time";
    // 125 MHz in 2 ms: the sweep the scripted kit of the page tests reports.
    QTest::newRow("range, 24.125 to 24.25 in 2 ms") << range << "24.125"
                                                    << "24.25"
                                                    << "2" << 10000.0 << 24.0 << "Range (m)"
                                                    << "Range Vs Time";
    // As in the row above, 125 MHz over 2 ms is a slope of 6.25e10 Hz/s, giving 10000 × 3e8 / (2 ×
    // 6.25e10) = 24 m. Here a falling sweep gives the same 7.5 m as a rising one, so the slope is
    // taken by size.
    QTest::newRow("range, falling sweep") << range << "24.2"
                                          << "24"
                                          << "1" << 10000.0 << 7.5 << "Range (m)"
                                          << "Range Vs Time";
    // Blanks around the numbers are accepted and give the same 7.5 m as the plain row.
    QTest::newRow("range, blanks around") << range << " 24 "
                                          << "24.2 "
                                          << " 1" << 10000.0 << 7.5 << "Range (m)"
                                          << "Range Vs Time";
    // The speed of a mover whose echo is shifted by 10 kHz at 24 GHz:
    // 2 v f0 / c = 10 kHz.
    QTest::newRow("velocity") << velocity << "24"
                              << "24.2"
                              << "1" << 10000.0 << 62.5 << "Velocity (m/s)"
                              << "Velocity Vs Time";
    // From 2 v f0 / c = f: 10000 × 3e8 / (2 × 10e9) = 150 m/s. Stop and ramp are empty, yet the
    // axis is still usable with known sweep.
    QTest::newRow("velocity, 10 GHz") << velocity << "10"
                                      << ""
                                      << "" << 10000.0 << 150.0 << "Velocity (m/s)"
                                      << "Velocity Vs Time";
    // 2000 × 3e8 / (2 × 24e9) = 12.5 m/s, so the bound scales with the last row's frequency.
    QTest::newRow("velocity, 2 kHz at 24 GHz") << velocity << "24"
                                               << ""
                                               << "" << 2000.0 << 12.5 << "Velocity (m/s)"
                                               << "Velocity Vs Time";
}

void TimeMapsTest::valueAxis()
{
    QFETCH(int, choice);
    QFETCH(QString, start);
    QFETCH(QString, stop);
    QFETCH(QString, ramp);
    QFETCH(double, lastRow);
    QFETCH(double, upper);
    QFETCH(QString, label);
    QFETCH(QString, title);

    // Every row must give an axis that changes, is usable, has a known sweep and no problem text,
    // with the upper bound within a relative 1e-12.
    const timemaps::ValueAxis a = timemaps::valueAxis(Axis(choice), start, stop, ramp, lastRow);
    QVERIFY(a.changesAxis);
    QVERIFY(a.sweepKnown);
    QVERIFY(a.usable);
    QVERIFY(a.problem.isEmpty());
    QVERIFY2(std::fabs(a.upper - upper) <= 1e-12 * upper,
             qPrintable(QString::number(a.upper, 'g', 17)));
    QCOMPARE(a.label, label);
    QCOMPARE(a.title, title);
}

void TimeMapsTest::unusableSettingsKeepNoBound_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("stop");
    QTest::addColumn<QString>("ramp");
    QTest::addColumn<QString>("problem"); // empty: waiting for the kit's sweep
    QTest::addColumn<QString>("label");

    // The problem texts, and the labels naming the axis with the reason, are built once and shared
    // by the rows.
    const QString noRange = QStringLiteral(
        "Range axis needs different start and stop frequencies and a ramp time above zero");
    const QString noVelocity = QStringLiteral("Velocity axis needs a start frequency above zero");
    const QString rangeNotHere = QStringLiteral("Range (m), not available for this sweep");
    const QString rangeWaits = QStringLiteral("Range (m), waiting for the kit's sweep");
    const QString velocityNotHere = QStringLiteral("Velocity (m/s), not available for this sweep");
    const QString velocityWaits = QStringLiteral("Velocity (m/s), waiting for the kit's sweep");
    const int range = int(Axis::Range);
    const int velocity = int(Axis::Velocity);
    QTest::newRow("range, equal frequencies") << range << "24"
                                              << "24"
                                              << "1" << noRange << rangeNotHere;
    // A zero ramp time fails the same check as equal frequencies, with the same problem text.
    QTest::newRow("range, zero ramp") << range << "24"
                                      << "24.2"
                                      << "0" << noRange << rangeNotHere;
    // The range plot refuses it too: both take one slope rule.
    QTest::newRow("range, negative ramp") << range << "24"
                                          << "24.2"
                                          << "-1" << noRange << rangeNotHere;
    QTest::newRow("range, falling sweep, negative ramp") << range << "24.2"
                                                         << "24"
                                                         << "-1" << noRange << rangeNotHere;
    // A ramp that is text and not a number counts as a filled but unusable field, not as one still
    // waiting.
    QTest::newRow("range, text") << range << "24"
                                 << "24.2"
                                 << "fast" << noRange << rangeNotHere;
    // Before the first settings refresh the fields are empty.
    QTest::newRow("range, empty fields") << range << ""
                                         << ""
                                         << ""
                                         << "" << rangeWaits;
    // A ramp of only a blank counts as empty, so the axis waits for the kit with no problem text
    // instead of reporting one.
    QTest::newRow("range, no ramp time yet") << range << "24"
                                             << "24.2"
                                             << " "
                                             << "" << rangeWaits;
    QTest::newRow("velocity, zero start") << velocity << "0"
                                          << "24.2"
                                          << "1" << noVelocity << velocityNotHere;
    QTest::newRow("velocity, negative start") << velocity << "-24"
                                              << "24.2"
                                              << "1" << noVelocity << velocityNotHere;
    // An empty start waits even though stop and ramp are filled, since velocity needs only the
    // start.
    QTest::newRow("velocity, empty start") << velocity << ""
                                           << "24.2"
                                           << "1"
                                           << "" << velocityWaits;
}

void TimeMapsTest::unusableSettingsKeepNoBound()
{
    QFETCH(int, choice);
    QFETCH(QString, start);
    QFETCH(QString, stop);
    QFETCH(QString, ramp);
    QFETCH(QString, problem);
    QFETCH(QString, label);

    // The last row is fixed at 10000 Hz, and the bound itself is not checked, only that it is
    // marked unusable.
    const timemaps::ValueAxis a = timemaps::valueAxis(Axis(choice), start, stop, ramp, 10000.0);
    // The labels still follow the choice and say why there are no numbers;
    // only the bound is not to be used.
    QVERIFY(a.changesAxis);
    QVERIFY(!a.usable);
    // sweepKnown must be true exactly when a problem text is given, so an empty problem marks a
    // sweep not yet read.
    QCOMPARE(a.sweepKnown, !problem.isEmpty());
    QCOMPARE(a.problem, problem);
    QCOMPARE(a.label, label);
    QCOMPARE(a.title,
             choice == int(Axis::Range) ? QString("Range Vs Time") : QString("Velocity Vs Time"));
}

void TimeMapsTest::noChoiceChangesNothing()
{
    // Valid sweep fields do not matter when no axis is chosen: nothing changes and both texts stay
    // empty.
    const timemaps::ValueAxis a = timemaps::valueAxis(Axis::None, "24", "24.2", "1", 10000.0);
    QVERIFY(!a.changesAxis);
    QVERIFY(a.label.isEmpty());
    QVERIFY(a.title.isEmpty());
}

void TimeMapsTest::nonFiniteValuesBecomeTheFallback()
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QVector<double> values{-inf, 0.5, nan, -1.25, inf};
    // Each of -inf, NaN and +inf becomes the fallback 0, while finite values keep their place and
    // value.
    QCOMPARE(timemaps::finiteColumn(values, 0.0), (QVector<double>{0, 0.5, 0, -1.25, 0}));
}

void TimeMapsTest::levelColumn_data()
{
    QTest::addColumn<QVector<double>>("levels");
    QTest::addColumn<QVector<double>>("column"); // empty: the frame is left out
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Colours span -120 .. 0 dB in every row.
    QTest::newRow("finite levels stay")
        << QVector<double>{-80.5, -20, -95.25} << QVector<double>{-80.5, -20, -95.25};
    // -inf takes the bottom of the colour range, -120, when every finite level lies above it.
    QTest::newRow("no power: the weakest colour")
        << QVector<double>{-inf, -80.5, -20} << QVector<double>{-120, -80.5, -20};
    // A finite level below the colour range, -150, pulls -inf down to it instead of to -120.
    QTest::newRow("no power below the colour range")
        << QVector<double>{-inf, -150, -20} << QVector<double>{-150, -150, -20};
    // +inf takes the top of the colour range, 0, when no finite level exceeds it.
    QTest::newRow("too strong: the strongest colour")
        << QVector<double>{inf, -80.5, -20} << QVector<double>{0, -80.5, -20};
    // A finite level above the range, 12.5, lifts +inf to it instead of to 0.
    QTest::newRow("too strong above the colour range")
        << QVector<double>{inf, 12.5, -20} << QVector<double>{12.5, 12.5, -20};
    // NaN is treated like -inf when finite levels are present, taking the weakest colour.
    QTest::newRow("no reading among readings")
        << QVector<double>{nan, -80.5, -20} << QVector<double>{-120, -80.5, -20};
    // With only -inf, every entry takes the bottom of the range, -120, and the frame is kept.
    QTest::newRow("silence") << QVector<double>{-inf, -inf, -inf}
                             << QVector<double>{-120, -120, -120};
    // Without any finite level the frame is kept only when every value is -inf; a NaN or +inf here
    // leaves the column empty.
    QTest::newRow("no finite level") << QVector<double>{nan, inf, nan} << QVector<double>{};
    QTest::newRow("not a number only") << QVector<double>{nan, nan} << QVector<double>{};
    QTest::newRow("infinities only") << QVector<double>{inf, -inf} << QVector<double>{};
}

void TimeMapsTest::levelColumn()
{
    QFETCH(QVector<double>, levels);
    QFETCH(QVector<double>, column);
    // -120 and 0 are the colour range that every expected column above assumes.
    QCOMPARE(timemaps::levelColumn(levels, -120, 0), column);
}

// No application object is created, since only arithmetic is under test.
QTEST_APPLESS_MAIN(TimeMapsTest)
#include "test_timemaps.moc"
