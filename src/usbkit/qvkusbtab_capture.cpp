// The USB kit page's captures: Collect, continuous collection and the timed
// series, each one exchange with the kit.
#include "qvkusbtab.h"

#include "capturedecode.h"
#include "parameterdialog.h"
#include "timedseries.h"
#include "ui_qvkusbtab.h"
#include "usblink.h"

#include <QDebug>
#include <QTimer>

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
    if (checked) {
        ui->continuousCapture_btn->setText(tr("Stop Capture"));
        continuousMode = true;
    } else {
        ui->continuousCapture_btn->setText(tr("Start Continuous Capture"));
        continuousMode = false;
        // The frame below is the last one; the one already waiting is not taken.
        continuousTimer->stop();
    }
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
    ui->continuousCapture_btn->setText(tr("Start Continuous Capture"));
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
    const QString wire = readFrame(n, &status);
    int unreadable = 0;
    const QVector<double> frame = capture::decodeSamples(wire, &unreadable);
    reportFrame(n, frame, unreadable);
    const QString problem = tornFrame(n, frame.size(), status);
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
    const QString wire = readFrame(n, &status);
    int unreadable = 0;
    const QVector<double> frame = capture::decodeSamples(wire, &unreadable);
    reportFrame(n, frame, unreadable);
    const QString problem = tornFrame(n, frame.size(), status);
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

QString QVKUSBTab::readFrame(int n, ViStatus* readStatus)
{
    const usbcmd::FrameRead read = usbcmd::readFrame(session, n);
    for (const QString& line : usbcmd::frameReadDiagnostics(read, n))
        qDebug().noquote() << line;
    *readStatus = read.status;
    return read.text;
}
