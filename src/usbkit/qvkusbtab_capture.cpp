// The USB kit page's captures: Collect, continuous collection and the timed
// series, each one exchange with the kit.
#include "qvkusbtab.h"

#include "capturedecode.h"
#include "timedseries.h"
#include "ui_qvkusbtab.h"
#include "usbcommands.h"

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
    const QString frame = readFrame(n);
    previousSamples = samples;
    int unreadable = 0;
    samples = capture::decodeSamples(frame, &unreadable);
    reportFrame(n, samples, unreadable);
    capture::updateCaptureHistory(&captureHistory, &samples, captureAverage, subtractAverage);
    plot();

    endExchange();
    collectPending = false;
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
    QTimer::singleShot(series::intervalMs(captureInterval), this, SLOT(captureData()));
    const QString frame = readFrame(n);
    int unreadable = 0;
    samples = capture::decodeSamples(frame, &unreadable);
    reportFrame(n, samples, unreadable);
    plot();
    endExchange();
    ++captureCount;

    if (!saveCaptures) {
        capturePending = false;
        return;
    }
    const QString name = series::numberedFileName(captureFileName, captureCount - 1);
    saveData(samples, captureFolder + QLatin1Char('/') + name);
    capturePending = false;
    busy = false;
    if (!commandQueue.isEmpty())
        sendVisaMessages();
    else
        refreshTimer->start();
}
