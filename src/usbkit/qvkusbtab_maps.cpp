// The USB kit page's time-history maps: "Raw Vs Time" and the frequency,
// range or velocity versus time map, one column per capture plotted on
// their page.
#include "usbkit/qvkusbtab.h"

#include "dsp/beatspectrum.h"
#include "ui_qvkusbtab.h"
#include "usbkit/timemaps.h"
#include "widgets/plotviews.h"

#include <QDebug>
#include <qcustomplot.h>


// Drawing is left to the event loop (a queued replot), so that continuous
// collection folds redundant replots into one.

namespace {

// Both maps are blank 50 x 50 grids until their first capture.
constexpr int blankSize = 50;
constexpr double blankRawRows = 100.0;

// The frequency map's colours until the first rescale, in dB: the span of
// the spectrum plots, so that the first captures show at once.
const QCPRange initialPowerRange(-120.0, 0.0);

QString tooLong(const QString& map, int n, int longest)
{
    return QStringLiteral("%1 map: a frame of %2 samples is too long for it (at most %3)")
        .arg(map)
        .arg(n)
        .arg(longest);
}

QCPColorMap* addBlankMap(QCustomPlot* plot, double valueUpper)
{
    return widgets::addBlankMap(plot, blankSize, timemaps::keyUpper, valueUpper);
}

} // namespace

void QVKUSBTab::buildTimeMaps()
{
    QCustomPlot* raw = ui->rawTime_wdgt;
    rawTimeMap = addBlankMap(raw, blankRawRows);
    addTitle(raw, QStringLiteral("Raw Vs Time"));
    raw->yAxis->setLabel(QStringLiteral("Short Time (s)"));
    raw->xAxis->setLabel(QStringLiteral("Long Time (Capture Number)"));
    rawTimeScale = widgets::addColorScale(raw, rawTimeMap, QStringLiteral("Amplitude"));
    raw->replot(QCustomPlot::rpQueuedReplot);

    QCustomPlot* freq = ui->FrequencyVsTimePlot_wdgt;
    freqTimeMap = addBlankMap(freq, timemaps::lastRowHz(0, sampleRate));
    freqTimeTitle = addTitle(freq, QStringLiteral("Range Vs Time"));
    freq->xAxis->setLabel(QStringLiteral("Capture Number"));
    freqTimeScale = widgets::addColorScale(freq, freqTimeMap, QStringLiteral("Power (dBm)"));
    freqTimeScale->setDataRange(initialPowerRange);
    // The label goes with the checked choice from the start: until the first
    // settings refresh it says that the kit's sweep is awaited.
    updateFreqTimeAxis(true);
}

void QVKUSBTab::updateRawTimeMap(const QVector<double>& w)
{
    QCustomPlot* plot = ui->rawTime_wdgt;
    QCPColorMapData* cells = rawTimeMap->data();
    const int n = w.size();
    if (n == 0)
        return;
    if (n > timemaps::longestRawFrame) {
        qDebug().noquote() << tooLong(QStringLiteral("Raw"), n, timemaps::longestRawFrame);
        return;
    }

    qDebug().noquote() << QStringLiteral("range size: ")
            + QString::number(plot->yAxis->range().size());

    if (rawTimeRows == 0 || n != rawTimeRows) {
        qDebug() << "startingOver";
        rawTimeRows = n;
        // Row i is sample i, at its time i * samplePeriod.
        cells->setRange(QCPRange(0, timemaps::keyUpper),
                        QCPRange(0, timemaps::lastRowSeconds(n, samplePeriod)));
        widgets::clearCells(cells, timemaps::columns, n);
        rawTimeColumn = 0;
    }

    // Samples that are not numbers (from a loaded file) show as 0 V.
    widgets::writeColumn(cells, rawTimeColumn, timemaps::finiteColumn(w, 0.0), n);

    rawTimeMap->setGradient(widgets::mapGradient());
    // Unwritten cells do not count (see writeColumn).
    rawTimeMap->rescaleDataRange(true);
    if (rescaleRawTimePending) {
        plot->rescaleAxes(false);
        rescaleRawTimePending = false;
    }
    plot->replot(QCustomPlot::rpQueuedReplot);

    qDebug() << int(rawTimeColumn);
    rawTimeColumn = quint8(timemaps::nextColumn(rawTimeColumn));
}

void QVKUSBTab::updateFreqTimeMap(const QVector<double>& w)
{
    QCustomPlot* plot = ui->FrequencyVsTimePlot_wdgt;
    QCPColorMapData* cells = freqTimeMap->data();
    const int n = w.size();
    if (n == 0)
        return;
    if (n > timemaps::longestFreqFrame) {
        qDebug().noquote() << tooLong(QStringLiteral("Frequency"), n, timemaps::longestFreqFrame);
        return;
    }
    // A frame without a spectrum (values that are not numbers, say) leaves
    // the map as it is: no column rather than a wrong one.
    const BeatSpectrum spectrum = beatSpectrum(*processor, w, sampleRate);
    if (!spectrum.ok) {
        qDebug().noquote() << QStringLiteral("Frequency map: ") + spectrum.error;
        return;
    }
    const QCPRange colours = freqTimeMap->dataRange();
    QVector<double> column = timemaps::levelColumn(spectrum.levels, colours.lower, colours.upper);
    if (column.isEmpty()) {
        qDebug().noquote() << QStringLiteral(
            "Frequency map: The spectrum has no finite level (samples beyond single precision)");
        return;
    }
    // The DC bin, emptied by the mean removal, shows its neighbour's level,
    // as on the line plots: left as it is, its rounding noise (some -220 dB)
    // would stretch the colours far below every real level.
    if (column.size() > 1)
        column[0] = column[1];

    if (freqTimeRows == 0 || n != freqTimeRows) {
        qDebug() << "startingOver";
        freqTimeRows = n;
        widgets::clearCells(cells, timemaps::columns, timemaps::freqRows(n));
        freqTimeColumn = 0;
        // The rows are the bins of the new frame length.
        updateFreqTimeAxis();
    }
    const int h = spectrum.levels.size();
    qDebug().noquote() << QStringLiteral("tmpArraySize: ") + QString::number(h);
    qDebug().noquote() << QStringLiteral("bufferArraySize: ") + QString::number(h);

    widgets::writeColumn(cells, freqTimeColumn, column, qMin(h, cells->valueSize()));

    freqTimeMap->setGradient(widgets::mapGradient());
    if (rescaleFreqTimePending) {
        plot->rescaleAxes(false);
        rescaleFreqTimePending = false;
    }
    plot->replot(QCustomPlot::rpQueuedReplot);

    freqTimeColumn = quint8(timemaps::nextColumn(freqTimeColumn));
}

void QVKUSBTab::updateFreqTimeAxis(bool fitView)
{
    using timemaps::Axis;
    Axis choice = Axis::None;
    if (ui->setFreqAxis_rdbn->isChecked())
        choice = Axis::Frequency;
    else if (ui->setVelocityAxis_rdbn->isChecked())
        choice = Axis::Velocity;
    else if (ui->setRangeAxis_rdbn->isChecked())
        choice = Axis::Range;
    // The rows are the beat spectrum's bins at the kit's own sample rate.
    const timemaps::ValueAxis axis = timemaps::valueAxis(
        choice, ui->startFreq_txt->text(), ui->stopFreq_txt->text(), ui->ramptime_txt->text(),
        timemaps::lastRowHz(int(freqTimeRows), sampleRate));
    if (!axis.changesAxis)
        return;

    // Said once, not at every refresh.
    if (axis.problem != freqTimeAxisProblem) {
        freqTimeAxisProblem = axis.problem;
        if (!axis.problem.isEmpty())
            qDebug().noquote() << axis.problem;
    }

    QCustomPlot* plot = ui->FrequencyVsTimePlot_wdgt;
    QCPColorMapData* cells = freqTimeMap->data();
    bool changed = false;
    // Without a usable bound the rows keep their span, but the axis shows no
    // numbers: its label and title follow the choice, and numbers of another
    // choice would contradict them.
    if (axis.usable) {
        const QCPRange values(0, axis.upper);
        if (cells->valueRange() != values) {
            cells->setRange(QCPRange(0, timemaps::keyUpper), values);
            changed = true;
        }
    }
    if (plot->yAxis->tickLabels() != axis.usable) {
        plot->yAxis->setTickLabels(axis.usable);
        changed = true;
    }
    if (plot->yAxis->label() != axis.label) {
        plot->yAxis->setLabel(axis.label);
        changed = true;
    }
    if (freqTimeTitle->text() != axis.title) {
        freqTimeTitle->setText(axis.title);
        changed = true;
    }

    // The settings refresh runs every second: the view is fitted only when
    // the axis means something new (or on the user's click), so that the
    // user's zoom and pan last. The colours follow the levels every time.
    if (changed || fitView)
        plot->rescaleAxes(false);
    widgets::fitColours(freqTimeScale);
    plot->replot(QCustomPlot::rpQueuedReplot);
}

// A click fits the view, also on the choice already checked: the way back
// to the whole map after zooming.
void QVKUSBTab::on_setFreqAxis_rdbn_clicked()
{
    updateFreqTimeAxis(true);
}

void QVKUSBTab::on_setRangeAxis_rdbn_clicked()
{
    updateFreqTimeAxis(true);
}

void QVKUSBTab::on_setVelocityAxis_rdbn_clicked()
{
    updateFreqTimeAxis(true);
}
