// The USB kit page's time-history maps: how they are built, one column per
// capture with the wrap-around after 149, the restart on a new sample count,
// the frequency map's levels against a direct DFT, and its value axis for
// each axis choice, also as the settings refresh sets it.
#include "logcapture.h"
#include "usbtabfixture.h"

#include <QRadioButton>
#include <QTabWidget>
#include <QtTest>
#include <qcustomplot.h>

#include <cmath>
#include <complex>
#include <limits>

using namespace usbtabtest;

namespace {

enum Page { RawTimePage = 4, FreqTimePage = 5 };

QCustomPlot* rawPlot(const Kit& kit)
{
    return kit.child<QCustomPlot>("rawTime_wdgt");
}

QCustomPlot* freqPlot(const Kit& kit)
{
    return kit.child<QCustomPlot>("FrequencyVsTimePlot_wdgt");
}

void showPage(const Kit& kit, int page)
{
    kit.child<QTabWidget>("plot_tab")->setCurrentIndex(page);
}

// A capture as the capture engine hands it over: the new frame, the one
// before it kept for clutter cancellation, then plot().
void capture(const Kit& kit, const QVector<double>& frame)
{
    kit.tab->previousSamples = kit.tab->samples;
    kit.tab->samples = frame;
    QMetaObject::invokeMethod(kit.tab, "plot");
}

// Frame number k of a run: every value tells the frame and the row apart.
QVector<double> numberedFrame(int k, int n)
{
    QVector<double> f(n);
    for (int i = 0; i < n; ++i)
        f[i] = k + i / 1000.0;
    return f;
}

QVector<double> column(const QCPColorMap* map, int key)
{
    QVector<double> c(map->data()->valueSize());
    for (int v = 0; v < c.size(); ++v)
        c[v] = map->data()->cell(key, v);
    return c;
}

QString titleOf(QCustomPlot* plot)
{
    auto* title = qobject_cast<QCPTextElement*>(plot->plotLayout()->element(0, 0));
    return title ? title->text() : QStringLiteral("<no title>");
}

// Levels in dB of the non-negative bins of the 7N-point transform, mean
// removed and normalised by the transform length, by a direct DFT.
QVector<double> directBeatLevels(const QVector<double>& w)
{
    const int n = w.size();
    const int L = 7 * n;
    double mean = 0;
    for (double v : w)
        mean += v;
    mean /= n;
    QVector<double> levels(L / 2);
    for (int k = 0; k < L / 2; ++k) {
        std::complex<double> sum = 0;
        for (int i = 0; i < n; ++i)
            sum += (w[i] - mean) * std::polar(1.0, -2 * M_PI * double(k) * i / L);
        levels[k] = 20 * std::log10(std::abs(sum) / L);
    }
    return levels;
}

} // namespace

class UsbTabMapsTest : public QObject {
    Q_OBJECT
private slots:
    void mapsStartBlank();

    void rawMapFirstCaptureSizesIt_data();
    void rawMapFirstCaptureSizesIt();
    void rawMapWrapsAfter149Captures();
    void rawMapRestartsOnNewSampleCount();
    void rawMapColoursSpanEveryCell();
    void laterCapturesKeepTheUserZoom();
    void mapsTakeOnlyCapturesOnTheirPage();
    void mapsTakeTheWorkingVector();

    void freqMapLevelsMatchDirectDft();
    void freqMapOddSampleCount();
    void freqMapWrapsAndRestarts();
    void silentBinsKeepTheColourRangeUsable();
    void largestKitFrameFitsBothMaps();
    void framesTheMapsCannotTakeLeaveThemAlone_data();
    void framesTheMapsCannotTakeLeaveThemAlone();

    void axisChoice_data();
    void axisChoice();
    void unusableSettingsKeepTheRows();
    void refreshFitsTheAxisOnlyWhenItChanges();
};

void UsbTabMapsTest::mapsStartBlank()
{
    Kit kit;
    struct Expected {
        QCustomPlot* plot;
        QCPColorMap* map;
        QCPColorScale* scale;
        double valueUpper;
        QString title, xLabel, yLabel, scaleLabel;
    };
    const QList<Expected> maps = {
        {rawPlot(kit), kit.tab->rawTimeMap, kit.tab->rawTimeScale, 100.0, "Raw Vs Time",
         "Long Time (Capture Number)", "Short Time (s)", "Amplitude"},
        {freqPlot(kit), kit.tab->freqTimeMap, kit.tab->freqTimeScale, 10000.0, "Range Vs Time",
         "Capture Number", "Frequency (Hz)", "Power (dBm)"},
    };
    for (const Expected& e : maps) {
        QVERIFY(e.map && e.scale);
        QCOMPARE(e.plot->plottableCount(), 1);
        QCOMPARE(e.plot->plottable(0), static_cast<QCPAbstractPlottable*>(e.map));
        QCOMPARE(e.map->data()->keySize(), 50);
        QCOMPARE(e.map->data()->valueSize(), 50);
        QCOMPARE(e.map->data()->keyRange(), QCPRange(0, 149));
        QCOMPARE(e.map->data()->valueRange(), QCPRange(0, e.valueUpper));
        for (int k = 0; k < 50; ++k)
            QCOMPARE(column(e.map, k), QVector<double>(50, 0.0));
        QVERIFY(e.map->gradient() == QCPColorGradient(QCPColorGradient::gpJet));
        QCOMPARE(e.map->colorScale(), e.scale);
        QCOMPARE(e.plot->plotLayout()->element(1, 1), static_cast<QCPLayoutElement*>(e.scale));
        QCOMPARE(e.scale->label(), e.scaleLabel);
        QCOMPARE(titleOf(e.plot), e.title);
        QCOMPARE(e.plot->xAxis->label(), e.xLabel);
        QCOMPARE(e.plot->yAxis->label(), e.yLabel);
        QVERIFY(e.plot->interactions().testFlag(QCP::iRangeDrag));
        QVERIFY(e.plot->interactions().testFlag(QCP::iRangeZoom));
    }
    QCOMPARE(kit.tab->freqTimeTitle->text(), QString("Range Vs Time"));
    // Until the first rescale the power map spans the spectrum plots' levels.
    QCOMPARE(kit.tab->freqTimeMap->dataRange(), QCPRange(-120, 0));
    QVERIFY(kit.tab->rescaleRawTimePending);
    QVERIFY(kit.tab->rescaleFreqTimePending);
    QCOMPARE(kit.tab->rawTimeRows, 0.0);
    QCOMPARE(kit.tab->freqTimeRows, 0.0);
    QVERIFY(kit.child<QRadioButton>("setRangeAxis_rdbn")->isChecked());
}

void UsbTabMapsTest::rawMapFirstCaptureSizesIt_data()
{
    QTest::addColumn<QString>("firmware");
    QTest::newRow("standard kit") << "1.0";
    // Its samples are 45.05 us apart, but the map's rows count 50 us each.
    QTest::newRow("1.1.0 kit") << "1.1.0";
}

void UsbTabMapsTest::rawMapFirstCaptureSizesIt()
{
    QFETCH(QString, firmware);
    Kit kit(firmware);
    showPage(kit, RawTimePage);
    const QVector<double> frame = numberedFrame(1, 1024);
    const double sizeBefore = rawPlot(kit)->yAxis->range().size();

    LogCapture log;
    capture(kit, frame);
    QCOMPARE(log.taken(), QStringList({"range size: " + QString::number(sizeBefore),
                                       "startingOver", "0"}));

    const QCPColorMapData* cells = kit.tab->rawTimeMap->data();
    QCOMPARE(cells->keySize(), 149);
    QCOMPARE(cells->valueSize(), 1024);
    QCOMPARE(cells->keyRange(), QCPRange(0, 149));
    // 1024 rows at 50 us.
    QCOMPARE(cells->valueRange(), QCPRange(0, 0.0512));
    QCOMPARE(column(kit.tab->rawTimeMap, 0), frame);
    for (int k = 1; k < 149; ++k)
        QCOMPARE(column(kit.tab->rawTimeMap, k), QVector<double>(1024, 0.0));
    QCOMPARE(int(kit.tab->rawTimeColumn), 1);
    QCOMPARE(kit.tab->rawTimeRows, 1024.0);

    // The first capture fits the axes to the map.
    QVERIFY(!kit.tab->rescaleRawTimePending);
    const QCPRange y = rawPlot(kit)->yAxis->range();
    QVERIFY(y.lower <= 0 && y.upper >= 0.0512 && y.upper < 0.052);
    const QCPRange x = rawPlot(kit)->xAxis->range();
    QVERIFY(x.lower <= 0 && x.upper >= 149 && x.upper < 150);
}

void UsbTabMapsTest::rawMapWrapsAfter149Captures()
{
    Kit kit;
    showPage(kit, RawTimePage);
    const int n = 16;
    LogCapture log;
    for (int k = 1; k <= 149; ++k)
        capture(kit, numberedFrame(k, n));
    QCOMPARE(int(kit.tab->rawTimeColumn), 0);
    // Captures 1 .. 149 fill columns 0 .. 148.
    for (int k = 1; k <= 149; ++k)
        QCOMPARE(column(kit.tab->rawTimeMap, k - 1), numberedFrame(k, n));

    capture(kit, numberedFrame(150, n));
    QCOMPARE(column(kit.tab->rawTimeMap, 0), numberedFrame(150, n));
    QCOMPARE(column(kit.tab->rawTimeMap, 1), numberedFrame(2, n));
    QCOMPARE(column(kit.tab->rawTimeMap, 148), numberedFrame(149, n));
    QCOMPARE(int(kit.tab->rawTimeColumn), 1);

    // Only the first capture started the map over; each logged its column.
    const QStringList lines = log.taken();
    QCOMPARE(lines.count("startingOver"), 1);
    QCOMPARE(lines.last(), QString("0"));
    QVERIFY(lines.contains("148"));
}

void UsbTabMapsTest::rawMapRestartsOnNewSampleCount()
{
    Kit kit;
    showPage(kit, RawTimePage);
    LogCapture log;
    for (int k = 1; k <= 3; ++k)
        capture(kit, numberedFrame(k, 1024));
    log.taken();

    capture(kit, numberedFrame(4, 512));
    const QStringList lines = log.taken();
    QCOMPARE(lines.mid(1), QStringList({"startingOver", "0"}));

    const QCPColorMapData* cells = kit.tab->rawTimeMap->data();
    QCOMPARE(cells->keySize(), 149);
    QCOMPARE(cells->valueSize(), 512);
    QCOMPARE(cells->valueRange(), QCPRange(0, 0.0256));
    QCOMPARE(column(kit.tab->rawTimeMap, 0), numberedFrame(4, 512));
    // The earlier captures are gone.
    for (int k = 1; k < 149; ++k)
        QCOMPARE(column(kit.tab->rawTimeMap, k), QVector<double>(512, 0.0));
    QCOMPARE(int(kit.tab->rawTimeColumn), 1);
    QCOMPARE(kit.tab->rawTimeRows, 512.0);
}

void UsbTabMapsTest::rawMapColoursSpanEveryCell()
{
    Kit kit;
    showPage(kit, RawTimePage);
    QVector<double> frame(64);
    for (int i = 0; i < frame.size(); ++i)
        frame[i] = 0.5 + i / 63.0;  // 0.5 .. 1.5 V
    capture(kit, frame);
    // The columns not yet written hold 0 V and count too.
    QCOMPARE(kit.tab->rawTimeMap->dataRange(), QCPRange(0, 1.5));

    for (double& v : frame)
        v -= 3.0;  // -2.5 .. -1.5 V
    capture(kit, frame);
    QCOMPARE(kit.tab->rawTimeMap->dataRange(), QCPRange(-2.5, 1.5));
    QCOMPARE(kit.tab->rawTimeScale->dataRange(), QCPRange(-2.5, 1.5));
}

void UsbTabMapsTest::laterCapturesKeepTheUserZoom()
{
    Kit kit;
    for (int page : {int(RawTimePage), int(FreqTimePage)}) {
        showPage(kit, page);
        QCustomPlot* plot = page == RawTimePage ? rawPlot(kit) : freqPlot(kit);
        capture(kit, numberedFrame(1, 256));
        plot->xAxis->setRange(10, 20);
        plot->yAxis->setRange(0.001, 0.002);
        capture(kit, numberedFrame(2, 256));
        capture(kit, numberedFrame(3, 256));
        QCOMPARE(plot->xAxis->range(), QCPRange(10, 20));
        QCOMPARE(plot->yAxis->range(), QCPRange(0.001, 0.002));
    }
}

void UsbTabMapsTest::mapsTakeOnlyCapturesOnTheirPage()
{
    Kit kit;
    capture(kit, numberedFrame(1, 128));
    capture(kit, numberedFrame(2, 128));
    QCOMPARE(kit.tab->rawTimeRows, 0.0);
    QCOMPARE(kit.tab->freqTimeRows, 0.0);

    // Turning to a map's page plots the capture on show into it.
    showPage(kit, RawTimePage);
    QCOMPARE(column(kit.tab->rawTimeMap, 0), numberedFrame(2, 128));
    QCOMPARE(int(kit.tab->rawTimeColumn), 1);
    QCOMPARE(kit.tab->freqTimeRows, 0.0);
    showPage(kit, FreqTimePage);
    QCOMPARE(int(kit.tab->freqTimeColumn), 1);
    // Back again: the same capture once more, as a new column.
    showPage(kit, RawTimePage);
    QCOMPARE(column(kit.tab->rawTimeMap, 1), numberedFrame(2, 128));
    QCOMPARE(int(kit.tab->rawTimeColumn), 2);
}

void UsbTabMapsTest::mapsTakeTheWorkingVector()
{
    Kit kit;
    showPage(kit, RawTimePage);
    kit.tab->twoPulseCancellation = true;
    const QVector<double> first = numberedFrame(1, 32);
    QVector<double> second = first;
    second[5] += 0.75;  // a target that moved
    capture(kit, first);
    // No capture before the first: shown as it is.
    QCOMPARE(column(kit.tab->rawTimeMap, 0), first);
    capture(kit, second);
    QVector<double> moved(32, 0.0);
    moved[5] = second[5] - first[5];
    QCOMPARE(column(kit.tab->rawTimeMap, 1), moved);
}

void UsbTabMapsTest::freqMapLevelsMatchDirectDft()
{
    Kit kit;
    showPage(kit, FreqTimePage);
    // A tone between bins over a small offset and a slow drift, 64 samples.
    const int n = 64;
    QVector<double> frame(n);
    for (int i = 0; i < n; ++i)
        frame[i] = 0.2 + 0.8 * std::sin(2 * M_PI * 3125.0 * i * 5e-5) + 0.002 * i;

    LogCapture log;
    capture(kit, frame);
    // No sweep settings known yet: the rows stay in Hz.
    QCOMPARE(log.taken(), QStringList({"startingOver",
                                       "Range axis needs different start and stop frequencies "
                                       "and a ramp time above zero",
                                       "tmpArraySize: 224", "bufferArraySize: 224"}));
    QCOMPARE(kit.tab->freqTimeMap->data()->valueRange(), QCPRange(0, 10000));
    QCOMPARE(freqPlot(kit)->yAxis->label(), QString("Frequency (Hz)"));

    const QCPColorMapData* cells = kit.tab->freqTimeMap->data();
    QCOMPARE(cells->keySize(), 149);
    QCOMPARE(cells->valueSize(), 224);
    const QVector<double> reference = directBeatLevels(frame);
    const QVector<double> levels = column(kit.tab->freqTimeMap, 0);
    double peak = -1e9;
    for (double v : reference)
        peak = std::max(peak, v);
    for (int k = 1; k < levels.size(); ++k) {
        // The transform runs in single precision: compare bins within 80 dB of the peak.
        if (reference[k] < peak - 80)
            continue;
        QVERIFY2(std::fabs(levels[k] - reference[k]) < 1e-3,
                 qPrintable(QStringLiteral("bin %1: %2 dB, direct DFT %3 dB")
                                .arg(k).arg(levels[k]).arg(reference[k])));
    }
    // The tone sits at bin 3125 Hz * 7N / 20 kHz = 70.
    QCOMPARE(int(std::max_element(levels.begin(), levels.end()) - levels.begin()), 70);
    QCOMPARE(column(kit.tab->freqTimeMap, 1), QVector<double>(224, 0.0));
    QCOMPARE(int(kit.tab->freqTimeColumn), 1);
    // The colours keep their range; they follow the data only on a rescale.
    QCOMPARE(kit.tab->freqTimeMap->dataRange(), QCPRange(-120, 0));
}

void UsbTabMapsTest::freqMapOddSampleCount()
{
    Kit kit;
    kit.refresh();
    showPage(kit, FreqTimePage);
    QVector<double> frame(1023);
    for (int i = 0; i < frame.size(); ++i)
        frame[i] = std::sin(0.3 * i) + 0.1 * std::cos(1.7 * i);
    LogCapture log;
    capture(kit, frame);
    QCOMPARE(log.taken(), QStringList({"startingOver", "tmpArraySize: 3580",
                                       "bufferArraySize: 3580"}));
    QCOMPARE(kit.tab->freqTimeMap->data()->valueSize(), 3580);
    QCOMPARE(kit.tab->freqTimeRows, 1023.0);
    // Every row of the column got a level.
    const QVector<double> levels = column(kit.tab->freqTimeMap, 0);
    for (double v : levels)
        QVERIFY(std::isfinite(v) && v < 0);
}

void UsbTabMapsTest::freqMapWrapsAndRestarts()
{
    Kit kit;
    showPage(kit, FreqTimePage);
    const auto tone = [](double hz, int n) {
        QVector<double> f(n);
        for (int i = 0; i < n; ++i)
            f[i] = std::sin(2 * M_PI * hz * i * 5e-5);
        return f;
    };
    // One tone in the first capture, another in every later one.
    capture(kit, tone(1000, 32));
    for (int k = 2; k <= 150; ++k)
        capture(kit, tone(5000, 32));
    QCOMPARE(int(kit.tab->freqTimeColumn), 1);
    // Column 0 now holds capture 150, no longer the first one.
    QCOMPARE(column(kit.tab->freqTimeMap, 0), column(kit.tab->freqTimeMap, 148));
    const QVector<double> c0 = column(kit.tab->freqTimeMap, 0);
    QCOMPARE(int(std::max_element(c0.begin(), c0.end()) - c0.begin()), 56);  // 5000 * 224 / 20000

    LogCapture log;
    capture(kit, tone(1000, 16));
    QCOMPARE(log.taken().first(), QString("startingOver"));
    QCOMPARE(kit.tab->freqTimeMap->data()->valueSize(), 56);
    QCOMPARE(column(kit.tab->freqTimeMap, 1), QVector<double>(56, 0.0));
    QCOMPARE(int(kit.tab->freqTimeColumn), 1);
}

void UsbTabMapsTest::silentBinsKeepTheColourRangeUsable()
{
    Kit kit;
    showPage(kit, FreqTimePage);
    kit.tab->twoPulseCancellation = true;
    const QVector<double> frame = numberedFrame(1, 64);
    capture(kit, frame);
    // The same frame again cancels to nothing: no bin has any power.
    capture(kit, frame);
    const QVector<double> silent = column(kit.tab->freqTimeMap, 1);
    QCOMPARE(silent, QVector<double>(224, -120.0));

    // A rescale over all the cells still finds a usable colour range.
    kit.tab->freqTimeScale->rescaleDataRange(true);
    const QCPRange colours = kit.tab->freqTimeMap->dataRange();
    QVERIFY(std::isfinite(colours.lower) && std::isfinite(colours.upper));
    QVERIFY(colours.lower <= -120 && colours.upper >= 0);
}

void UsbTabMapsTest::largestKitFrameFitsBothMaps()
{
    Kit kit;
    QVector<double> frame(4096);
    for (int i = 0; i < frame.size(); ++i)
        frame[i] = std::sin(0.01 * i * i);
    showPage(kit, RawTimePage);
    capture(kit, frame);
    QCOMPARE(kit.tab->rawTimeMap->data()->valueSize(), 4096);
    QCOMPARE(column(kit.tab->rawTimeMap, 0), frame);
    showPage(kit, FreqTimePage);  // plots the frame again, into this map
    QCOMPARE(kit.tab->freqTimeMap->data()->valueSize(), 14336);
    QCOMPARE(kit.tab->freqTimeMap->data()->keySize(), 149);
    QCOMPARE(int(kit.tab->freqTimeColumn), 1);
}

void UsbTabMapsTest::framesTheMapsCannotTakeLeaveThemAlone_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QVector<double>>("frame");
    QTest::addColumn<QString>("diagnostic");

    QVector<double> notNumbers = numberedFrame(2, 64);
    notNumbers[10] = std::numeric_limits<double>::quiet_NaN();
    // Their sum is finite, but in single precision they are infinities, and
    // the transform gives no level that is a number.
    QVector<double> beyondFloat(64);
    for (int i = 0; i < beyondFloat.size(); ++i)
        beyondFloat[i] = i % 2 ? -1e300 : 1e300;
    // 16384 rows of 149 columns: about 19.5 MB per map.
    QTest::newRow("raw map, frame too long")
        << int(RawTimePage) << QVector<double>(16385, 0.25)
        << "Raw map: a frame of 16385 samples is too long for it (at most 16384)";
    QTest::newRow("frequency map, frame too long")
        << int(FreqTimePage) << QVector<double>(4682, 0.25)
        << "Frequency map: a frame of 4682 samples is too long for it (at most 4681)";
    QTest::newRow("frequency map, not a number")
        << int(FreqTimePage) << notNumbers
        << "Frequency map: The samples hold values that are not finite numbers";
    QTest::newRow("frequency map, beyond single precision")
        << int(FreqTimePage) << beyondFloat
        << "Frequency map: The spectrum has no finite level (samples beyond single precision)";
}

void UsbTabMapsTest::framesTheMapsCannotTakeLeaveThemAlone()
{
    QFETCH(int, page);
    QFETCH(QVector<double>, frame);
    QFETCH(QString, diagnostic);
    Kit kit;
    showPage(kit, page);
    QCPColorMap* map = page == RawTimePage ? kit.tab->rawTimeMap : kit.tab->freqTimeMap;
    capture(kit, numberedFrame(1, 32));
    const QVector<double> first = column(map, 0);
    const int rows = map->data()->valueSize();

    LogCapture log;
    capture(kit, frame);
    QCOMPARE(log.taken(), QStringList{diagnostic});
    QCOMPARE(map->data()->valueSize(), rows);
    QCOMPARE(column(map, 0), first);
    QCOMPARE(column(map, 1), QVector<double>(rows, 0.0));
    QCOMPARE(page == RawTimePage ? kit.tab->rawTimeRows : kit.tab->freqTimeRows, 32.0);
    QCOMPARE(int(page == RawTimePage ? kit.tab->rawTimeColumn : kit.tab->freqTimeColumn), 1);
}

void UsbTabMapsTest::axisChoice_data()
{
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("stop");
    QTest::addColumn<QString>("ramp");
    QTest::addColumn<double>("upper");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("title");

    QTest::newRow("velocity at 24 GHz") << "1.0" << "setVelocityAxis_rdbn" << "24" << "24.2" << "1"
                                        << 125.0 << "Velocity (m/s)" << "Velocity Vs Time";
    QTest::newRow("range, 24 to 24.2 GHz in 1 ms")
        << "1.0" << "setRangeAxis_rdbn" << "24" << "24.2" << "1" << 7.5 << "Range (m)"
        << "Range Vs Time";
    QTest::newRow("frequency") << "1.0" << "setFreqAxis_rdbn" << "24" << "24.2" << "1" << 10000.0
                               << "Frequency (Hz)" << "Frequency Vs Time";
    QTest::newRow("frequency, faster kit") << "1.1.0" << "setFreqAxis_rdbn" << "" << "" << ""
                                           << 10000.0 << "Frequency (Hz)" << "Frequency Vs Time";
}

void UsbTabMapsTest::axisChoice()
{
    QFETCH(QString, firmware);
    QFETCH(QString, button);
    QFETCH(QString, start);
    QFETCH(QString, stop);
    QFETCH(QString, ramp);
    QFETCH(double, upper);
    QFETCH(QString, label);
    QFETCH(QString, title);

    Kit kit(firmware);
    showPage(kit, FreqTimePage);
    // Cells keep their values when the axis changes.
    capture(kit, numberedFrame(1, 64));
    const QVector<double> levels = column(kit.tab->freqTimeMap, 0);

    kit.child<QLineEdit>("startFreq_txt")->setText(start);
    kit.child<QLineEdit>("stopFreq_txt")->setText(stop);
    kit.child<QLineEdit>("ramptime_txt")->setText(ramp);
    // Away from the button first, so that it means a change.
    kit.child<QRadioButton>(button == "setFreqAxis_rdbn" ? "setVelocityAxis_rdbn"
                                                         : "setFreqAxis_rdbn")->click();
    kit.child<QRadioButton>(button.toLatin1())->click();

    const QCPRange values = kit.tab->freqTimeMap->data()->valueRange();
    QCOMPARE(values.lower, 0.0);
    QVERIFY2(std::fabs(values.upper - upper) <= 1e-12 * upper,
             qPrintable(QString::number(values.upper, 'g', 17)));
    QCOMPARE(kit.tab->freqTimeMap->data()->keyRange(), QCPRange(0, 149));
    QCOMPARE(freqPlot(kit)->yAxis->label(), label);
    QCOMPARE(kit.tab->freqTimeTitle->text(), title);
    QCOMPARE(column(kit.tab->freqTimeMap, 0), levels);
    // The view follows the new axis.
    const QCPRange y = freqPlot(kit)->yAxis->range();
    QVERIFY(y.lower <= 0 && y.upper >= upper && y.upper < 1.01 * upper);
}

void UsbTabMapsTest::unusableSettingsKeepTheRows()
{
    Kit kit;
    auto* start = kit.child<QLineEdit>("startFreq_txt");
    kit.child<QLineEdit>("stopFreq_txt")->setText("24.2");
    kit.child<QLineEdit>("ramptime_txt")->setText("1");
    start->setText("24");
    kit.child<QRadioButton>("setVelocityAxis_rdbn")->click();
    QCOMPARE(kit.tab->freqTimeMap->data()->valueRange(), QCPRange(0, 125));

    LogCapture log;
    start->setText("");
    kit.child<QRadioButton>("setFreqAxis_rdbn")->click();
    kit.child<QRadioButton>("setVelocityAxis_rdbn")->click();
    // Said once while the settings stay unusable, not at every update.
    kit.child<QRadioButton>("setVelocityAxis_rdbn")->click();
    kit.child<QRadioButton>("setVelocityAxis_rdbn")->click();
    QCOMPARE(log.taken(), QStringList({"Velocity axis needs a start frequency above zero"}));
    // The rows keep their span and the labels that go with it (the
    // frequency band's, from the click before).
    QCOMPARE(kit.tab->freqTimeMap->data()->valueRange(), QCPRange(0, 10000));
    QCOMPARE(freqPlot(kit)->yAxis->label(), QString("Frequency (Hz)"));
    QCOMPARE(kit.tab->freqTimeTitle->text(), QString("Frequency Vs Time"));
    const QCPRange y = freqPlot(kit)->yAxis->range();
    QVERIFY(y.lower <= 0 && y.upper >= 10000 && y.upper < 10100);

    // Usable again: applied, and a later problem is said again.
    start->setText("24");
    kit.child<QRadioButton>("setVelocityAxis_rdbn")->click();
    QCOMPARE(kit.tab->freqTimeMap->data()->valueRange(), QCPRange(0, 125));
    kit.child<QLineEdit>("stopFreq_txt")->setText("24");
    kit.child<QRadioButton>("setRangeAxis_rdbn")->click();
    QCOMPARE(log.taken(), QStringList({"Range axis needs different start and stop frequencies "
                                       "and a ramp time above zero"}));
    QCOMPARE(kit.tab->freqTimeMap->data()->valueRange(), QCPRange(0, 125));
    QCOMPARE(freqPlot(kit)->yAxis->label(), QString("Velocity (m/s)"));
}

void UsbTabMapsTest::refreshFitsTheAxisOnlyWhenItChanges()
{
    Kit kit;
    QCustomPlot* plot = freqPlot(kit);
    // The kit sweeps 24.125 to 24.25 GHz in 2 ms: a 10 kHz beat is at 24 m.
    kit.refresh();
    QCOMPARE(kit.tab->freqTimeMap->data()->valueRange(), QCPRange(0, 24));
    QCOMPARE(plot->yAxis->label(), QString("Range (m)"));
    QCOMPARE(kit.tab->freqTimeTitle->text(), QString("Range Vs Time"));
    QVERIFY(plot->yAxis->range().upper >= 24);

    // The user zooms in and narrows the colours; the next refreshes keep both.
    plot->yAxis->setRange(1, 5);
    plot->xAxis->setRange(3, 30);
    kit.tab->freqTimeScale->setDataRange(QCPRange(-50, -10));
    kit.refresh();
    kit.refresh();
    QCOMPARE(plot->yAxis->range(), QCPRange(1, 5));
    QCOMPARE(plot->xAxis->range(), QCPRange(3, 30));
    QCOMPARE(kit.tab->freqTimeMap->dataRange(), QCPRange(-50, -10));

    // A new sweep gives the rows a new meaning: the view follows.
    KitState wider;
    wider.stop = "24.375\n";
    kit.answer(wider);
    kit.refresh();
    QCOMPARE(kit.tab->freqTimeMap->data()->valueRange(), QCPRange(0, 12));
    const QCPRange y = plot->yAxis->range();
    QVERIFY(y.lower <= 0 && y.upper >= 12 && y.upper < 13);
}

QTEST_MAIN(UsbTabMapsTest)
#include "test_usbtabmaps.moc"
