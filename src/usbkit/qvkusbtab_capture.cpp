// The road of a USB kit frame on its page: Collect, continuous collection
// and the timed series (each one exchange with the kit), the one way in for
// a frame (acceptFrame, Load Data's too), and its drawing on the line plots.
#include "usbkit/qvkusbtab.h"

#include "dsp/pageseries.h"
#include "dsp/timedseries.h"
#include "ui_qvkusbtab.h"
#include "usbkit/capturedecode.h"
#include "usbkit/usblink.h"
#include "widgets/kitcontrols.h"
#include "widgets/parameterdialog.h"
#include "widgets/plotviews.h"

#include <QDebug>
#include <QTimer>
#include <qcustomplot.h>

namespace {

// A frame the kit did not deliver as asked is shown as it came, but said.
// Asked for more than it holds, the kit delivers what it holds; the read has
// said so already.
void reportFrame(int asked, const QVector<double>& samples, int unreadable)
{
    const int expected = qBound(0, asked, usbcmd::maxFrameSamples);
    if (samples.size() != expected) {
        qDebug().noquote() << QStringLiteral("Frame holds %1 samples, %2 asked for")
                                  .arg(samples.size())
                                  .arg(expected);
    }
    if (unreadable > 0) {
        qDebug().noquote()
            << QStringLiteral("Frame holds %1 unreadable samples, shown as -2.5 V").arg(unreadable);
    }
}

// Why a frame did not arrive whole, or nothing when it did: a read that
// failed, or fewer samples than the kit was asked for (and holds).
QString tornFrame(int asked, int got, ViStatus readStatus)
{
    const int expected = qBound(0, asked, usbcmd::maxFrameSamples);
    QString problem;
    if (readStatus < VI_SUCCESS) {
        problem = QStringLiteral("Frame incomplete: %1 of %2 samples, then no reply (Code %3).")
                      .arg(got)
                      .arg(expected)
                      .arg(readStatus);
    } else if (got < expected) {
        problem = QStringLiteral("Frame incomplete: %1 of %2 samples.").arg(got).arg(expected);
    }
    return problem;
}

// A page whose frame cannot be drawn says why once, not at every frame of a
// continuous collection; the next problem after a drawn frame is said again.
void reportOnce(QString* last, const QString& problem)
{
    if (!problem.isEmpty() && problem != *last)
        qDebug().noquote() << problem;
    *last = problem;
}

} // namespace

void QVKUSBTab::on_collect_btn_clicked()
{
    refreshTimer->stop();
    if (busy)
        collectPending = true;
    else
        collectData();
}

void QVKUSBTab::on_startCapture_btn_clicked()
{
    if (busy)
        capturePending = true;
    else
        captureData();
}

void QVKUSBTab::on_continuousCapture_btn_clicked(bool checked)
{
    widgets::showContinuousState(ui->continuousCapture_btn, checked);
    continuousMode = checked;
    // Switched off, the frame below is the last one; the one already waiting is not taken.
    if (!checked)
        continuousTimer->stop();
    // Either way one frame follows: switching off shows one more.
    refreshTimer->stop();
    if (busy)
        collectPending = true;
    else
        collectData();
}

void QVKUSBTab::stopContinuous()
{
    continuousMode = false;
    continuousTimer->stop();
    // Unchecked from here is no click: no further frame is taken.
    ui->continuousCapture_btn->setChecked(false);
    widgets::showContinuousState(ui->continuousCapture_btn, false);
}

void QVKUSBTab::noteFrame(const QString& problem, const QString& text, bool stopped)
{
    frameProblem = problem;
    if (problem.isEmpty()) {
        tornFrameShown = false;
        return;
    }
    qDebug().noquote() << text;
    if (tornFrameShown && !stopped)
        return;
    tornFrameShown = true;
    showMessage(text);
}

void QVKUSBTab::collectData()
{
    refreshTimer->stop();
    if (!beginExchange())
        return;

    int n = ui->numSamples_txt->text().toInt();
    if (n > usbcmd::maxFrameSamples) {
        n = usbcmd::maxFrameSamples;
        ui->numSamples_txt->setText(QString::number(usbcmd::maxFrameSamples));
    }
    ViStatus status = VI_SUCCESS;
    QString problem;
    const QVector<double> frame = readFrame(n, &status, &problem);
    // A kit that does not answer is not asked again and again: continuous
    // collection ends with this frame.
    const bool stopped = status < VI_SUCCESS && continuousMode;
    if (stopped)
        stopContinuous();
    acceptFrame(frame, FrameOrigin::Collect);

    endExchange();
    collectPending = false;
    QString text = problem;
    if (stopped)
        text += QStringLiteral(" Continuous capture stopped.");
    noteFrame(problem, text, stopped);
    if (!commandQueue.isEmpty())
        sendVisaMessages();
    else
        refreshTimer->start();
}

void QVKUSBTab::captureData()
{
    refreshTimer->stop();
    busy = true;
    if (captureCount >= numCaptures) {
        captureCount = 0;
        capturePending = false;
        busy = false;
        return;
    }
    if (!beginExchange())
        return;

    // The count goes out as the field gave it, even one the field complained
    // about; the frame read asks no more than the kit can deliver.
    const int n = captureSamples;
    // The next step is timed from the start of this frame, whatever it takes.
    const int run = seriesRun;
    QTimer::singleShot(series::intervalMs(captureInterval), this, [this, run] {
        if (run == seriesRun)
            captureData();
    });
    ViStatus status = VI_SUCCESS;
    QString problem;
    const QVector<double> frame = readFrame(n, &status, &problem);
    acceptFrame(frame, FrameOrigin::Series);
    endExchange();
    ++captureCount;

    const QString name = series::numberedFileName(captureFileName, captureCount - 1);
    const QString path = captureFolder + QLatin1Char('/') + name;
    QString text = problem;
    // A frame that did not arrive whole must not replace a file.
    if (!problem.isEmpty() && saveCaptures)
        text += QStringLiteral(" Not saved to %1.").arg(name);
    // A kit that does not answer ends the series; the step already scheduled
    // does nothing.
    const bool stopped = status < VI_SUCCESS;
    if (stopped) {
        ++seriesRun;
        captureCount = 0;
        text += QStringLiteral(" Timed collection stopped.");
    }
    noteFrame(problem, text, stopped);

    if (!saveCaptures) {
        capturePending = false;
        return;
    }
    if (problem.isEmpty())
        saveData(samples, path);
    capturePending = false;
    busy = false;
    if (!commandQueue.isEmpty())
        sendVisaMessages();
    else
        refreshTimer->start();
}

QVector<double> QVKUSBTab::readFrame(int n, ViStatus* readStatus, QString* problem)
{
    const usbcmd::FrameRead read = usbcmd::readFrame(session, n);
    for (const QString& line : usbcmd::frameReadDiagnostics(read, n))
        qDebug().noquote() << line;
    *readStatus = read.status;
    int unreadable = 0;
    const QVector<double> frame = capture::decodeSamples(read.text, &unreadable);
    reportFrame(n, frame, unreadable);
    *problem = tornFrame(n, frame.size(), read.status);
    return frame;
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
