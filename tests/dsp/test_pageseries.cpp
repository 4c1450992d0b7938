// What each line plot page shows for a frame, for both kits' parameters:
// axes checked against the physics of a tone at a known bin (its frequency,
// the range of a target with that beat, the speed of a mover with that
// shift), levels against the closed form of a whole-bin tone.
#include "dsp/adcdataprocessing.h"
#include "dsp/pageseries.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace {

constexpr double c = 300000000.0;

plotpage::Kit btKit()
{
    plotpage::Kit kit;
    kit.samplePeriod = 5e-5;
    kit.doppler = plotpage::DopplerAxis::Velocity;
    return kit;
}

// The USB kit on firmware with the shorter period; its Doppler page is over
// the shift in Hz.
plotpage::Kit usbKit()
{
    plotpage::Kit kit;
    kit.samplePeriod = 4.505e-5;
    kit.doppler = plotpage::DopplerAxis::Frequency;
    return kit;
}

plotpage::Kit kitNamed(const QString& name)
{
    return name == QLatin1String("usb") ? usbKit() : btKit();
}

plotpage::Sweep sweep(const QString& start, const QString& stop, const QString& ramp)
{
    plotpage::Sweep s;
    s.startGHz = start;
    s.stopGHz = stop;
    s.rampMs = ramp;
    return s;
}

// n samples of a sine that makes whole cycles in the frame and falls on bin
// k0 of the 7n-point transform (k0 a multiple of 7).
QVector<double> wholeBinTone(int n, int k0, double amplitude)
{
    QVector<double> w(n);
    const double cycles = k0 / 7.0;
    for (int i = 0; i < n; ++i)
        w[i] = amplitude * std::sin(2 * M_PI * cycles * i / n + 0.3);
    return w;
}

int peakIndex(const QVector<double>& y)
{
    int best = 1;
    for (int k = 1; k < y.size(); ++k) {
        if (y[k] > y[best])
            best = k;
    }
    return best;
}

bool closeRel(double a, double b, double tol)
{
    return std::abs(a - b) <= tol * std::max(std::abs(a), std::abs(b));
}

} // namespace

Q_DECLARE_METATYPE(plotpage::Sweep)

class PageSeriesTest : public QObject {
    Q_OBJECT
private slots:
    void labelsBeforeAnyFrame_data();
    void labelsBeforeAnyFrame();
    void rawTraceOverTime_data();
    void rawTraceOverTime();
    void toneLandsWherePhysicsSays_data();
    void toneLandsWherePhysicsSays();
    void settingsWithoutAbscissa_data();
    void settingsWithoutAbscissa();
    void frameWithoutSpectrum();

private:
    ADCdataProcessing processor;
};

void PageSeriesTest::labelsBeforeAnyFrame_data()
{
    QTest::addColumn<QString>("kit");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("xLabel");
    QTest::addColumn<QString>("yLabel");
    for (const char* kit : {"bt", "usb"}) {
        QTest::addRow("%s raw", kit) << kit << int(plotpage::RawPage) << "Time (s)"
                                     << "Amplitude (V)";
        QTest::addRow("%s spectrum", kit) << kit << int(plotpage::SpectrumPage) << "Frequency (Hz)"
                                          << "Power (dBm)";
        QTest::addRow("%s range", kit) << kit << int(plotpage::RangePage) << "Range (m)"
                                       << "Power (dBm)";
    }
    QTest::addRow("bt doppler") << "bt" << int(plotpage::DopplerPage) << "Velocity (m/s)"
                                << "Power (dBm)";
    QTest::addRow("usb doppler") << "usb" << int(plotpage::DopplerPage) << "Doppler Shift (Hz)"
                                 << "Power (dBm)";
}

void PageSeriesTest::labelsBeforeAnyFrame()
{
    QFETCH(QString, kit);
    QFETCH(int, page);
    QFETCH(QString, xLabel);
    QFETCH(QString, yLabel);
    const plotpage::Series s = plotpage::pageSeries(processor, page, {}, {}, kitNamed(kit));
    QCOMPARE(s.xLabel, xLabel);
    QCOMPARE(s.yLabel, yLabel);
    QVERIFY(s.x.isEmpty());
    QVERIFY(s.y.isEmpty());
    QVERIFY(s.error.isEmpty());
}

void PageSeriesTest::rawTraceOverTime_data()
{
    QTest::addColumn<QString>("kit");
    QTest::addColumn<double>("period");
    QTest::addRow("bt") << "bt" << 5e-5;
    QTest::addRow("usb") << "usb" << 4.505e-5;
}

void PageSeriesTest::rawTraceOverTime()
{
    QFETCH(QString, kit);
    QFETCH(double, period);
    // Values that are not numbers (from a loaded file) reach the raw page as they are.
    const QVector<double> w = {0.5, -1.25, std::numeric_limits<double>::quiet_NaN(), 2.0,
                               std::numeric_limits<double>::infinity()};
    const plotpage::Series s = plotpage::pageSeries(processor, plotpage::RawPage, w,
                                                    sweep("24", "24.2", "1"), kitNamed(kit));
    QVERIFY(s.error.isEmpty());
    QCOMPARE(s.x.size(), w.size());
    for (int i = 0; i < w.size(); ++i)
        QCOMPARE(s.x[i], i * period);
    QCOMPARE(s.y.size(), w.size());
    QCOMPARE(s.y[0], 0.5);
    QVERIFY(std::isnan(s.y[2]));
    QVERIFY(std::isinf(s.y[4]));
}

void PageSeriesTest::toneLandsWherePhysicsSays_data()
{
    QTest::addColumn<QString>("kit");
    QTest::addColumn<int>("page");
    QTest::addColumn<double>("expected"); // abscissa of the tone
    const int n = 200;
    const int k0 = 140;
    // The sweep: 24.0 to 24.2 GHz in 1 ms.
    const double bandwidth = 0.2e9;
    const double ramp = 1e-3;
    const double f0 = 24.0e9;
    for (const char* name : {"bt", "usb"}) {
        const plotpage::Kit kit = kitNamed(QString::fromLatin1(name));
        const double beat = k0 * kit.sampleRate() / (7.0 * n);
        // A target at range R returns after 2R/c, while the sweep has moved
        // on by (B/T) * 2R/c: that is its beat.
        const double range = beat * c * ramp / (2 * bandwidth);
        // A mover at speed v shifts a two-way echo by 2 v f0 / c.
        const double speed = beat * c / (2 * f0);
        QTest::addRow("%s spectrum", name) << name << int(plotpage::SpectrumPage) << beat;
        QTest::addRow("%s range", name) << name << int(plotpage::RangePage) << range;
        QTest::addRow("%s doppler", name)
            << name << int(plotpage::DopplerPage)
            << (kit.doppler == plotpage::DopplerAxis::Velocity ? speed : beat);
    }
}

void PageSeriesTest::toneLandsWherePhysicsSays()
{
    QFETCH(QString, kit);
    QFETCH(int, page);
    QFETCH(double, expected);
    const int n = 200;
    const int k0 = 140;
    const double amplitude = 1.5;
    const plotpage::Series s = plotpage::pageSeries(processor, page, wholeBinTone(n, k0, amplitude),
                                                    sweep("24.0", "24.2", "1"), kitNamed(kit));
    QVERIFY2(s.error.isEmpty(), qPrintable(s.error));
    QCOMPARE(s.x.size(), 7 * n / 2);
    QCOMPARE(s.y.size(), s.x.size());
    QCOMPARE(peakIndex(s.y), k0);
    QVERIFY2(closeRel(s.x[k0], expected, 1e-12),
             qPrintable(QString("%1 vs %2").arg(s.x[k0], 0, 'g', 17).arg(expected, 0, 'g', 17)));
    // Evenly spaced from 0.
    QCOMPARE(s.x[0], 0.0);
    QVERIFY(closeRel(s.x[7], 7 * expected / k0, 1e-12));
    // A whole-bin tone of amplitude A: |X| = A n / 2 over a transform of 7n
    // points, shown +3 dB.
    const double level = 20 * std::log10(amplitude / 14.0) + 3.0;
    QVERIFY2(std::abs(s.y[k0] - level) < 1e-3, qPrintable(QString::number(s.y[k0])));
    // The DC bin shows its neighbour's level.
    QCOMPARE(s.y[0], s.y[1]);
}

void PageSeriesTest::settingsWithoutAbscissa_data()
{
    QTest::addColumn<QString>("kit");
    QTest::addColumn<int>("page");
    QTest::addColumn<plotpage::Sweep>("settings");
    QTest::addColumn<QString>("error"); // empty: the page draws
    const QString noRange = QStringLiteral(
        "Range needs different start and stop frequencies and a ramp time above zero");
    const QString noSpeed = QStringLiteral("Velocity needs a start frequency above zero");
    for (const char* kit : {"bt", "usb"}) {
        QTest::addRow("%s zero ramp", kit)
            << kit << int(plotpage::RangePage) << sweep("24", "24.2", "0") << noRange;
        QTest::addRow("%s equal frequencies", kit)
            << kit << int(plotpage::RangePage) << sweep("24.1", "24.1", "1") << noRange;
        QTest::addRow("%s fields not numbers", kit)
            << kit << int(plotpage::RangePage) << sweep("x", "y", "z") << noRange;
        QTest::addRow("%s spectrum needs no sweep", kit)
            << kit << int(plotpage::SpectrumPage) << sweep("", "", "") << QString();
    }
    QTest::addRow("bt doppler without carrier")
        << "bt" << int(plotpage::DopplerPage) << sweep("0", "24.2", "1") << noSpeed;
    // Over the shift in Hz the carrier does not matter.
    QTest::addRow("usb doppler without carrier")
        << "usb" << int(plotpage::DopplerPage) << sweep("0", "24.2", "1") << QString();
}

void PageSeriesTest::settingsWithoutAbscissa()
{
    QFETCH(QString, kit);
    QFETCH(int, page);
    QFETCH(plotpage::Sweep, settings);
    QFETCH(QString, error);
    const plotpage::Series s =
        plotpage::pageSeries(processor, page, wholeBinTone(64, 14, 1.0), settings, kitNamed(kit));
    QCOMPARE(s.error, error);
    if (error.isEmpty()) {
        QCOMPARE(s.x.size(), 7 * 64 / 2);
        QCOMPARE(s.y.size(), s.x.size());
    } else {
        QVERIFY(s.x.isEmpty());
        QVERIFY(s.y.isEmpty());
        // The labels still say what the page would show.
        QVERIFY(!s.xLabel.isEmpty());
    }
}

void PageSeriesTest::frameWithoutSpectrum()
{
    QVector<double> w = wholeBinTone(32, 7, 1.0);
    w[5] = std::numeric_limits<double>::infinity();
    for (int page :
         {int(plotpage::SpectrumPage), int(plotpage::RangePage), int(plotpage::DopplerPage)}) {
        const plotpage::Series s =
            plotpage::pageSeries(processor, page, w, sweep("24", "24.2", "1"), usbKit());
        QCOMPARE(s.error, QStringLiteral("The samples hold values that are not finite numbers"));
        QVERIFY(s.x.isEmpty());
        QVERIFY(s.y.isEmpty());
    }
    // The raw page shows such a frame all the same.
    const plotpage::Series raw =
        plotpage::pageSeries(processor, plotpage::RawPage, w, sweep("24", "24.2", "1"), usbKit());
    QVERIFY(raw.error.isEmpty());
    QCOMPARE(raw.y.size(), 32);
}

QTEST_GUILESS_MAIN(PageSeriesTest)
#include "test_pageseries.moc"
