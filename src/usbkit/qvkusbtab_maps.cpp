// The USB kit page's time-history maps: "Raw Vs Time" and the frequency,
// range or velocity versus time map, one column per capture plotted on
// their page.
#include "qvkusbtab.h"

#include "beatspectrum.h"
#include "timemaps.h"
#include "ui_qvkusbtab.h"

#include <QDebug>
#include <qcustomplot.h>

// Drawing is left to the event loop (a queued replot), so that continuous
// collection folds redundant replots into one.

namespace {

// Both maps are blank 50 x 50 grids until their first capture.
constexpr int blankSize = 50;
constexpr double blankRawRows = 100.0;

// The frequency map's rows before the first capture or sweep settings: the
// beat band of the standard kit, in Hz, as the initial axis label says.
constexpr double initialFreqUpper = timemaps::topBeatHz;
// Its colours until the first rescale, in dB: the span of the spectrum
// plots, so that the first captures show at once.
const QCPRange initialPowerRange(-120.0, 0.0);

QString tooLong(const QString& map, int n, int longest)
{
    return QStringLiteral("%1 map: a frame of %2 samples is too long for it (at most %3)")
        .arg(map)
        .arg(n)
        .arg(longest);
}

// The colour scale right of the axis rectangle, kept level with it.
QCPColorScale* addColorScale(QCustomPlot* plot, QCPColorMap* map, const QString& label)
{
    auto* scale = new QCPColorScale(plot);
    plot->plotLayout()->addElement(1, 1, scale);
    scale->setLabel(label);
    map->setColorScale(scale);
    // Attaching hands the scale's own gradient to the map.
    map->setGradient(QCPColorGradient::gpJet);
    auto* margins = new QCPMarginGroup(plot);
    plot->axisRect()->setMarginGroup(QCP::msBottom | QCP::msTop, margins);
    scale->setMarginGroup(QCP::msBottom | QCP::msTop, margins);
    return scale;
}

QCPColorMap* addBlankMap(QCustomPlot* plot, double valueUpper)
{
    auto* map = new QCPColorMap(plot->xAxis, plot->yAxis);
    map->data()->setSize(blankSize, blankSize);
    map->data()->setRange(QCPRange(0, timemaps::keyUpper), QCPRange(0, valueUpper));
    map->data()->fill(0.0);
    map->setGradient(QCPColorGradient::gpJet);
    map->rescaleDataRange(true);
    plot->rescaleAxes(false);
    plot->replot(QCustomPlot::rpQueuedReplot);
    plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    return map;
}

} // namespace

void QVKUSBTab::buildTimeMaps()
{
    QCustomPlot* raw = ui->rawTime_wdgt;
    rawTimeMap = addBlankMap(raw, blankRawRows);
    addTitle(raw, QStringLiteral("Raw Vs Time"));
    raw->yAxis->setLabel(QStringLiteral("Short Time (s)"));
    raw->xAxis->setLabel(QStringLiteral("Long Time (Capture Number)"));
    rawTimeScale = addColorScale(raw, rawTimeMap, QStringLiteral("Amplitude"));
    raw->replot(QCustomPlot::rpQueuedReplot);

    QCustomPlot* freq = ui->FrequencyVsTimePlot_wdgt;
    freqTimeMap = addBlankMap(freq, initialFreqUpper);
    freqTimeTitle = addTitle(freq, QStringLiteral("Range Vs Time"));
    freq->yAxis->setLabel(QStringLiteral("Frequency (Hz)"));
    freq->xAxis->setLabel(QStringLiteral("Capture Number"));
    freqTimeScale = addColorScale(freq, freqTimeMap, QStringLiteral("Power (dBm)"));
    freqTimeScale->setDataRange(initialPowerRange);
    freq->rescaleAxes(false);
    freq->replot(QCustomPlot::rpQueuedReplot);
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

    qDebug().noquote() << QStringLiteral("range size: ") + QString::number(plot->yAxis->range().size());

    if (rawTimeRows == 0 || n != rawTimeRows) {
        qDebug() << "startingOver";
        rawTimeRows = n;
        cells->setRange(QCPRange(0, timemaps::keyUpper), QCPRange(0, n * timemaps::rawRowSeconds));
        cells->setSize(timemaps::columns, n);
        cells->fill(0.0);
        rawTimeColumn = 0;
    }

    // Samples that are not numbers (from a loaded file) show as 0 V.
    const QVector<double> column = timemaps::finiteColumn(w, 0.0);
    for (int i = 0; i < n; ++i)
        cells->setCell(rawTimeColumn, i, column[i]);

    rawTimeMap->setGradient(QCPColorGradient::gpJet);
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
    const QVector<double> column = timemaps::levelColumn(spectrum.levels, colours.lower, colours.upper);
    if (column.isEmpty()) {
        qDebug().noquote() << QStringLiteral(
            "Frequency map: The spectrum has no finite level (samples beyond single precision)");
        return;
    }

    if (freqTimeRows == 0 || n != freqTimeRows) {
        qDebug() << "startingOver";
        freqTimeRows = n;
        updateFreqTimeAxis();
        cells->setSize(timemaps::columns, timemaps::freqRows(n));
        cells->fill(0.0);
        freqTimeColumn = 0;
    }
    const int h = spectrum.levels.size();
    qDebug().noquote() << QStringLiteral("tmpArraySize: ") + QString::number(h);
    qDebug().noquote() << QStringLiteral("bufferArraySize: ") + QString::number(h);

    const int rows = qMin(h, cells->valueSize());
    for (int j = 0; j < rows; ++j)
        cells->setCell(freqTimeColumn, j, column[j]);

    freqTimeMap->setGradient(QCPColorGradient::gpJet);
    if (rescaleFreqTimePending) {
        plot->rescaleAxes(false);
        rescaleFreqTimePending = false;
    }
    plot->replot(QCustomPlot::rpQueuedReplot);

    freqTimeColumn = quint8(timemaps::nextColumn(freqTimeColumn));
}

void QVKUSBTab::updateFreqTimeAxis()
{
    using timemaps::Axis;
    Axis choice = Axis::None;
    if (ui->setFreqAxis_rdbn->isChecked())
        choice = Axis::Frequency;
    else if (ui->setVelocityAxis_rdbn->isChecked())
        choice = Axis::Velocity;
    else if (ui->setRangeAxis_rdbn->isChecked())
        choice = Axis::Range;
    const timemaps::ValueAxis axis = timemaps::valueAxis(
        choice, ui->startFreq_txt->text(), ui->stopFreq_txt->text(),
        ui->ramptime_txt->text());
    if (!axis.changesAxis)
        return;

    if (!axis.usable) {
        // The rows keep the meaning, labels and title they have; said once,
        // not at every refresh.
        if (axis.problem != freqTimeAxisProblem) {
            freqTimeAxisProblem = axis.problem;
            qDebug().noquote() << axis.problem;
        }
        return;
    }
    freqTimeAxisProblem.clear();

    QCustomPlot* plot = ui->FrequencyVsTimePlot_wdgt;
    QCPColorMapData* cells = freqTimeMap->data();
    bool changed = false;
    const QCPRange values(0, axis.upper);
    if (cells->valueRange() != values) {
        cells->setRange(QCPRange(0, timemaps::keyUpper), values);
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

    // The settings refresh runs every second: fitting the view only when the
    // axis means something new keeps the user's zoom and colour range.
    if (!changed)
        return;
    plot->rescaleAxes(false);
    // A blank map has no levels to fit the colours to.
    if (!rescaleFreqTimePending)
        freqTimeScale->rescaleDataRange(true);
    plot->replot(QCustomPlot::rpQueuedReplot);
}

void QVKUSBTab::on_setFreqAxis_rdbn_clicked()
{
    updateFreqTimeAxis();
}

void QVKUSBTab::on_setRangeAxis_rdbn_clicked()
{
    updateFreqTimeAxis();
}

void QVKUSBTab::on_setVelocityAxis_rdbn_clicked()
{
    updateFreqTimeAxis();
}
