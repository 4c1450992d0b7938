// The USB kit page's line plots: what each capture becomes on the raw,
// spectrum, range and Doppler pages, and the zoom and reset controls of all
// six plot pages.
#include "qvkusbtab.h"

#include "beatspectrum.h"
#include "capturedecode.h"
#include "timemaps.h"
#include "ui_qvkusbtab.h"

#include <QCheckBox>
#include <QDebug>
#include <QTimer>
#include <cmath>
#include <qcustomplot.h>

namespace {

// Plot pages, in the order of the plot tab widget.
enum Page { RawPage = 0, SpectrumPage, RangePage, DopplerPage, RawTimePage, FreqTimePage };

// Axis spans the plots open with and their reset buttons return to.
constexpr double adcLowest = -2.5;   // V
constexpr double adcHighest = 2.5;   // V
constexpr double powerLowest = -120; // dBm
constexpr double powerHighest = 0;   // dBm
constexpr double beatBand = timemaps::topBeatHz;

// Before the first capture the raw plot spans a default frame.
constexpr int defaultFrameSamples = 1024;
// The kit's power-up sweep: 24.0 to 24.2 GHz in 1 ms.
constexpr double powerUpStartGHz = 24.0;
constexpr double powerUpStopGHz = 24.2;
constexpr double powerUpRampMs = 1.0;

const QString powerLabel = QStringLiteral("Power (dBm)");

// One graph, dragged and zoomed with the mouse.
void buildLinePlot(QCustomPlot* plot)
{
    plot->clearGraphs();
    plot->addGraph();
    plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
}

// A page whose frame cannot be drawn says why once, not at every frame of a
// continuous collection; the next problem after a drawn frame is said again.
void reportOnce(QString* last, const QString& problem)
{
    if (!problem.isEmpty() && problem != *last)
        qDebug().noquote() << problem;
    *last = problem;
}

void setPowerRanges(QCustomPlot* plot, double xUpper)
{
    plot->yAxis->setRange(powerLowest, powerHighest);
    plot->xAxis->setRange(0, xUpper);
}

// A bin without any power (an all-zero working vector, say) has no level in
// dB; it is left out of the curve instead of being drawn at minus infinity.
QVector<double> drawable(QVector<double> y)
{
    for (double& v : y) {
        if (!std::isfinite(v))
            v = qQNaN();
    }
    return y;
}

void showCurve(QCustomPlot* plot, const QVector<double>& x, const QVector<double>& y)
{
    plot->graph(0)->setData(x, drawable(y), true);
}

// Continuous collection plots as fast as frames come: drawing is left to the
// event loop, so redundant replots fold into one and input is not held up.
void replot(QCustomPlot* plot)
{
    plot->replot(QCustomPlot::rpQueuedReplot);
}

// The zoom boxes of one plot: the clicked one and its partner on the other axis.
void zoomBoxClicked(QCustomPlot* plot, Qt::Orientation axis, bool checked, const QCheckBox* partner)
{
    const Qt::Orientation other = axis == Qt::Horizontal ? Qt::Vertical : Qt::Horizontal;
    plot->setInteraction(QCP::iRangeZoom, true);
    if (checked) {
        plot->axisRect(0)->setRangeZoom(partner->isChecked() ? Qt::Horizontal | Qt::Vertical
                                                             : Qt::Orientations(axis));
    } else {
        plot->axisRect(0)->setRangeZoom(other);
        if (!partner->isChecked())
            plot->setInteraction(QCP::iRangeZoom, false);
    }
}

} // namespace

QCPTextElement* QVKUSBTab::addTitle(QCustomPlot* plot, const QString& text)
{
    QFont font = plot->font();
    font.setPointSizeF(font.pointSizeF() * 1.5);
    font.setBold(true);
    auto* title = new QCPTextElement(plot, text, font);
    plot->plotLayout()->insertRow(0);
    plot->plotLayout()->addElement(0, 0, title);
    return title;
}

void QVKUSBTab::buildLinePlots()
{
    buildLinePlot(ui->rawPlot_wdgt);
    addTitle(ui->rawPlot_wdgt, QStringLiteral("Raw Data"));

    buildLinePlot(ui->spectrum_wdgt);
    addTitle(ui->spectrum_wdgt, QStringLiteral("Beat Frequency Spectrum Plot"));
    setPowerRanges(ui->spectrum_wdgt, beatBand);

    buildLinePlot(ui->rangeSpectrum_wdgt);
    addTitle(ui->rangeSpectrum_wdgt, QStringLiteral("Range Plot"));
    setPowerRanges(ui->rangeSpectrum_wdgt, beatBand);
    ui->rangeSpectrum_wdgt->yAxis->setLabel(powerLabel);
    ui->rangeSpectrum_wdgt->xAxis->setLabel(QStringLiteral("Range (m)"));

    buildLinePlot(ui->dopplerPlot_wdgt);
    addTitle(ui->dopplerPlot_wdgt, QStringLiteral("Doppler Plot"));
    setPowerRanges(ui->dopplerPlot_wdgt, beatBand);
    ui->dopplerPlot_wdgt->yAxis->setLabel(powerLabel);
    ui->dopplerPlot_wdgt->xAxis->setLabel(QStringLiteral("Doppler Shift (Hz)"));

    rawTimeMax = (defaultFrameSamples - 1) * samplePeriod;
    maxRange = sampleRate / 2 * kSpeedOfLight / rangeSlope(powerUpStartGHz, powerUpStopGHz, powerUpRampMs);
    resetRangeAxesPending = true;
}

void QVKUSBTab::plot()
{
    if (samples.isEmpty())
        return;
    const QVector<double> w =
        capture::cancelClutter(samples, previousSamples, twoPulseCancellation);
    switch (ui->plot_tab->currentIndex()) {
    case RawPage:
        plotRaw(w);
        break;
    case SpectrumPage:
        plotSpectrum(w);
        break;
    case RangePage:
        plotRange(w);
        break;
    case DopplerPage:
        plotDoppler(w);
        break;
    case RawTimePage:
        updateRawTimeMap(w);
        break;
    case FreqTimePage:
        updateFreqTimeMap(w);
        break;
    default:
        break;
    }
    if (continuousMode)
        continuousTimer->start();
}

void QVKUSBTab::tabChanged()
{
    plot();
}

void QVKUSBTab::plotRaw(const QVector<double>& w)
{
    QCustomPlot* plot = ui->rawPlot_wdgt;
    const int n = w.size();
    QVector<double> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = i * samplePeriod;
    plot->graph(0)->setData(x, w, true);
    plot->xAxis->setLabel(QStringLiteral("Time (s)"));
    plot->yAxis->setLabel(QStringLiteral("Amplitude (V)"));
    // Only a new frame length or sample period moves the time axis; the
    // user's zoom survives frame after frame.
    if (x[n - 1] != rawTimeMax) {
        rawTimeMax = x[n - 1];
        plot->xAxis->setRange(0, rawTimeMax);
    }
    replot(plot);
}

void QVKUSBTab::plotSpectrum(const QVector<double>& w)
{
    QCustomPlot* plot = ui->spectrum_wdgt;
    const BeatSpectrum spectrum = beatSpectrum(*processor, w, sampleRate);
    if (!spectrum.ok) {
        // No curve rather than one that belongs to another capture.
        reportOnce(&spectrumProblem, QStringLiteral("Spectrum: ") + spectrum.error);
        plot->graph(0)->data()->clear();
    } else {
        reportOnce(&spectrumProblem, QString());
        showCurve(plot, frequencyAxis(spectrum), displayedPower(spectrum));
    }
    plot->yAxis->setLabel(powerLabel);
    plot->xAxis->setLabel(QStringLiteral("Frequency (Hz)"));
    replot(plot);
}

void QVKUSBTab::plotRange(const QVector<double>& w)
{
    QCustomPlot* plot = ui->rangeSpectrum_wdgt;
    const BeatSpectrum spectrum = beatSpectrum(*processor, w, sampleRate);
    QString problem;
    QVector<double> x;
    if (!spectrum.ok) {
        problem = QStringLiteral("Range: ") + spectrum.error;
    } else {
        x = rangeAxis(spectrum, ui->startFreq_txt->text().toDouble(),
                      ui->stopFreq_txt->text().toDouble(), ui->ramptime_txt->text().toDouble(),
                      &problem);
        if (x.isEmpty())
            problem = QStringLiteral("Range: ") + problem;
    }
    reportOnce(&rangeProblem, problem);
    if (!problem.isEmpty()) {
        plot->graph(0)->data()->clear();
        replot(plot);
        return;
    }

    showCurve(plot, x, displayedPower(spectrum));
    maxRange = x.last();
    if (resetRangeAxesPending) {
        setPowerRanges(plot, maxRange);
        resetRangeAxesPending = false;
    }
    replot(plot);
}

void QVKUSBTab::plotDoppler(const QVector<double>& w)
{
    QCustomPlot* plot = ui->dopplerPlot_wdgt;
    const BeatSpectrum spectrum = beatSpectrum(*processor, w, sampleRate);
    if (!spectrum.ok) {
        reportOnce(&dopplerProblem, QStringLiteral("Doppler: ") + spectrum.error);
        plot->graph(0)->data()->clear();
    } else {
        reportOnce(&dopplerProblem, QString());
        showCurve(plot, frequencyAxis(spectrum), displayedPower(spectrum));
    }
    replot(plot);
}

void QVKUSBTab::on_rawPlot_zoomX_clicked(bool checked)
{
    zoomBoxClicked(ui->rawPlot_wdgt, Qt::Horizontal, checked, ui->rawPlot_zoomY);
}

void QVKUSBTab::on_rawPlot_zoomY_clicked(bool checked)
{
    zoomBoxClicked(ui->rawPlot_wdgt, Qt::Vertical, checked, ui->rawPlot_zoomX);
}

void QVKUSBTab::on_specPlot_zoomX_clicked(bool checked)
{
    zoomBoxClicked(ui->spectrum_wdgt, Qt::Horizontal, checked, ui->specPlot_zoomY);
}

void QVKUSBTab::on_specPlot_zoomY_clicked(bool checked)
{
    zoomBoxClicked(ui->spectrum_wdgt, Qt::Vertical, checked, ui->specPlot_zoomX);
}

void QVKUSBTab::on_rangePlot_zoomX_clicked(bool checked)
{
    zoomBoxClicked(ui->rangeSpectrum_wdgt, Qt::Horizontal, checked, ui->rangePlot_zoomY);
}

void QVKUSBTab::on_rangePlot_zoomY_clicked(bool checked)
{
    zoomBoxClicked(ui->rangeSpectrum_wdgt, Qt::Vertical, checked, ui->rangePlot_zoomX);
}

void QVKUSBTab::on_doppler_zoomX_clicked(bool checked)
{
    zoomBoxClicked(ui->dopplerPlot_wdgt, Qt::Horizontal, checked, ui->doppler_zoomY);
}

void QVKUSBTab::on_doppler_zoomY_clicked(bool checked)
{
    zoomBoxClicked(ui->dopplerPlot_wdgt, Qt::Vertical, checked, ui->doppler_zoomX);
}

void QVKUSBTab::on_rawTime_zoomX_clicked(bool checked)
{
    zoomBoxClicked(ui->rawTime_wdgt, Qt::Horizontal, checked, ui->rawTime_zoomY);
}

void QVKUSBTab::on_rawTime_zoomY_clicked(bool checked)
{
    zoomBoxClicked(ui->rawTime_wdgt, Qt::Vertical, checked, ui->rawTime_zoomX);
}

void QVKUSBTab::on_freqVtime_zoomX_clicked(bool checked)
{
    zoomBoxClicked(ui->FrequencyVsTimePlot_wdgt, Qt::Horizontal, checked, ui->freqVtime_zoomY);
}

void QVKUSBTab::on_freqVtime_zoomY_clicked(bool checked)
{
    zoomBoxClicked(ui->FrequencyVsTimePlot_wdgt, Qt::Vertical, checked, ui->freqVtime_zoomX);
}

void QVKUSBTab::on_zoomRaw2Fit_btn_clicked()
{
    ui->rawPlot_wdgt->yAxis->setRange(adcLowest, adcHighest);
    ui->rawPlot_wdgt->xAxis->setRange(0, rawTimeMax);
    ui->rawPlot_wdgt->replot();
}

void QVKUSBTab::on_specPlot_axesReset_btn_clicked()
{
    setPowerRanges(ui->spectrum_wdgt, beatBand);
    ui->spectrum_wdgt->replot();
}

void QVKUSBTab::on_resetRangeAxes_btn_clicked()
{
    setPowerRanges(ui->rangeSpectrum_wdgt, maxRange);
    ui->rangeSpectrum_wdgt->replot();
}

void QVKUSBTab::on_resetDopplerAxes_btn_clicked()
{
    setPowerRanges(ui->dopplerPlot_wdgt, beatBand);
    ui->dopplerPlot_wdgt->replot();
}

void QVKUSBTab::on_resetRawTimeAxes_btn_clicked()
{
    ui->rawTime_wdgt->rescaleAxes(false);
    fitColours(rawTimeScale);
    ui->rawTime_wdgt->replot();
}

void QVKUSBTab::on_resetFreqVTimeAxes_btn_clicked()
{
    ui->FrequencyVsTimePlot_wdgt->rescaleAxes(false);
    fitColours(freqTimeScale);
    ui->FrequencyVsTimePlot_wdgt->replot();
}
