// The USB kit page's time-history maps: how they are built, one column per
// capture with the wrap-around after 149, the restart on a new sample count,
// the frequency map's levels against a direct DFT, and its value axis for
// each axis choice, also as the settings refresh sets it and while the kit's
// sweep is not known yet. Against the simulated kit at both sample rates:
// every row where the line plots draw the same sample or bin, a mover at its
// own speed. Unwritten columns drawn as the background and left out of the
// colours, which follow the levels at every refresh.
#include "kitsim/kitmodel.h"
#include "logcapture.h"
#include "usbtabfixture.h"

#include <QLineEdit>
#include <QPushButton>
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

QCustomPlot* rawPlot(const PageOnKit& kit)
{
    return kit.child<QCustomPlot>("rawTime_wdgt");
}

QCustomPlot* freqPlot(const PageOnKit& kit)
{
    return kit.child<QCustomPlot>("FrequencyVsTimePlot_wdgt");
}

void showPage(const PageOnKit& kit, int page)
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

// A simulated kit and a page for it, as the USB search would make one: kit 0
// runs firmware 1.1.0 and samples at 1 / 45.05 us, about 22197.56 Hz; kit 1
// samples at 20 kHz. Both power up sweeping 24 to 24.2 GHz in 1 ms.
struct SimKitPage : PageOnKit {
    explicit SimKitPage(int index)
    {
        provider = std::make_shared<visa::SimulatedKitsProvider>(2, 11);
        model = &provider->kit(index);
        openPage(provider, provider->resourceName(index), model->firmware(), model->serial());
    }
    void collect(int n)
    {
        child<QLineEdit>("numSamples_txt")->setText(QString::number(n));
        child<QPushButton>("collect_btn")->click();
    }

    std::shared_ptr<visa::SimulatedKitsProvider> provider;
    kitsim::KitModel* model = nullptr;
};

// Where a map draws the centre of a row, on its value axis.
double rowValue(const QCPColorMap* map, int row)
{
    double key = 0, value = 0;
    map->data()->cellToCoord(0, row, &key, &value);
    return value;
}

QVector<double> graphKeys(QCustomPlot* plot)
{
    QVector<double> k;
    for (auto it = plot->graph(0)->data()->constBegin(); it != plot->graph(0)->data()->constEnd();
         ++it)
        k << it->key;
    return k;
}

QVector<double> graphValues(QCustomPlot* plot)
{
    QVector<double> v;
    for (auto it = plot->graph(0)->data()->constBegin(); it != plot->graph(0)->data()->constEnd();
         ++it)
        v << it->value;
    return v;
}

// The strongest bin above DC.
int peakBin(const QVector<double>& levels)
{
    return int(std::max_element(levels.begin() + 1, levels.end()) - levels.begin());
}

// The smallest and largest value of the given columns.
QCPRange spanOfColumns(const QCPColorMap* map, int columns)
{
    QCPRange span; // not (inf, -inf): the constructor would order them
    span.lower = qInf();
    span.upper = -qInf();
    for (int k = 0; k < columns; ++k) {
        for (double v : column(map, k)) {
            span.lower = std::min(span.lower, v);
            span.upper = std::max(span.upper, v);
        }
    }
    return span;
}

bool sameRange(const QCPRange& a, const QCPRange& b)
{
    const double tol = 1e-9 * std::max({1.0, std::fabs(b.lower), std::fabs(b.upper)});
    return std::fabs(a.lower - b.lower) <= tol && std::fabs(a.upper - b.upper) <= tol;
}

QByteArray describe(const QCPRange& r)
{
    return QByteArray::number(r.lower, 'g', 10) + " .. " + QByteArray::number(r.upper, 'g', 10);
}

bool isEmptyColumn(const QCPColorMap* map, int key)
{
    for (double v : column(map, key)) {
        if (!std::isnan(v))
            return false;
    }
    return true;
}

// The plot drawn into an image of a fixed size, and where a map cell lands in it.
struct Drawn {
    explicit Drawn(QCustomPlot* plot) : plot(plot)
    {
        plot->setViewport(QRect(0, 0, 800, 600));
        image = plot->toPixmap(800, 600).toImage();
    }
    QRgb at(double key, double value) const
    {
        const int x = qRound(plot->xAxis->coordToPixel(key));
        const int y = qRound(plot->yAxis->coordToPixel(value));
        return image.pixel(x, y);
    }
    QCustomPlot* plot;
    QImage image;
};

} // namespace

class UsbTabMapsTest : public QObject {
    Q_OBJECT
private slots:
    void mapsStartBlank();

    void rawMapFirstCaptureSizesIt_data();
    void rawMapFirstCaptureSizesIt();
    void rawMapWrapsAfter149Captures();
    void rawMapRestartsOnNewSampleCount();
    void rawMapColoursSpanTheWrittenCells();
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

    void axisAgreesWithTheChoiceBeforeTheSweepIsKnown();
    void mapRowsSitWhereTheLinePlotsPutThem_data();
    void mapRowsSitWhereTheLinePlotsPutThem();
    void moverReadsAtItsSpeed_data();
    void moverReadsAtItsSpeed();
    void unwrittenColumnsShowEmpty_data();
    void unwrittenColumnsShowEmpty();
    void refreshFitsTheColoursAndKeepsTheZoom();
    void coloursSpanTheLevelsNotTheEmptiedDcBin();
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
        // Rows up to half the kit's sample rate; no sweep known yet, so no
        // ranges on the axis.
        {freqPlot(kit), kit.tab->freqTimeMap, kit.tab->freqTimeScale, 10000.0, "Range Vs Time",
         "Capture Number", "Range (m), waiting for the kit's sweep", "Power (dBm)"},
    };
    // Cells without a value show the background.
    QCPColorGradient jet(QCPColorGradient::gpJet);
    jet.setNanHandling(QCPColorGradient::nhTransparent);
    for (const Expected& e : maps) {
        QVERIFY(e.map && e.scale);
        QCOMPARE(e.plot->plottableCount(), 1);
        QCOMPARE(e.plot->plottable(0), static_cast<QCPAbstractPlottable*>(e.map));
        QCOMPARE(e.map->data()->keySize(), 50);
        QCOMPARE(e.map->data()->valueSize(), 50);
        QCOMPARE(e.map->data()->keyRange(), QCPRange(0, 149));
        QCOMPARE(e.map->data()->valueRange(), QCPRange(0, e.valueUpper));
        for (int k = 0; k < 50; ++k)
            QVERIFY(isEmptyColumn(e.map, k));
        QVERIFY(e.map->gradient() == jet);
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
    QVERIFY(rawPlot(kit)->yAxis->tickLabels());
    QVERIFY(!freqPlot(kit)->yAxis->tickLabels());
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
    QTest::addColumn<double>("period");
    QTest::newRow("standard kit") << "1.0" << 50e-6;
    QTest::newRow("1.1.0 kit") << "1.1.0" << 45.05e-6;
}

void UsbTabMapsTest::rawMapFirstCaptureSizesIt()
{
    QFETCH(QString, firmware);
    QFETCH(double, period);
    Kit kit(firmware);
    showPage(kit, RawTimePage);
    const QVector<double> frame = numberedFrame(1, 1024);
    const double sizeBefore = rawPlot(kit)->yAxis->range().size();

    LogCapture log;
    capture(kit, frame);
    QCOMPARE(log.taken(),
             QStringList({"range size: " + QString::number(sizeBefore), "startingOver", "0"}));

    const QCPColorMapData* cells = kit.tab->rawTimeMap->data();
    QCOMPARE(cells->keySize(), 149);
    QCOMPARE(cells->valueSize(), 1024);
    QCOMPARE(cells->keyRange(), QCPRange(0, 149));
    // Row i at the time of sample i: the last at 1023 sample periods.
    const double last = 1023 * period;
    QVERIFY2(std::fabs(cells->valueRange().upper - last) < 1e-15, describe(cells->valueRange()));
    QCOMPARE(cells->valueRange().lower, 0.0);
    QCOMPARE(column(kit.tab->rawTimeMap, 0), frame);
    for (int k = 1; k < 149; ++k)
        QVERIFY(isEmptyColumn(kit.tab->rawTimeMap, k));
    QCOMPARE(int(kit.tab->rawTimeColumn), 1);
    QCOMPARE(kit.tab->rawTimeRows, 1024.0);

    // The first capture fits the axes to the map.
    QVERIFY(!kit.tab->rescaleRawTimePending);
    const QCPRange y = rawPlot(kit)->yAxis->range();
    QVERIFY(y.lower <= 0 && y.upper >= last && y.upper < 1.01 * last);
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
    // 511 periods of 50 us.
    QVERIFY(sameRange(cells->valueRange(), QCPRange(0, 0.02555)));
    QCOMPARE(column(kit.tab->rawTimeMap, 0), numberedFrame(4, 512));
    // The earlier captures are gone.
    for (int k = 1; k < 149; ++k)
        QVERIFY(isEmptyColumn(kit.tab->rawTimeMap, k));
    QCOMPARE(int(kit.tab->rawTimeColumn), 1);
    QCOMPARE(kit.tab->rawTimeRows, 512.0);
}

void UsbTabMapsTest::rawMapColoursSpanTheWrittenCells()
{
    Kit kit;
    showPage(kit, RawTimePage);
    QVector<double> frame(64);
    for (int i = 0; i < frame.size(); ++i)
        frame[i] = 0.5 + i / 63.0; // 0.5 .. 1.5 V
    capture(kit, frame);
    // The columns not yet written do not count.
    QCOMPARE(kit.tab->rawTimeMap->dataRange(), QCPRange(0.5, 1.5));

    for (double& v : frame)
        v -= 3.0; // -2.5 .. -1.5 V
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
    second[5] += 0.75; // a target that moved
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
    // No sweep settings known yet: not a fault, and the axis says so.
    QCOMPARE(log.taken(),
             QStringList({"startingOver", "tmpArraySize: 224", "bufferArraySize: 224"}));
    QCOMPARE(freqPlot(kit)->yAxis->label(), QString("Range (m), waiting for the kit's sweep"));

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
                                .arg(k)
                                .arg(levels[k])
                                .arg(reference[k])));
    }
    // The tone sits at bin 3125 Hz * 7N / 20 kHz = 70.
    QCOMPARE(int(std::max_element(levels.begin(), levels.end()) - levels.begin()), 70);
    QVERIFY(isEmptyColumn(kit.tab->freqTimeMap, 1));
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
    QCOMPARE(log.taken(),
             QStringList({"startingOver", "tmpArraySize: 3580", "bufferArraySize: 3580"}));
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
    QCOMPARE(int(std::max_element(c0.begin(), c0.end()) - c0.begin()), 56); // 5000 * 224 / 20000

    LogCapture log;
    capture(kit, tone(1000, 16));
    QCOMPARE(log.taken().first(), QString("startingOver"));
    QCOMPARE(kit.tab->freqTimeMap->data()->valueSize(), 56);
    QVERIFY(isEmptyColumn(kit.tab->freqTimeMap, 1));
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

    // A rescale over the written cells still finds a usable colour range:
    // from the silence up to the first frame's strongest level.
    kit.child<QPushButton>("resetFreqVTimeAxes_btn")->click();
    const QCPRange colours = kit.tab->freqTimeMap->dataRange();
    QVERIFY(std::isfinite(colours.lower) && std::isfinite(colours.upper));
    QVERIFY2(sameRange(colours, spanOfColumns(kit.tab->freqTimeMap, 2)), describe(colours));
    QCOMPARE(colours.lower, -120.0);
    QVERIFY(colours.upper < 0);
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
    showPage(kit, FreqTimePage); // plots the frame again, into this map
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
    QVERIFY(isEmptyColumn(map, 1));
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

    // A 64-sample frame: 224 rows, the last one bin 223 of a 448-point
    // transform, at 223 / 448 of the sample rate.
    const double top = 223.0 / 448 * 20000;
    // A mover's speed for that shift at 24 GHz: f c / (2 f0).
    QTest::newRow("velocity at 24 GHz") << "1.0"
                                        << "setVelocityAxis_rdbn"
                                        << "24"
                                        << "24.2"
                                        << "1" << top * 3e8 / (2 * 24e9) << "Velocity (m/s)"
                                        << "Velocity Vs Time";
    // The range of that beat for 0.2 GHz in 1 ms: f c / (2 slope).
    QTest::newRow("range, 24 to 24.2 GHz in 1 ms") << "1.0"
                                                   << "setRangeAxis_rdbn"
                                                   << "24"
                                                   << "24.2"
                                                   << "1" << top * 3e8 / (2 * 2e11) << "Range (m)"
                                                   << "Range Vs Time";
    QTest::newRow("frequency") << "1.0"
                               << "setFreqAxis_rdbn"
                               << "24"
                               << "24.2"
                               << "1" << top << "Frequency (Hz)"
                               << "Frequency Vs Time";
    // Samples 45.05 us apart.
    QTest::newRow("frequency, faster kit") << "1.1.0"
                                           << "setFreqAxis_rdbn"
                                           << ""
                                           << ""
                                           << "" << 223.0 / 448 / 45.05e-6 << "Frequency (Hz)"
                                           << "Frequency Vs Time";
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
                                                         : "setFreqAxis_rdbn")
        ->click();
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
    QVERIFY2(y.lower <= 0 && y.upper >= (1 - 1e-12) * upper && y.upper < 1.01 * upper, describe(y));
}

void UsbTabMapsTest::unusableSettingsKeepTheRows()
{
    Kit kit;
    QCustomPlot* plot = freqPlot(kit);
    auto* start = kit.child<QLineEdit>("startFreq_txt");
    auto* velocity = kit.child<QRadioButton>("setVelocityAxis_rdbn");
    kit.child<QLineEdit>("stopFreq_txt")->setText("24.2");
    kit.child<QLineEdit>("ramptime_txt")->setText("1");
    start->setText("24");
    velocity->click();
    // No frame yet: rows up to half the 20 kHz sample rate, 10 kHz at 24 GHz.
    QCOMPARE(kit.tab->freqTimeMap->data()->valueRange(), QCPRange(0, 62.5));
    QVERIFY(plot->yAxis->tickLabels());

    // No start frequency: the sweep is not known, which is no fault.
    LogCapture log;
    start->setText("");
    velocity->click();
    QCOMPARE(log.taken(), QStringList());
    QCOMPARE(plot->yAxis->label(), QString("Velocity (m/s), waiting for the kit's sweep"));
    QVERIFY(!plot->yAxis->tickLabels());

    // One that gives no scale: said once while it stays, not at every update.
    start->setText("0");
    velocity->click();
    velocity->click();
    velocity->click();
    QCOMPARE(log.taken(), QStringList({"Velocity axis needs a start frequency above zero"}));
    // The labels follow the choice; the rows keep their span, but the axis
    // shows no numbers for it.
    QCOMPARE(plot->yAxis->label(), QString("Velocity (m/s), not available for this sweep"));
    QCOMPARE(kit.tab->freqTimeTitle->text(), QString("Velocity Vs Time"));
    QVERIFY(!plot->yAxis->tickLabels());
    QCOMPARE(kit.tab->freqTimeMap->data()->valueRange(), QCPRange(0, 62.5));
    const QCPRange y = plot->yAxis->range();
    QVERIFY(y.lower <= 0 && y.upper >= 62.5 && y.upper < 63.2);

    // Usable again: applied, and a later problem is said again.
    start->setText("24");
    velocity->click();
    QCOMPARE(kit.tab->freqTimeMap->data()->valueRange(), QCPRange(0, 62.5));
    QCOMPARE(plot->yAxis->label(), QString("Velocity (m/s)"));
    QVERIFY(plot->yAxis->tickLabels());
    kit.child<QLineEdit>("stopFreq_txt")->setText("24");
    kit.child<QRadioButton>("setRangeAxis_rdbn")->click();
    QCOMPARE(log.taken(),
             QStringList({"Range axis needs different start and stop frequencies "
                          "and a ramp time above zero"}));
    QCOMPARE(kit.tab->freqTimeMap->data()->valueRange(), QCPRange(0, 62.5));
    QCOMPARE(plot->yAxis->label(), QString("Range (m), not available for this sweep"));
    QCOMPARE(kit.tab->freqTimeTitle->text(), QString("Range Vs Time"));
    QVERIFY(!plot->yAxis->tickLabels());
}

void UsbTabMapsTest::refreshFitsTheAxisOnlyWhenItChanges()
{
    Kit kit;
    QCustomPlot* plot = freqPlot(kit);
    // The kit sweeps 24.125 to 24.25 GHz in 2 ms; before the first frame the
    // rows reach half its 20 kHz sample rate, and a 10 kHz beat is at 24 m.
    kit.refresh();
    QCOMPARE(kit.tab->freqTimeMap->data()->valueRange(), QCPRange(0, 24));
    QCOMPARE(plot->yAxis->label(), QString("Range (m)"));
    QCOMPARE(kit.tab->freqTimeTitle->text(), QString("Range Vs Time"));
    QVERIFY(plot->yAxis->range().upper >= 24);

    // The user zooms in and narrows the colours; the next refreshes keep both
    // (a map without levels has nothing to fit the colours to).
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

void UsbTabMapsTest::axisAgreesWithTheChoiceBeforeTheSweepIsKnown()
{
    // Continuous collection from the page's first moment: no settings
    // refresh has run, so the page knows no sweep.
    SimKitPage kit(0);
    QCustomPlot* plot = freqPlot(kit);
    const auto shows = [&](const QString& title, const QString& label, bool numbers) {
        return kit.tab->freqTimeTitle->text() == title && plot->yAxis->label() == label
            && plot->yAxis->tickLabels() == numbers;
    };
    const QString waitingRange = QStringLiteral("Range (m), waiting for the kit's sweep");
    QVERIFY(kit.child<QRadioButton>("setRangeAxis_rdbn")->isChecked());
    QVERIFY2(shows("Range Vs Time", waitingRange, false), qPrintable(plot->yAxis->label()));

    showPage(kit, FreqTimePage);
    auto* continuous = kit.child<QPushButton>("continuousCapture_btn");
    continuous->click();
    QTRY_VERIFY(kit.tab->freqTimeColumn >= 3);
    continuous->click();
    QTRY_VERIFY(!kit.tab->busy && !kit.tab->continuousTimer->isActive());
    kit.tab->refreshTimer->stop();
    QCOMPARE(kit.tab->freqTimeRows, 1024.0);
    QVERIFY2(shows("Range Vs Time", waitingRange, false), qPrintable(plot->yAxis->label()));

    // The other choices while the sweep is not known: velocity waits too,
    // frequency needs only the kit's sample rate.
    const double fs = 1 / 4.505e-5;
    kit.child<QRadioButton>("setVelocityAxis_rdbn")->click();
    QVERIFY(shows("Velocity Vs Time", "Velocity (m/s), waiting for the kit's sweep", false));
    kit.child<QRadioButton>("setFreqAxis_rdbn")->click();
    QVERIFY(shows("Frequency Vs Time", "Frequency (Hz)", true));
    QVERIFY(sameRange(kit.tab->freqTimeMap->data()->valueRange(), QCPRange(0, 3583 * fs / 7168)));
    kit.child<QRadioButton>("setRangeAxis_rdbn")->click();
    QVERIFY(shows("Range Vs Time", waitingRange, false));

    // The first refresh brings the sweep, 24 to 24.2 GHz in 1 ms: the rows
    // get their ranges, f c / (2 slope).
    kit.refresh();
    QVERIFY(shows("Range Vs Time", "Range (m)", true));
    QVERIFY2(sameRange(kit.tab->freqTimeMap->data()->valueRange(),
                       QCPRange(0, 3583 * fs / 7168 * 3e8 / (2 * 2e11))),
             describe(kit.tab->freqTimeMap->data()->valueRange()));
}

void UsbTabMapsTest::mapRowsSitWhereTheLinePlotsPutThem_data()
{
    QTest::addColumn<int>("kitIndex");
    QTest::addColumn<QString>("axisButton");
    QTest::addColumn<int>("linePage");
    QTest::addColumn<QString>("linePlot");

    for (int kitIndex : {0, 1}) {
        const char* kitName = kitIndex == 0 ? "1.1.0 kit" : "standard kit";
        QTest::addRow("frequency, %s", kitName)
            << kitIndex << "setFreqAxis_rdbn" << 1 << "spectrum_wdgt";
        QTest::addRow("range, %s", kitIndex == 0 ? "1.1.0 kit" : "standard kit")
            << kitIndex << "setRangeAxis_rdbn" << 2 << "rangeSpectrum_wdgt";
        QTest::addRow("raw, %s", kitName) << kitIndex << "" << 0 << "rawPlot_wdgt";
    }
}

void UsbTabMapsTest::mapRowsSitWhereTheLinePlotsPutThem()
{
    QFETCH(int, kitIndex);
    QFETCH(QString, axisButton);
    QFETCH(int, linePage);
    QFETCH(QString, linePlot);

    SimKitPage kit(kitIndex);
    kit.model->clearTargets();
    kit.model->addTarget(kitsim::Target::fixed(3.2, 0.8));
    kit.refresh();
    if (!axisButton.isEmpty())
        kit.child<QRadioButton>(axisButton.toLatin1())->click();
    showPage(kit, linePage);
    kit.collect(1024);
    auto* line = kit.child<QCustomPlot>(linePlot.toLatin1());
    const QVector<double> x = graphKeys(line);
    QVERIFY(x.size() > 1);

    // The same capture into the map of its kind.
    const bool raw = linePage == 0;
    showPage(kit, raw ? RawTimePage : FreqTimePage);
    const QCPColorMap* map = raw ? kit.tab->rawTimeMap : kit.tab->freqTimeMap;
    QCOMPARE(map->data()->valueSize(), x.size());
    // Every row where the line plot draws its point: its sample's time, its
    // bin's frequency or range.
    for (int j = 0; j < x.size(); ++j) {
        QVERIFY2(std::fabs(rowValue(map, j) - x[j]) <= 1e-9 * x.last(),
                 qPrintable(QStringLiteral("row %1 at %2, line plot at %3")
                                .arg(j)
                                .arg(rowValue(map, j), 0, 'g', 10)
                                .arg(x[j], 0, 'g', 10)));
    }
    if (raw)
        return;
    // The target shows at one place on both, within one bin.
    const double bin = x[1] - x[0];
    const double onLine = x[peakBin(graphValues(line))];
    const double onMap = rowValue(map, peakBin(column(map, 0)));
    QVERIFY2(std::fabs(onMap - onLine) <= bin,
             qPrintable(QStringLiteral("map %1, line plot %2").arg(onMap).arg(onLine)));
    if (axisButton == "setRangeAxis_rdbn")
        QVERIFY2(std::fabs(onMap - 3.2) <= bin, qPrintable(QString::number(onMap)));
}

void UsbTabMapsTest::moverReadsAtItsSpeed_data()
{
    QTest::addColumn<int>("kitIndex");
    QTest::addColumn<double>("speed"); // m/s, positive away from the kit
    QTest::newRow("0.4 m/s away, standard kit") << 1 << 0.4;
    QTest::newRow("1.5 m/s away, standard kit") << 1 << 1.5;
    QTest::newRow("0.8 m/s closing, standard kit") << 1 << -0.8;
    QTest::newRow("1.5 m/s away, 1.1.0 kit") << 0 << 1.5;
    QTest::newRow("2.2 m/s closing, 1.1.0 kit") << 0 << -2.2;
}

void UsbTabMapsTest::moverReadsAtItsSpeed()
{
    QFETCH(int, kitIndex);
    QFETCH(double, speed);
    SimKitPage kit(kitIndex);
    kit.model->clearTargets();
    kit.model->addTarget(kitsim::Target::mover(3.0, 0.8, speed, 0.5, 10.0));
    kit.refresh();
    // A continuous wave at 24 GHz: the mover's echo comes back shifted by
    // 2 v f0 / c, its radial speed v.
    kit.child<QRadioButton>("continuousWave_rdbtn")->click();
    QCOMPARE(kit.model->sweepType(), int(kitsim::KitModel::ContinuousWave));
    kit.child<QRadioButton>("setVelocityAxis_rdbn")->click();
    showPage(kit, FreqTimePage);
    kit.collect(1024);

    const QCPColorMap* map = kit.tab->freqTimeMap;
    QCOMPARE(freqPlot(kit)->yAxis->label(), QString("Velocity (m/s)"));
    const double bin = rowValue(map, 1) - rowValue(map, 0);
    const double found = rowValue(map, peakBin(column(map, 0)));
    QVERIFY2(std::fabs(found - std::fabs(speed)) <= bin,
             qPrintable(QStringLiteral("reads %1 m/s (one bin %2 m/s)").arg(found).arg(bin)));
}

void UsbTabMapsTest::unwrittenColumnsShowEmpty_data()
{
    QTest::addColumn<int>("page");
    QTest::newRow("raw map") << int(RawTimePage);
    QTest::newRow("frequency map") << int(FreqTimePage);
}

void UsbTabMapsTest::unwrittenColumnsShowEmpty()
{
    QFETCH(int, page);
    Kit kit;
    kit.refresh();
    showPage(kit, page);
    const bool raw = page == RawTimePage;
    QCustomPlot* plot = raw ? rawPlot(kit) : freqPlot(kit);
    QCPColorMap* map = raw ? kit.tab->rawTimeMap : kit.tab->freqTimeMap;
    QCPColorScale* scale = raw ? kit.tab->rawTimeScale : kit.tab->freqTimeScale;
    const auto frame = [](int n, double hz) {
        // 0.5 .. 1.5 V: no sample near 0 V, no level near 0 dB.
        QVector<double> f(n);
        for (int i = 0; i < n; ++i)
            f[i] = 1.0 + 0.5 * std::sin(2 * M_PI * hz * i * 5e-5);
        return f;
    };

    // A fresh map, then one started over for a new sample count.
    for (int n : {256, 128}) {
        capture(kit, frame(n, 1000));
        capture(kit, frame(n, 3000));
        // Drawn: the written columns in colour, the rest as the background.
        const QColor background(Qt::white); // the plot's own
        Drawn drawn(plot);
        // Points between the grid lines.
        const double middle = rowValue(map, map->data()->valueSize() * 37 / 100);
        QCOMPARE(QColor(drawn.at(107.3, middle)), background);
        QCOMPARE(QColor(drawn.at(147.7, middle)), background);
        QVERIFY(QColor(drawn.at(0.3, middle)) != background);

        // The colours span the written cells only.
        scale->setDataRange(QCPRange(-1000, 1000));
        kit.child<QPushButton>(raw ? "resetRawTimeAxes_btn" : "resetFreqVTimeAxes_btn")->click();
        const QCPRange written = spanOfColumns(map, 2);
        QVERIFY2(sameRange(scale->dataRange(), written),
                 describe(scale->dataRange()) + " for cells " + describe(written));
        QVERIFY(sameRange(map->dataRange(), written));
        // The cells say so too: no value.
        for (int k = 2; k < 149; ++k)
            QVERIFY2(isEmptyColumn(map, k), qPrintable(QString("column %1").arg(k)));
    }
}

void UsbTabMapsTest::refreshFitsTheColoursAndKeepsTheZoom()
{
    Kit kit;
    kit.refresh();
    showPage(kit, FreqTimePage);
    QCustomPlot* plot = freqPlot(kit);
    QCPColorMap* map = kit.tab->freqTimeMap;
    for (int k = 1; k <= 3; ++k)
        capture(kit, numberedFrame(k, 256));
    // Captures leave the colours alone.
    QCOMPARE(map->dataRange(), QCPRange(-120, 0));

    // The user zooms in; the next refresh fits the colours to the levels and
    // keeps the view.
    plot->xAxis->setRange(3, 30);
    plot->yAxis->setRange(1, 5);
    kit.refresh();
    const QCPRange levels = spanOfColumns(map, 3);
    QVERIFY2(sameRange(map->dataRange(), levels),
             describe(map->dataRange()) + " for " + describe(levels));
    QVERIFY(sameRange(kit.tab->freqTimeScale->dataRange(), levels));
    QCOMPARE(plot->xAxis->range(), QCPRange(3, 30));
    QCOMPARE(plot->yAxis->range(), QCPRange(1, 5));

    // New levels: the next refresh follows them.
    capture(kit, numberedFrame(40, 256));
    kit.refresh();
    QVERIFY(sameRange(map->dataRange(), spanOfColumns(map, 4)));
    QCOMPARE(plot->yAxis->range(), QCPRange(1, 5));

    // A click on the axis button that is already checked fits the view.
    QVERIFY(kit.child<QRadioButton>("setRangeAxis_rdbn")->isChecked());
    kit.child<QRadioButton>("setRangeAxis_rdbn")->click();
    const QCPRange x = plot->xAxis->range();
    const QCPRange y = plot->yAxis->range();
    const double top = map->data()->valueRange().upper;
    QVERIFY2(x.lower <= 0 && x.upper >= 149 && x.upper < 150, describe(x));
    QVERIFY2(y.lower <= 0 && y.upper >= top && y.upper < 1.01 * top, describe(y));
}

void UsbTabMapsTest::coloursSpanTheLevelsNotTheEmptiedDcBin()
{
    // Frames of the simulated kit's scene: the mean removal leaves the DC bin
    // with rounding noise only, far below the receiver noise of every other bin.
    SimKitPage kit(0);
    kit.refresh();
    showPage(kit, FreqTimePage);
    kit.collect(1024);
    kit.collect(1024);
    kit.refresh();

    const QCPColorMap* map = kit.tab->freqTimeMap;
    double lowestAboveDc = qInf();
    for (int k = 0; k < 2; ++k) {
        const QVector<double> c = column(map, k);
        // It shows its neighbour's level, as on the line plots.
        QCOMPARE(c[0], c[1]);
        lowestAboveDc = std::min(lowestAboveDc, *std::min_element(c.begin() + 1, c.end()));
    }
    const QCPRange colours = kit.tab->freqTimeScale->dataRange();
    QVERIFY2(colours.lower == lowestAboveDc,
             describe(colours) + " for levels from " + QByteArray::number(lowestAboveDc));
    QVERIFY2(colours.lower > -150, describe(colours));
}

QTEST_MAIN(UsbTabMapsTest)
#include "test_usbtabmaps.moc"
