// The USB kit page's line plots: what each capture becomes on the raw,
// spectrum, range and Doppler pages, and the zoom and reset controls of all
// six plot pages.
#include "qvkusbtab.h"

#include "beatspectrum.h"
#include "capturedecode.h"
#include "pageseries.h"
#include "plotviews.h"
#include "timemaps.h"
#include "ui_qvkusbtab.h"

#include <QCheckBox>
#include <QDebug>
#include <QTimer>
#include <cmath>
#include <qcustomplot.h>

namespace {

// Plot pages, in the order of the plot tab widget: the line plot pages both
// kits show, then the two time-history maps.
enum Page {
    RawPage = plotpage::RawPage,
    SpectrumPage = plotpage::SpectrumPage,
    RangePage = plotpage::RangePage,
    DopplerPage = plotpage::DopplerPage,
    RawTimePage,
    FreqTimePage
};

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
    widgets::setAxisRanges(plot, xUpper, powerLowest, powerHighest);
}

} // namespace

QCPTextElement* QVKUSBTab::addTitle(QCustomPlot* plot, const QString& text)
{
    return widgets::addTitle(plot, text, widgets::largeTitleFont(plot));
}

void QVKUSBTab::buildLinePlots()
{
    widgets::buildLinePlot(ui->rawPlot_wdgt);
    addTitle(ui->rawPlot_wdgt, QStringLiteral("Raw Data"));

    widgets::buildLinePlot(ui->spectrum_wdgt);
    addTitle(ui->spectrum_wdgt, QStringLiteral("Beat Frequency Spectrum Plot"));
    setPowerRanges(ui->spectrum_wdgt, beatBand);

    widgets::buildLinePlot(ui->rangeSpectrum_wdgt);
    addTitle(ui->rangeSpectrum_wdgt, QStringLiteral("Range Plot"));
    setPowerRanges(ui->rangeSpectrum_wdgt, beatBand);
    setLabels(ui->rangeSpectrum_wdgt, RangePage);

    widgets::buildLinePlot(ui->dopplerPlot_wdgt);
    addTitle(ui->dopplerPlot_wdgt, QStringLiteral("Doppler Plot"));
    setPowerRanges(ui->dopplerPlot_wdgt, beatBand);
    setLabels(ui->dopplerPlot_wdgt, DopplerPage);

    rawTimeMax = (defaultFrameSamples - 1) * samplePeriod;
    maxRange = sampleRate / 2 * kSpeedOfLight / rangeSlope(powerUpStartGHz, powerUpStopGHz, powerUpRampMs);
    resetRangeAxesPending = true;
}

void QVKUSBTab::acceptFrame(const QVector<double>& frame, FrameOrigin origin)
{
    switch (origin) {
    case FrameOrigin::Collect:
        // Collect keeps the frame before for clutter cancellation, and the
        // history for averaging.
        previousSamples = samples;
        samples = frame;
        capture::updateCaptureHistory(&captureHistory, &samples, captureAverage, subtractAverage);
        break;
    case FrameOrigin::Series:
        // The timed series neither cancels nor averages: its frames are
        // saved as they came.
        samples = frame;
        break;
    case FrameOrigin::Loaded:
        // A loaded frame arrived whole, as far as the page can tell.
        previousSamples = samples;
        samples = frame;
        frameProblem.clear();
        break;
    }
    plot();
}

plotpage::Kit QVKUSBTab::seriesKit() const
{
    plotpage::Kit kit;
    kit.samplePeriod = samplePeriod;
    kit.sampleRate = sampleRate;
    // This page's Doppler plot is over the Doppler shift itself.
    kit.doppler = plotpage::DopplerAxis::Frequency;
    return kit;
}

void QVKUSBTab::setLabels(QCustomPlot* plot, int page) const
{
    const plotpage::Series labels = plotpage::pageSeries(*processor, page, {}, {}, seriesKit());
    plot->yAxis->setLabel(labels.yLabel);
    plot->xAxis->setLabel(labels.xLabel);
}

void QVKUSBTab::plot()
{
    if (samples.isEmpty())
        return;
    const QVector<double> w =
        capture::cancelClutter(samples, previousSamples, twoPulseCancellation);
    switch (ui->plot_tab->currentIndex()) {
    case RawPage:
    case SpectrumPage:
    case RangePage:
    case DopplerPage:
        plotLine(ui->plot_tab->currentIndex(), w);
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

void QVKUSBTab::plotLine(int page, const QVector<double>& w)
{
    plotpage::Sweep sweep;
    sweep.startGHz = ui->startFreq_txt->text();
    sweep.stopGHz = ui->stopFreq_txt->text();
    sweep.rampMs = ui->ramptime_txt->text();
    const plotpage::Series s = plotpage::pageSeries(*processor, page, w, sweep, seriesKit());
    QCustomPlot* plot = nullptr;
    switch (page) {
    case RawPage:
        plot = ui->rawPlot_wdgt;
        widgets::showSeries(plot, s.x, s.y);
        plot->xAxis->setLabel(s.xLabel);
        plot->yAxis->setLabel(s.yLabel);
        widgets::followExtent(plot, &rawTimeMax, s.x.last());
        break;
    case SpectrumPage:
        plot = ui->spectrum_wdgt;
        showLevels(plot, s, QStringLiteral("Spectrum: "), &spectrumProblem);
        plot->yAxis->setLabel(s.yLabel);
        plot->xAxis->setLabel(s.xLabel);
        break;
    case RangePage:
        plot = ui->rangeSpectrum_wdgt;
        if (showLevels(plot, s, QStringLiteral("Range: "), &rangeProblem)) {
            maxRange = s.x.last();
            if (resetRangeAxesPending) {
                setPowerRanges(plot, maxRange);
                resetRangeAxesPending = false;
            }
        }
        break;
    case DopplerPage:
        plot = ui->dopplerPlot_wdgt;
        showLevels(plot, s, QStringLiteral("Doppler: "), &dopplerProblem);
        break;
    default:
        return;
    }
    widgets::replotQueued(plot);
}

bool QVKUSBTab::showLevels(QCustomPlot* plot, const plotpage::Series& s, const QString& page,
                           QString* lastProblem)
{
    if (!s.error.isEmpty()) {
        // No curve rather than one that belongs to another frame.
        reportOnce(lastProblem, page + s.error);
        widgets::clearSeries(plot);
        return false;
    }
    reportOnce(lastProblem, QString());
    widgets::showSeries(plot, s.x, s.y, widgets::NonFinite::Gap);
    return true;
}

void QVKUSBTab::on_rawPlot_zoomX_clicked(bool checked)
{
    widgets::zoomBoxClicked(ui->rawPlot_wdgt, Qt::Horizontal, checked, ui->rawPlot_zoomY);
}

void QVKUSBTab::on_rawPlot_zoomY_clicked(bool checked)
{
    widgets::zoomBoxClicked(ui->rawPlot_wdgt, Qt::Vertical, checked, ui->rawPlot_zoomX);
}

void QVKUSBTab::on_specPlot_zoomX_clicked(bool checked)
{
    widgets::zoomBoxClicked(ui->spectrum_wdgt, Qt::Horizontal, checked, ui->specPlot_zoomY);
}

void QVKUSBTab::on_specPlot_zoomY_clicked(bool checked)
{
    widgets::zoomBoxClicked(ui->spectrum_wdgt, Qt::Vertical, checked, ui->specPlot_zoomX);
}

void QVKUSBTab::on_rangePlot_zoomX_clicked(bool checked)
{
    widgets::zoomBoxClicked(ui->rangeSpectrum_wdgt, Qt::Horizontal, checked, ui->rangePlot_zoomY);
}

void QVKUSBTab::on_rangePlot_zoomY_clicked(bool checked)
{
    widgets::zoomBoxClicked(ui->rangeSpectrum_wdgt, Qt::Vertical, checked, ui->rangePlot_zoomX);
}

void QVKUSBTab::on_doppler_zoomX_clicked(bool checked)
{
    widgets::zoomBoxClicked(ui->dopplerPlot_wdgt, Qt::Horizontal, checked, ui->doppler_zoomY);
}

void QVKUSBTab::on_doppler_zoomY_clicked(bool checked)
{
    widgets::zoomBoxClicked(ui->dopplerPlot_wdgt, Qt::Vertical, checked, ui->doppler_zoomX);
}

void QVKUSBTab::on_rawTime_zoomX_clicked(bool checked)
{
    widgets::zoomBoxClicked(ui->rawTime_wdgt, Qt::Horizontal, checked, ui->rawTime_zoomY);
}

void QVKUSBTab::on_rawTime_zoomY_clicked(bool checked)
{
    widgets::zoomBoxClicked(ui->rawTime_wdgt, Qt::Vertical, checked, ui->rawTime_zoomX);
}

void QVKUSBTab::on_freqVtime_zoomX_clicked(bool checked)
{
    widgets::zoomBoxClicked(ui->FrequencyVsTimePlot_wdgt, Qt::Horizontal, checked, ui->freqVtime_zoomY);
}

void QVKUSBTab::on_freqVtime_zoomY_clicked(bool checked)
{
    widgets::zoomBoxClicked(ui->FrequencyVsTimePlot_wdgt, Qt::Vertical, checked, ui->freqVtime_zoomX);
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
    widgets::fitColours(rawTimeScale);
    ui->rawTime_wdgt->replot();
}

void QVKUSBTab::on_resetFreqVTimeAxes_btn_clicked()
{
    ui->FrequencyVsTimePlot_wdgt->rescaleAxes(false);
    widgets::fitColours(freqTimeScale);
    ui->FrequencyVsTimePlot_wdgt->replot();
}
