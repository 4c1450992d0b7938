// What the USB kit page draws: the raw trace, the beat spectrum, the range
// profile and the Doppler spectrum, checked against references worked out
// another way (a direct DFT, tones of known frequency, targets of the
// simulated kit at known ranges and speeds), and the plot views' zoom
// boxes, mouse interaction and reset buttons.
#include "framekit.h"
#include "kitsim/kitmodel.h"
#include "logcapture.h"
#include "visa/simprovider.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <cmath>
#include <complex>
#include <qcustomplot.h>

using namespace usbtabtest;

namespace {

// Used by toneVolts and by the reference transform in spectrumMatchesADirectDft.
constexpr double pi = 3.14159265358979323846;

// Collects the keys of the plot's first graph in the order its data container holds them, which
// QCustomPlot keeps sorted by key.
QVector<double> keys(QCustomPlot* plot)
{
    QVector<double> k;
    for (auto it = plot->graph(0)->data()->constBegin(); it != plot->graph(0)->data()->constEnd();
         ++it)
        k << it->key;
    return k;
}

// Same walk as keys(), collecting the values, so the two vectors line up index by index.
QVector<double> values(QCustomPlot* plot)
{
    QVector<double> v;
    for (auto it = plot->graph(0)->data()->constBegin(); it != plot->graph(0)->data()->constEnd();
         ++it)
        v << it->value;
    return v;
}

// Starts at bin 1 by default, past the zero-frequency bin that the plots copy from bin 1; the
// strict comparison keeps the first of equal maxima, and when y has nothing past from, from itself
// is returned.
int peakIndex(const QVector<double>& y, int from = 1)
{
    int best = from;
    for (int k = from; k < y.size(); ++k) {
        if (y[k] > y[best])
            best = k;
    }
    return best;
}

QString titleOf(QCustomPlot* plot)
{
    // The title is looked for as the text element in the first cell of the plot layout; any other
    // element there gives an empty title.
    auto* title = qobject_cast<QCPTextElement*>(plot->plotLayout()->element(0, 0));
    return title ? title->text() : QString();
}

bool near(const QCPRange& r, double lower, double upper, double tol = 1e-9)
{
    // The tolerance is relative for bounds larger than 1 and absolute below: with tol 1e-9 an
    // upper bound of 10000 may be off by 1e-5.
    return qAbs(r.lower - lower) <= tol * qMax(1.0, qAbs(lower))
        && qAbs(r.upper - upper) <= tol * qMax(1.0, qAbs(upper));
}

QByteArray describe(const QCPRange& r)
{
    // Ten significant digits, for failure messages.
    return QByteArray::number(r.lower, 'g', 10) + " .. " + QByteArray::number(r.upper, 'g', 10);
}

// Plots the page's current capture on one plot page.
void plotOn(Kit& kit, int page)
{
    showPage(kit, page);
    // Called by name, so plot must stay a slot or invokable method of the tab.
    QMetaObject::invokeMethod(kit.tab, "plot");
}

QVector<double> toneVolts(int n, double amplitude, double hz, double period)
{
    QVector<double> v(n);
    // A cosine sampled every period seconds: 1000 Hz at 50e-6 s gives 20 samples per cycle.
    for (int i = 0; i < n; ++i)
        v[i] = amplitude * std::cos(2 * pi * hz * i * period);
    return v;
}

// Sets the three fields the range page reads its sweep from, as if typed; nothing is sent to a
// kit.
void setSweep(Kit& kit, const QString& start, const QString& stop, const QString& ramp)
{
    kit.child<QLineEdit>("startFreq_txt")->setText(start);
    kit.child<QLineEdit>("stopFreq_txt")->setText(stop);
    kit.child<QLineEdit>("ramptime_txt")->setText(ramp);
}

// A simulated kit behind the VISA calls and a page for it, as the USB search
// would make one.
struct SimKit {
    explicit SimKit(int index = 0)
    {
        // index picks which of the provider's simulated kits this page drives.
        provider = std::make_shared<visa::SimulatedKitsProvider>(2, 11);
        model = &provider->kit(index);
        // The backend is installed before the resource manager is opened, since that call already
        // goes through it.
        visa::setBackend(std::make_unique<visa::SessionBackend>(provider));
        viOpenDefaultRM(&rm);
        // The tab is built with the kit's own identity strings, as a search of the bus would give
        // them.
        tab = new QVKUSBTab(rm, provider->resourceName(index), model->firmware(), model->model(),
                            model->serial(), 0);
    }
    ~SimKit()
    {
        // The tab is deleted while the backend is still installed; the QPointer makes this a no-op
        // if the tab is already gone.
        delete tab.data();
        visa::setBackend(nullptr);
    }
    template <typename T> T* child(const char* name) const
    {
        return tab->findChild<T*>(QLatin1String(name));
    }
    // Fills the page's fields from the kit, as targetAtItsRange checks on stopFreq_txt.
    void refresh() { QMetaObject::invokeMethod(tab, "refreshInterface"); }
    // Goes through the page's own field and button, as a user would, so the capture takes the full
    // kit path.
    void collect(int n)
    {
        child<QLineEdit>("numSamples_txt")->setText(QString::number(n));
        child<QPushButton>("collect_btn")->click();
    }

    std::shared_ptr<visa::SimulatedKitsProvider> provider;
    kitsim::KitModel* model = nullptr;
    ViSession rm = VI_NULL;
    QPointer<QVKUSBTab> tab;
};

} // namespace

class UsbPlotsTest : public QObject {
    Q_OBJECT
private slots:
    void linePlotsAsBuilt_data();
    void linePlotsAsBuilt();
    void limitsBeforeTheFirstData_data();
    void limitsBeforeTheFirstData();

    void rawTrace();
    void twoPulseCancellation();
    void emptyCaptureDrawsNothing();

    void spectrumMatchesADirectDft_data();
    void spectrumMatchesADirectDft();
    void toneShowsInItsBin_data();
    void toneShowsInItsBin();
    void rangeOfABeat();
    void rangeNeedsAUsableSweep();
    void tooManySamplesForTheSpectrum();
    void problemsAreSaidOncePerChange_data();
    void problemsAreSaidOncePerChange();

    void targetAtItsRange_data();
    void targetAtItsRange();
    void moverAtItsDopplerShift_data();
    void moverAtItsDopplerShift();

    void zoomBoxes_data();
    void zoomBoxes();
    void wheelAndDrag();
    void resetLinePlots_data();
    void resetLinePlots();
    void resetMaps();
};

void UsbPlotsTest::linePlotsAsBuilt_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("xLabel");
    QTest::addColumn<QString>("yLabel");
    QTest::addColumn<double>("xUpper");
    QTest::addColumn<double>("yLower");
    QTest::addColumn<double>("yUpper");
    // 0.05115 is 1023 × 50e-6 s, the time of the last sample of a 1024-sample frame.
    QTest::newRow("raw") << "rawPlot_wdgt"
                         << "Raw Data"
                         << ""
                         << "" << 0.05115 << -2.5 << 2.5;
    // 10000 Hz is half of the 20 kHz rate that a 50 µs period gives.
    QTest::newRow("spectrum") << "spectrum_wdgt"
                              << "Beat Frequency Spectrum Plot"
                              << ""
                              << "" << 10000.0 << -120.0 << 0.0;
    // The range plot starts on the same 0 .. 10000 as the spectrum; only a first profile or its
    // reset button fits it to 0 .. maxRange.
    QTest::newRow("range") << "rangeSpectrum_wdgt"
                           << "Range Plot"
                           << "Range (m)"
                           << "Power (dBm)" << 10000.0 << -120.0 << 0.0;
    QTest::newRow("doppler") << "dopplerPlot_wdgt"
                             << "Doppler Plot"
                             << "Doppler Shift (Hz)"
                             << "Power (dBm)" << 10000.0 << -120.0 << 0.0;
}

void UsbPlotsTest::linePlotsAsBuilt()
{
    QFETCH(QString, widget);
    QFETCH(QString, title);
    QFETCH(QString, xLabel);
    QFETCH(QString, yLabel);
    QFETCH(double, xUpper);
    QFETCH(double, yLower);
    QFETCH(double, yUpper);
    Kit kit;
    auto* plot = kit.tab->findChild<QCustomPlot*>(widget);
    QVERIFY(plot);
    QCOMPARE(plot->graphCount(), 1);
    QCOMPARE(plot->graph(0)->keyAxis(), plot->xAxis);
    QCOMPARE(plot->graph(0)->valueAxis(), plot->yAxis);
    QVERIFY(plot->graph(0)->data()->isEmpty());
    QCOMPARE(titleOf(plot), title);
    QCOMPARE(plot->xAxis->label(), xLabel);
    QCOMPARE(plot->yAxis->label(), yLabel);
    QVERIFY2(near(plot->xAxis->range(), 0, xUpper), describe(plot->xAxis->range()));
    QVERIFY2(near(plot->yAxis->range(), yLower, yUpper), describe(plot->yAxis->range()));
    // Dragging and wheel zoom start on for both axes, matching the zoom boxes, which zoomBoxes
    // finds both checked.
    QVERIFY(plot->interactions().testFlag(QCP::iRangeDrag));
    QVERIFY(plot->interactions().testFlag(QCP::iRangeZoom));
    QCOMPARE(plot->axisRect(0)->rangeZoom(), Qt::Horizontal | Qt::Vertical);
    QVERIFY(!plot->legend->visible());
}

void UsbPlotsTest::limitsBeforeTheFirstData_data()
{
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<double>("rawTimeMax");
    QTest::addColumn<double>("maxRange");
    // A 1024-sample frame's last sample; the range of half the sample rate
    // at 24.0 to 24.2 GHz in 1 ms (slope 2e11 Hz/s): fs / 2 * c / (2 * slope).
    QTest::newRow("50 us") << "1.0.4" << 1023 * 50e-6 << 10000.0 * 3e8 / 4e11;
    // The row names give the sample period each firmware string selects. At 50 µs the range is
    // 10000 × 3e8 / 4e11 = 7.5 m; at 45.05 µs half the rate is about 11099 Hz, about 8.32 m.
    QTest::newRow("45.05 us") << "1.1.0" << 1023 * 45.05e-6 << (0.5 / 45.05e-6) * 3e8 / 4e11;
}

void UsbPlotsTest::limitsBeforeTheFirstData()
{
    QFETCH(QString, firmware);
    QFETCH(double, rawTimeMax);
    QFETCH(double, maxRange);
    Kit kit(firmware);
    QVERIFY(qAbs(kit.tab->rawTimeMax - rawTimeMax) < 1e-12);
    QVERIFY(qAbs(kit.tab->maxRange - maxRange) < 1e-9);
    // No profile has been drawn yet, so the range axes still wait to be fitted.
    QVERIFY(kit.tab->resetRangeAxesPending);
    auto* raw = kit.child<QCustomPlot>("rawPlot_wdgt");
    QVERIFY(near(raw->xAxis->range(), 0, rawTimeMax));
    // Reset before any range profile: 0 .. maxRange as it stands.
    kit.child<QPushButton>("resetRangeAxes_btn")->click();
    QVERIFY(near(kit.child<QCustomPlot>("rangeSpectrum_wdgt")->xAxis->range(), 0, maxRange));
}

void UsbPlotsTest::rawTrace()
{
    Kit kit;
    auto* plot = kit.child<QCustomPlot>("rawPlot_wdgt");
    QVector<double> s(100);
    for (int i = 0; i < s.size(); ++i)
        s[i] = std::sin(i * 0.3) * 2;
    // The capture is set directly on the tab; no kit is involved.
    kit.tab->samples = s;
    plotOn(kit, 0);

    QCOMPARE(values(plot), s);
    const QVector<double> x = keys(plot);
    for (int i = 0; i < x.size(); ++i)
        QVERIFY(qAbs(x[i] - i * 50e-6) < 1e-15);
    QCOMPARE(plot->xAxis->label(), QString("Time (s)"));
    QCOMPARE(plot->yAxis->label(), QString("Amplitude (V)"));
    QVERIFY(qAbs(kit.tab->rawTimeMax - 99 * 50e-6) < 1e-15);
    QVERIFY(near(plot->xAxis->range(), 0, 99 * 50e-6));

    // The user's zoom survives frames of the same length...
    plot->xAxis->setRange(0.001, 0.002);
    plot->yAxis->setRange(-1, 1);
    // A changed first sample proves the graph was redrawn, not just left as it was.
    s[0] = 1.0;
    kit.tab->samples = s;
    QMetaObject::invokeMethod(kit.tab, "plot");
    QCOMPARE(values(plot).first(), 1.0);
    QVERIFY(near(plot->xAxis->range(), 0.001, 0.002));

    // ...and a new length shows the whole frame again, leaving the y zoom.
    kit.tab->samples = QVector<double>(200, 0.25);
    QMetaObject::invokeMethod(kit.tab, "plot");
    // 200 samples: the x axis fits 0 .. 199 × 50e-6 = 0.00995 s.
    QVERIFY(near(plot->xAxis->range(), 0, 199 * 50e-6));
    QVERIFY(near(plot->yAxis->range(), -1, 1));
    QCOMPARE(plot->graph(0)->data()->size(), 200);
}

void UsbPlotsTest::twoPulseCancellation()
{
    Kit kit;
    auto* plot = kit.child<QCustomPlot>("rawPlot_wdgt");
    kit.child<QAbstractButton>("twoPulseCancellation_btn")->click();
    // One click turns the subtraction on.
    QVERIFY(kit.tab->twoPulseCancellation);

    const QVector<double> first{0.5, 1.0, -0.5, 2.0};
    const QVector<double> second{0.75, 1.0, -1.5, 2.0};
    // The first capture has nothing before it: shown as it is.
    kit.tab->samples = first;
    plotOn(kit, 0);
    QCOMPARE(values(plot), first);

    kit.tab->previousSamples = first;
    kit.tab->samples = second;
    QMetaObject::invokeMethod(kit.tab, "plot");
    // Shown is samples minus previousSamples: 0.75 − 0.5 = 0.25, 1 − 1 = 0, −1.5 − (−0.5) = −1, 2
    // − 2 = 0.
    QCOMPARE(values(plot), (QVector<double>{0.25, 0.0, -1.0, 0.0}));
    // The capture itself stays as it came.
    QCOMPARE(kit.tab->samples, second);

    // A capture of another length is shown unchanged.
    kit.tab->previousSamples = QVector<double>{1, 2, 3};
    QMetaObject::invokeMethod(kit.tab, "plot");
    // Only captures of equal length are subtracted.
    QCOMPARE(values(plot), second);

    // The same capture twice leaves nothing: the spectrum has no level to show.
    kit.tab->previousSamples = second;
    QMetaObject::invokeMethod(kit.tab, "plot");
    QCOMPARE(values(plot), QVector<double>(4, 0.0));
    plotOn(kit, 1);
    auto* spectrum = kit.child<QCustomPlot>("spectrum_wdgt");
    // 4 samples pad to 28 points, giving 14 bins, each NaN since the difference is zero
    // everywhere.
    QCOMPARE(spectrum->graph(0)->data()->size(), 14);
    for (double v : values(spectrum))
        QVERIFY(std::isnan(v));
}

void UsbPlotsTest::emptyCaptureDrawsNothing()
{
    Kit kit;
    // Continuous mode is on, so the loop also shows an empty capture never starts the timer.
    kit.tab->continuousMode = true;
    for (int page = 0; page < 6; ++page) {
        plotOn(kit, page);
        QVERIFY(!kit.tab->continuousTimer->isActive());
    }
    for (const char* name :
         {"rawPlot_wdgt", "spectrum_wdgt", "rangeSpectrum_wdgt", "dopplerPlot_wdgt"})
        QVERIFY(kit.tab->findChild<QCustomPlot*>(name)->graph(0)->data()->isEmpty());
    // Nothing reached the kit either.
    QVERIFY(kit.calls().isEmpty());
    kit.tab->continuousMode = false;
}

void UsbPlotsTest::spectrumMatchesADirectDft_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("firmware");
    QTest::newRow("spectrum, 12 samples") << 1 << 12 << "1.0";
    QTest::newRow("spectrum, 7 samples, fast kit") << 1 << 7 << "1.1.0";
    QTest::newRow("doppler, 20 samples") << 3 << 20 << "1.0";
    QTest::newRow("doppler, 1 sample") << 3 << 1 << "1.0";
}

void UsbPlotsTest::spectrumMatchesADirectDft()
{
    QFETCH(int, page);
    QFETCH(int, n);
    QFETCH(QString, firmware);
    Kit kit(firmware);
    const double fs = kit.tab->sampleRate;

    QVector<double> s(n);
    // A fixed seed gives the same samples on every run.
    quint32 state = 12345;
    for (double& v : s) {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits of the state give a value in [0, 1), scaled to [−2, 2) volts.
        v = (state >> 8) / double(1 << 24) * 4 - 2;
    }
    kit.tab->samples = s;
    showPage(kit, page); // a page change plots the capture on show
    auto* plot = kit.tab->findChild<QCustomPlot*>(page == 1 ? "spectrum_wdgt" : "dopplerPlot_wdgt");

    // Reference: mean removed, padded to 7n, transformed bin by bin in long
    // double, normalised by the transform length, plus 3 dB.
    const int L = 7 * n;
    long double mean = 0;
    for (double v : s)
        mean += v;
    mean /= n;
    QVector<double> expected;
    // Only bins below half the padded length are plotted: 12 samples give L = 84 and 42 bins, 7
    // samples L = 49 and 24 bins.
    for (int k = 0; k < L / 2; ++k) {
        std::complex<long double> sum = 0;
        for (int j = 0; j < n; ++j)
            sum +=
                (s[j] - mean) * std::polar(1.0L, -2 * (long double)pi * ((long double)j * k) / L);
        expected << double(20 * std::log10(std::abs(sum) / L) + 3);
    }
    // The plot repeats bin 1 in bin 0, so the reference does too; with n = 1 there are only L / 2
    // = 3 bins.
    if (expected.size() > 1)
        expected[0] = expected[1];

    const QVector<double> y = values(plot);
    const QVector<double> x = keys(plot);
    QCOMPARE(y.size(), L / 2);
    for (int k = 0; k < y.size(); ++k) {
        // Bin k sits at k × fs / L: 12 samples at 20 kHz give about 238 Hz per bin.
        QVERIFY2(qAbs(x[k] - k * fs / L) < 1e-9, qPrintable(QString::number(k)));
        if (n == 1) {
            // Nothing but the mean: no level at all.
            QVERIFY(std::isnan(y[k]));
            continue;
        }
        QVERIFY2(
            qAbs(y[k] - expected[k]) < 1e-3,
            qPrintable(QString("bin %1: %2 dB, expected %3").arg(k).arg(y[k]).arg(expected[k])));
    }
    QCOMPARE(plot->yAxis->label(), QString("Power (dBm)"));
    // Plotting leaves both axes where they were built.
    QVERIFY(near(plot->xAxis->range(), 0, 10000));
    QVERIFY(near(plot->yAxis->range(), -120, 0));
}

void UsbPlotsTest::toneShowsInItsBin_data()
{
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<int>("n");
    QTest::addColumn<double>("hz");
    QTest::newRow("1024, 1234.5 Hz") << "1.0" << 1024 << 1234.5;
    QTest::newRow("256, 5000.3 Hz") << "1.0" << 256 << 5000.3;
    QTest::newRow("1023, 7777 Hz, fast kit") << "1.1.0" << 1023 << 7777.0;
    QTest::newRow("4096, 9000 Hz") << "1.0" << 4096 << 9000.0;
    QTest::newRow("4096, 10500 Hz, fast kit") << "1.1.0" << 4096 << 10500.0;
}

void UsbPlotsTest::toneShowsInItsBin()
{
    QFETCH(QString, firmware);
    QFETCH(int, n);
    QFETCH(double, hz);
    Kit kit(firmware);
    const double fs = kit.tab->sampleRate;
    // 0.5 V amplitude at the page's own sample rate.
    kit.tab->samples = toneVolts(n, 0.5, hz, 1 / fs);
    showPage(kit, 1);
    auto* plot = kit.child<QCustomPlot>("spectrum_wdgt");
    const QVector<double> y = values(plot);
    // The tone's bin at seven points per sample: 1234.5 Hz × 7168 / 20000 = 442.44, so bin 442.
    const int bin = int(std::lround(hz * 7 * n / fs));
    QCOMPARE(peakIndex(y), bin);
    // A cosine of amplitude a over n of the 7n transformed points carries
    // a / 2 / 7 in its bin, less the loss of a tone between two bins (under
    // 0.08 dB with seven points per bin).
    const double level = 20 * std::log10(0.5 / 2 / 7) + 3;
    // That level is 20 log10(0.5 / 14) + 3 ≈ −25.94 dB; the bound allows 0.02 dB above it and 0.1
    // dB below.
    QVERIFY2(y[bin] <= level + 0.02 && y[bin] > level - 0.1,
             qPrintable(QString("%1 dB, expected %2").arg(y[bin]).arg(level)));
    // Bin 0 copies bin 1 rather than showing the removed mean.
    QCOMPARE(y[0], y[1]);
}

void UsbPlotsTest::rangeOfABeat()
{
    Kit kit;
    auto* plot = kit.child<QCustomPlot>("rangeSpectrum_wdgt");
    // 24 to 24.2 GHz in 1 ms: twice the slope is 4e11 Hz/s, and a 1000 Hz
    // beat is a target at 1000 * 3e8 / 4e11 = 0.75 m.
    setSweep(kit, "24", "24.2", "1");
    kit.tab->samples = toneVolts(1024, 0.5, 1000, 50e-6);
    showPage(kit, 2);

    const QVector<double> x = keys(plot);
    const QVector<double> y = values(plot);
    // 7 × 1024 / 2 = 3584 range bins.
    QCOMPARE(x.size(), 3584);
    // One bin is 20000 / 7168 ≈ 2.79 Hz, times 3e8 / 4e11, about 2.09 mm.
    const double binMetres = 20000.0 / 7168 * 3e8 / 4e11;
    QVERIFY(qAbs(x[1] - binMetres) < 1e-12);
    QVERIFY2(qAbs(x[peakIndex(y)] - 0.75) <= binMetres / 2,
             qPrintable(QString::number(x[peakIndex(y)])));
    QCOMPARE(y[0], y[1]);

    // The last range, and the first profile fits the axes to it.
    const double last = 3583 * 20000.0 / 7168 * 3e8 / 4e11;
    // 3583 bins of about 2.09 mm put the last range near 7.50 m.
    QVERIFY(qAbs(kit.tab->maxRange - last) < 1e-9);
    QVERIFY(!kit.tab->resetRangeAxesPending);
    QVERIFY(near(plot->xAxis->range(), 0, last));
    QVERIFY(near(plot->yAxis->range(), -120, 0));
    QCOMPARE(plot->xAxis->label(), QString("Range (m)"));
    QCOMPARE(plot->yAxis->label(), QString("Power (dBm)"));

    // Later profiles keep the user's zoom; the reset button goes back to 0 .. maxRange.
    plot->xAxis->setRange(0.5, 1.0);
    // Doubling the sweep width doubles the slope, so every range, maxRange included, halves and
    // the beat now sits at 0.375 m.
    setSweep(kit, "24", "24.4", "1");
    QMetaObject::invokeMethod(kit.tab, "plot");
    QVERIFY(near(plot->xAxis->range(), 0.5, 1.0));
    QVERIFY(qAbs(kit.tab->maxRange - last / 2) < 1e-9);
    // Bins are half as wide, hence the quarter-bin bound.
    QVERIFY(qAbs(keys(plot)[peakIndex(values(plot))] - 0.375) <= binMetres / 4);
    kit.child<QPushButton>("resetRangeAxes_btn")->click();
    QVERIFY(near(plot->xAxis->range(), 0, last / 2));
}

void UsbPlotsTest::rangeNeedsAUsableSweep()
{
    Kit kit;
    auto* plot = kit.child<QCustomPlot>("rangeSpectrum_wdgt");
    // Kept to show that a refused profile leaves maxRange alone.
    const double before = kit.tab->maxRange;
    kit.tab->samples = toneVolts(64, 0.5, 1000, 50e-6);
    // A ramp time of 0 is refused; the page logs why, once.
    setSweep(kit, "24", "24.2", "0");
    // Said once, however many frames come.
    QTest::ignoreMessage(QtDebugMsg,
                         "Range: Range needs different start and stop frequencies "
                         "and a ramp time above zero");
    showPage(kit, 2);
    QMetaObject::invokeMethod(kit.tab, "plot");
    QVERIFY(plot->graph(0)->data()->isEmpty());
    QCOMPARE(kit.tab->maxRange, before);
    QVERIFY(kit.tab->resetRangeAxesPending);

    setSweep(kit, "24", "24.2", "1");
    QMetaObject::invokeMethod(kit.tab, "plot");
    // 64 samples give 7 × 64 / 2 = 224 points once the sweep is usable.
    QCOMPARE(plot->graph(0)->data()->size(), 224);
    QVERIFY(!kit.tab->resetRangeAxesPending);

    // Equal frequencies, and the fields before the kit has reported them.
    for (const QString& stop : {QString("24"), QString()}) {
        setSweep(kit, stop, stop, "1");
        QTest::ignoreMessage(QtDebugMsg,
                             "Range: Range needs different start and stop frequencies "
                             "and a ramp time above zero");
        QMetaObject::invokeMethod(kit.tab, "plot");
        QVERIFY(plot->graph(0)->data()->isEmpty());
        // A good frame between cases makes the next refusal a change, so its message is given
        // again.
        setSweep(kit, "24", "24.2", "1");
        QMetaObject::invokeMethod(kit.tab, "plot");
    }
}

void UsbPlotsTest::tooManySamplesForTheSpectrum()
{
    // A loaded file may hold more samples than a transform can take: the
    // pages show no curve rather than the untransformed samples.
    Kit kit;
    setSweep(kit, "24", "24.2", "1");
    // 64 samples first, to show the page draws before the oversized capture.
    kit.tab->samples = toneVolts(64, 0.5, 1000, 50e-6);
    showPage(kit, 1);
    auto* plot = kit.child<QCustomPlot>("spectrum_wdgt");
    QCOMPARE(plot->graph(0)->data()->size(), 224);
    kit.tab->samples = QVector<double>(74899, 0.1);
    // The limit is given in the message; one sample over it is enough to refuse.
    QTest::ignoreMessage(QtDebugMsg,
                         "Spectrum: 74899 samples are too many for the spectrum (at most 74898)");
    QMetaObject::invokeMethod(kit.tab, "plot");
    QVERIFY(plot->graph(0)->data()->isEmpty());
    // The raw trace still shows them all.
    showPage(kit, 0);
    QCOMPARE(kit.child<QCustomPlot>("rawPlot_wdgt")->graph(0)->data()->size(), 74899);
}

void UsbPlotsTest::problemsAreSaidOncePerChange_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("plotName");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("spectrum") << 1 << "spectrum_wdgt"
                              << "Spectrum: ";
    QTest::newRow("range") << 2 << "rangeSpectrum_wdgt"
                           << "Range: ";
    QTest::newRow("Doppler") << 3 << "dopplerPlot_wdgt"
                             << "Doppler: ";
}

void UsbPlotsTest::problemsAreSaidOncePerChange()
{
    // Continuous collection plots frame after frame: a frame that cannot be
    // drawn is said once, not at every frame, until something changes.
    QFETCH(int, page);
    QFETCH(QString, plotName);
    QFETCH(QString, prefix);
    Kit kit;
    // A usable sweep, so the range page's only problem is the samples themselves.
    setSweep(kit, "24", "24.2", "1");
    // The name comes from the data table as a QString and is passed to findChild as Latin-1.
    auto* plot = kit.child<QCustomPlot>(plotName.toLatin1());
    QVector<double> bad = toneVolts(64, 0.5, 1000, 50e-6);
    // One NaN sample is enough to refuse the whole frame.
    bad[3] = qQNaN();
    const QString notFinite = prefix + "The samples hold values that are not finite numbers";
    const QString tooMany = prefix + "74899 samples are too many for the spectrum (at most 74898)";

    // Collects debug messages; each taken() hands back those given since the previous call.
    LogCapture log;
    kit.tab->samples = bad;
    plotOn(kit, page);
    for (int frame = 0; frame < 5; ++frame)
        QMetaObject::invokeMethod(kit.tab, "plot");
    // Six plots of the same bad frame, one message.
    QCOMPARE(log.taken(), QStringList{notFinite});
    QVERIFY(plot->graph(0)->data()->isEmpty());

    // Another problem is said at once.
    kit.tab->samples = QVector<double>(74899, 0.1);
    QMetaObject::invokeMethod(kit.tab, "plot");
    QMetaObject::invokeMethod(kit.tab, "plot");
    // Two frames, one message, because it differs from the last.
    QCOMPARE(log.taken(), QStringList{tooMany});

    // A frame that can be drawn says nothing; the same problem after it is
    // said again.
    kit.tab->samples = toneVolts(64, 0.5, 1000, 50e-6);
    QMetaObject::invokeMethod(kit.tab, "plot");
    // The good frame draws its 224 points and clears the remembered problem.
    QCOMPARE(plot->graph(0)->data()->size(), 224);
    kit.tab->samples = bad;
    QMetaObject::invokeMethod(kit.tab, "plot");
    QMetaObject::invokeMethod(kit.tab, "plot");
    QCOMPARE(log.taken(), QStringList{notFinite});
}

void UsbPlotsTest::targetAtItsRange_data()
{
    QTest::addColumn<int>("kitIndex");
    QTest::addColumn<double>("range");
    QTest::addColumn<int>("n");
    QTest::newRow("1.5 m, fast kit") << 0 << 1.5 << 1024;
    QTest::newRow("3.2 m, fast kit") << 0 << 3.2 << 1024;
    QTest::newRow("5.7 m, standard kit") << 1 << 5.7 << 1024;
    QTest::newRow("2.45 m, standard kit, 4096") << 1 << 2.45 << 4096;
}

void UsbPlotsTest::targetAtItsRange()
{
    QFETCH(int, kitIndex);
    QFETCH(double, range);
    QFETCH(int, n);
    SimKit sim(kitIndex);
    // Only the one target is left, so the strongest peak is its own.
    sim.model->clearTargets();
    sim.model->addTarget(kitsim::Target::fixed(range, 0.8));
    sim.refresh();
    // The sweep fields now hold the kit's values, which the range conversion reads.
    QCOMPARE(sim.child<QLineEdit>("stopFreq_txt")->text(), QString("24.2"));
    // Switch to the range page before collecting, so the new frame is drawn there.
    sim.child<QTabWidget>("plot_tab")->setCurrentIndex(2);
    sim.collect(n);

    auto* plot = sim.child<QCustomPlot>("rangeSpectrum_wdgt");
    const QVector<double> x = keys(plot);
    const QVector<double> y = values(plot);
    // 7n / 2 points, as on the spectrum pages.
    QCOMPARE(x.size(), 7 * n / 2);
    const double bin = x[1] - x[0];
    const double found = x[peakIndex(y)];
    // The peak must lie within one bin of the target's range.
    QVERIFY2(qAbs(found - range) <= bin, qPrintable(QString("peak at %1 m").arg(found)));
    // The axes fit the profile: up to the range of half the sample rate.
    QVERIFY(near(plot->xAxis->range(), 0, x.last()));
}

void UsbPlotsTest::moverAtItsDopplerShift_data()
{
    QTest::addColumn<double>("speed");
    QTest::newRow("0.4 m/s away") << 0.4;
    QTest::newRow("1.5 m/s away") << 1.5;
    QTest::newRow("0.8 m/s closing") << -0.8;
}

void UsbPlotsTest::moverAtItsDopplerShift()
{
    QFETCH(double, speed);
    SimKit sim(1);
    sim.model->clearTargets();
    sim.model->addTarget(kitsim::Target::mover(3.0, 0.8, speed, 0.5, 10.0));
    sim.refresh();
    // The sweep type button tells the kit to stop sweeping.
    sim.child<QRadioButton>("continuousWave_rdbtn")->click();
    // The model itself must have taken the new sweep type.
    QCOMPARE(sim.model->sweepType(), int(kitsim::KitModel::ContinuousWave));
    sim.child<QTabWidget>("plot_tab")->setCurrentIndex(3);
    sim.collect(1024);

    // Carrier 24 GHz, two-way path: 2 v f0 / c.
    const double shift = qAbs(2 * speed * 24e9 / 3e8);
    // 0.4 m/s gives 64 Hz, 1.5 m/s 240 Hz, and 0.8 m/s closing 128 Hz, the sign dropped because
    // the plotted keys start at zero.
    auto* plot = sim.child<QCustomPlot>("dopplerPlot_wdgt");
    const QVector<double> x = keys(plot);
    const QVector<double> y = values(plot);
    const double bin = x[1] - x[0];
    const double found = x[peakIndex(y)];
    QVERIFY2(qAbs(found - shift) <= bin, qPrintable(QString("peak at %1 Hz").arg(found)));
    QCOMPARE(plot->xAxis->label(), QString("Doppler Shift (Hz)"));
}

void UsbPlotsTest::zoomBoxes_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("xBox");
    QTest::addColumn<QString>("yBox");
    QTest::newRow("raw") << "rawPlot_wdgt"
                         << "rawPlot_zoomX"
                         << "rawPlot_zoomY";
    QTest::newRow("spectrum") << "spectrum_wdgt"
                              << "specPlot_zoomX"
                              << "specPlot_zoomY";
    QTest::newRow("range") << "rangeSpectrum_wdgt"
                           << "rangePlot_zoomX"
                           << "rangePlot_zoomY";
    QTest::newRow("doppler") << "dopplerPlot_wdgt"
                             << "doppler_zoomX"
                             << "doppler_zoomY";
    QTest::newRow("raw map") << "rawTime_wdgt"
                             << "rawTime_zoomX"
                             << "rawTime_zoomY";
    QTest::newRow("frequency map") << "FrequencyVsTimePlot_wdgt"
                                   << "freqVtime_zoomX"
                                   << "freqVtime_zoomY";
}

void UsbPlotsTest::zoomBoxes()
{
    QFETCH(QString, widget);
    QFETCH(QString, xBox);
    QFETCH(QString, yBox);
    Kit kit;
    auto* plot = kit.tab->findChild<QCustomPlot*>(widget);
    auto* x = kit.tab->findChild<QCheckBox*>(xBox);
    auto* y = kit.tab->findChild<QCheckBox*>(yBox);
    // Both boxes start checked, as linePlotsAsBuilt also finds.
    QVERIFY(x->isChecked() && y->isChecked());
    auto zoom = [&] { return plot->interactions().testFlag(QCP::iRangeZoom); };
    auto along = [&] { return plot->axisRect(0)->rangeZoom(); };

    // Each box governs one orientation: x unchecked leaves vertical zoom only, and with both
    // unchecked the zoom interaction itself is off.
    x->click();
    QVERIFY(zoom());
    QCOMPARE(along(), Qt::Orientations(Qt::Vertical));
    y->click();
    QVERIFY(!zoom());
    x->click();
    QVERIFY(zoom());
    QCOMPARE(along(), Qt::Orientations(Qt::Horizontal));
    y->click();
    QCOMPARE(along(), Qt::Horizontal | Qt::Vertical);
    y->click();
    QCOMPARE(along(), Qt::Orientations(Qt::Horizontal));
    x->click();
    QVERIFY(!zoom());
    y->click();
    QVERIFY(zoom());
    QCOMPARE(along(), Qt::Orientations(Qt::Vertical));
    // Dragging is never switched off by the boxes.
    QVERIFY(plot->interactions().testFlag(QCP::iRangeDrag));
    // Only clicks count: setting a box from the program changes nothing.
    x->setChecked(true);
    // x now shows checked, since setChecked emits no clicked signal; zoom stays vertical only.
    QCOMPARE(along(), Qt::Orientations(Qt::Vertical));
}

void UsbPlotsTest::wheelAndDrag()
{
    Kit kit;
    kit.tab->resize(1000, 700);
    // Shown on screen so real wheel and mouse events reach the plot.
    kit.tab->show();
    showPage(kit, 1);
    auto* plot = kit.child<QCustomPlot>("spectrum_wdgt");
    QVERIFY(QTest::qWaitForWindowExposed(kit.tab));
    // Lays the plot out so the axis rect has its real size before its centre is taken.
    plot->replot();
    const QPointF centre = plot->axisRect()->rect().center();
    // Wide enough that a 60-pixel drag is a real pan.
    QVERIFY(plot->axisRect()->rect().width() > 100);

    auto wheel = [&] {
        // One wheel notch of 120 towards zooming in, at the centre of the axis rect.
        QWheelEvent e(centre, plot->mapToGlobal(centre.toPoint()), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(plot, &e);
    };
    auto mouse = [&](QEvent::Type type, QPointF at, Qt::MouseButtons held) {
        // Press and release name LeftButton as the button that changed; a move names none and
        // reports it only as held.
        QMouseEvent e(type, at, plot->mapToGlobal(at.toPoint()),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                      Qt::NoModifier);
        QApplication::sendEvent(plot, &e);
    };
    // The spectrum reset restores 0 .. 10000 by −120 .. 0.
    auto reset = [&] { kit.child<QPushButton>("specPlot_axesReset_btn")->click(); };
    const QCPRange x0(0, 10000), y0(-120, 0);

    // Both boxes: the wheel zooms in along both axes.
    wheel();
    QVERIFY(plot->xAxis->range().size() < x0.size());
    QVERIFY(plot->yAxis->range().size() < y0.size());
    reset();
    QVERIFY(near(plot->xAxis->range(), 0, 10000) && near(plot->yAxis->range(), -120, 0));

    // y only.
    kit.child<QCheckBox>("specPlot_zoomX")->click();
    wheel();
    QVERIFY(near(plot->xAxis->range(), 0, 10000));
    QVERIFY(plot->yAxis->range().size() < y0.size());
    reset();

    // Neither: the wheel does nothing, but dragging still pans.
    kit.child<QCheckBox>("specPlot_zoomY")->click();
    wheel();
    QVERIFY(near(plot->xAxis->range(), 0, 10000) && near(plot->yAxis->range(), -120, 0));
    mouse(QEvent::MouseButtonPress, centre, Qt::LeftButton);
    mouse(QEvent::MouseMove, centre + QPointF(60, 40), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, centre + QPointF(60, 40), Qt::NoButton);
    // Dragging right and down moves the view the other way: x lower goes below 0 and y upper above
    // 0.
    QVERIFY2(plot->xAxis->range().lower < 0, describe(plot->xAxis->range()));
    QVERIFY2(plot->yAxis->range().upper > 0, describe(plot->yAxis->range()));
    // The span is unchanged: a pan, not a zoom.
    QVERIFY(qAbs(plot->xAxis->range().size() - x0.size()) < 1e-6);
}

void UsbPlotsTest::resetLinePlots_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("button");
    QTest::addColumn<double>("xUpper");
    QTest::addColumn<double>("yLower");
    QTest::addColumn<double>("yUpper");
    // Raw resets to the 200-sample frame, 0 .. 199 × 50e-6 s, and a fixed −2.5 .. 2.5 V.
    QTest::newRow("raw") << "rawPlot_wdgt"
                         << "zoomRaw2Fit_btn" << 199 * 50e-6 << -2.5 << 2.5;
    QTest::newRow("spectrum") << "spectrum_wdgt"
                              << "specPlot_axesReset_btn" << 10000.0 << -120.0 << 0.0;
    // 200 samples pad to 1400 points and 700 range bins; the last, 699, sits at 699 × 20000 / 1400
    // × 3e8 / 4e11 ≈ 7.49 m.
    QTest::newRow("range") << "rangeSpectrum_wdgt"
                           << "resetRangeAxes_btn" << 699 * 20000.0 / 1400 * 3e8 / 4e11 << -120.0
                           << 0.0;
    // Spectrum and Doppler reset to fixed limits whatever was drawn.
    QTest::newRow("doppler") << "dopplerPlot_wdgt"
                             << "resetDopplerAxes_btn" << 10000.0 << -120.0 << 0.0;
}

void UsbPlotsTest::resetLinePlots()
{
    QFETCH(QString, widget);
    QFETCH(QString, button);
    QFETCH(double, xUpper);
    QFETCH(double, yLower);
    QFETCH(double, yUpper);
    Kit kit;
    setSweep(kit, "24", "24.2", "1");
    // A 200-sample frame drawn on the raw and range pages sets their limits.
    kit.tab->samples = toneVolts(200, 0.5, 1000, 50e-6);
    plotOn(kit, 0);
    // Drawing the range page sets maxRange, which its reset button uses.
    plotOn(kit, 2);
    auto* plot = kit.tab->findChild<QCustomPlot*>(widget);
    // The axes are moved well away before the click, so the check proves the reset.
    plot->xAxis->setRange(123, 456);
    plot->yAxis->setRange(-7, 7);
    kit.tab->findChild<QPushButton*>(button)->click();
    QVERIFY2(near(plot->xAxis->range(), 0, xUpper), describe(plot->xAxis->range()));
    QVERIFY2(near(plot->yAxis->range(), yLower, yUpper), describe(plot->yAxis->range()));
}

void UsbPlotsTest::resetMaps()
{
    Kit kit;
    setSweep(kit, "24", "24.2", "1");
    kit.tab->samples = toneVolts(64, 0.5, 1000, 50e-6);
    // Pages 4 and 5 are the two colour maps; plotting writes some of their cells.
    plotOn(kit, 4);
    plotOn(kit, 5);

    struct MapPage {
        const char* widget;
        const char* button;
        QCPColorMap* map;
        QCPColorScale* scale;
    };
    const MapPage pages[] = {
        {"rawTime_wdgt", "resetRawTimeAxes_btn", kit.tab->rawTimeMap, kit.tab->rawTimeScale},
        {"FrequencyVsTimePlot_wdgt", "resetFreqVTimeAxes_btn", kit.tab->freqTimeMap,
         kit.tab->freqTimeScale}};
    for (const MapPage& page : pages) {
        auto* plot = kit.tab->findChild<QCustomPlot*>(page.widget);
        bool found = false;
        // The map's own key and value spans are what the reset must show.
        const QCPRange keysSpan = page.map->getKeyRange(found);
        QVERIFY(found);
        const QCPRange valuesSpan = page.map->getValueRange(found);
        // The colours go back to the span of the written cells (the others
        // hold no value).
        double lowest = qInf(), highest = -qInf();
        QCPColorMapData* cells = page.map->data();
        // lowest and highest start at +inf and −inf, so the first written cell sets both.
        for (int k = 0; k < cells->keySize(); ++k) {
            for (int v = 0; v < cells->valueSize(); ++v) {
                if (std::isnan(cells->cell(k, v)))
                    continue;
                lowest = qMin(lowest, cells->cell(k, v));
                highest = qMax(highest, cells->cell(k, v));
            }
        }
        // On a map of one level the reset colour range could not be told from any other.
        QVERIFY(highest > lowest);

        plot->xAxis->setRange(40, 50);
        plot->yAxis->setRange(-3, -2);
        // The colour range is moved too, so all three resets are checked.
        page.scale->setDataRange(QCPRange(1000, 2000));
        kit.tab->findChild<QPushButton*>(page.button)->click();
        QVERIFY2(near(plot->xAxis->range(), keysSpan.lower, keysSpan.upper), page.widget);
        QVERIFY2(near(plot->yAxis->range(), valuesSpan.lower, valuesSpan.upper), page.widget);
        QVERIFY2(near(page.scale->dataRange(), lowest, highest, 1e-6),
                 describe(page.scale->dataRange()));
    }
}

// QTEST_MAIN gives the widgets a QApplication.
QTEST_MAIN(UsbPlotsTest)
#include "test_usbplots.moc"
