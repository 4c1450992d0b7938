// The USB kit page's line plots: their construction, the labels and kit
// parameters of the shared page series, and the zoom and reset controls of
// all six plot pages. What a frame becomes on them is drawn on the frame's
// road (qvkusbtab_capture.cpp).
#include "usbkit/qvkusbtab.h"

#include "dsp/beatspectrum.h"
#include "dsp/pageseries.h"
#include "ui_qvkusbtab.h"
#include "usbkit/timemaps.h"
#include "widgets/plotviews.h"

#include <QCheckBox>
#include <qcustomplot.h>

namespace {

// Axis spans the plots open with and their reset buttons return to.
constexpr double adcLowest = -2.5;   // V
// The ADC span, in volts, that the raw plot's fit button restores on its y axis.
constexpr double adcHighest = 2.5;   // V
constexpr double powerLowest = -120; // dBm
constexpr double powerHighest = 0;   // dBm
// Half the standard kit's 20 kHz sample rate. It is the x span that the spectrum and Doppler plots
// open with and that their reset buttons restore.
constexpr double beatBand = timemaps::topBeatHz;

// Before the first capture the raw plot spans a default frame.
constexpr int defaultFrameSamples = 1024;
// The kit's power-up sweep: 24.0 to 24.2 GHz in 1 ms.
constexpr double powerUpStartGHz = 24.0;
// The stop frequency and ramp time of the power-up sweep, in GHz and ms. They give the range axis
// its opening span before any settings have been read.
constexpr double powerUpStopGHz = 24.2;
constexpr double powerUpRampMs = 1.0;

} // namespace

// Every power plot shares the y span of -120 to 0 dBm. Only the x bound changes: the beat band for
// the spectrum and Doppler plots, maxRange for the range plot.
void QVKUSBTab::setPowerRanges(QCustomPlot* plot, double xUpper)
{
    widgets::setAxisRanges(plot, xUpper, powerLowest, powerHighest);
}

// The title element is returned so that a caller can change its text later. The frequency map
// keeps its title this way and rewrites it when the axis choice changes.
QCPTextElement* QVKUSBTab::addTitle(QCustomPlot* plot, const QString& text)
{
    return widgets::addTitle(plot, text, widgets::largeTitleFont(plot));
}

// Only the range and Doppler plots get their axis labels here, from the page series. The raw plot
// gets no range at this point; its fit button supplies one later from rawTimeMax.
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

    // This is the time of the last sample of a default 1024-sample frame. At a 50 µs sample period
    // it is 1023 × 50 µs = 51.15 ms.
    rawTimeMax = (defaultFrameSamples - 1) * samplePeriod;
    // This is the range at which the beat frequency reaches half the sample rate, using the
    // power-up sweep's slope. The range reset button uses it as its x bound.
    maxRange =
        sampleRate / 2 * kSpeedOfLight / rangeSlope(powerUpStartGHz, powerUpStopGHz, powerUpRampMs);
    // A flag is set here and the range axes are not reset at this point.
    resetRangeAxesPending = true;
}

plotpage::Kit QVKUSBTab::seriesKit() const
{
    // Only the sample period and the Doppler axis are set; every other member of the kit keeps its
    // default.
    plotpage::Kit kit;
    kit.samplePeriod = samplePeriod;
    // This page's Doppler plot is over the Doppler shift itself.
    kit.doppler = plotpage::DopplerAxis::Frequency;
    return kit;
}

void QVKUSBTab::setLabels(QCustomPlot* plot, int page) const
{
    // The data arguments are empty because only the series' axis labels are used here.
    const plotpage::Series labels = plotpage::pageSeries(*processor, page, {}, {}, seriesKit());
    plot->yAxis->setLabel(labels.yLabel);
    plot->xAxis->setLabel(labels.xLabel);
}

// Each zoom box passes its partner box on the same plot along with its own axis and state.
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
    widgets::zoomBoxClicked(ui->FrequencyVsTimePlot_wdgt, Qt::Horizontal, checked,
                            ui->freqVtime_zoomY);
}

void QVKUSBTab::on_freqVtime_zoomY_clicked(bool checked)
{
    widgets::zoomBoxClicked(ui->FrequencyVsTimePlot_wdgt, Qt::Vertical, checked,
                            ui->freqVtime_zoomX);
}

// The raw plot is fitted to fixed spans rather than to its data: ±2.5 V, and 0 to the time of the
// last sample.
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

// Unlike the other power plots, the range plot resets its x axis to maxRange instead of the beat
// band.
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

// The two maps reset by fitting their axes to the data. Their colour scales are refitted too,
// because the colours are kept apart from the axes.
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
