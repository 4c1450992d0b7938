// The USB kit page's captures: Collect, continuous collection and the timed
// series, each one exchange with the kit.
#include "qvkusbtab.h"

#include "ui_qvkusbtab.h"

#include <QTimer>
#include <climits>
#include <cmath>

namespace {
constexpr int maxCollectSamples = 4096;
constexpr int continuousDelayMs = 1;

// Four hexadecimal digits per 16-bit ADC code; code 0 is -2.5 V, 65535 is +2.5 V.
QVector<double> decodeSamples(const QString& frame)
{
    QVector<double> volts;
    volts.reserve(frame.size() / 4 + 1);
    for (int offset = 0; offset < frame.size(); offset += 4) {
        const uint code = (QStringLiteral("0x") + frame.mid(offset, 4)).toUInt(nullptr, 16);
        volts.append(code / 65535.0 * 5.0 - 2.5);
    }
    return volts;
}

// The series' interval in whole milliseconds, kept within what a timer takes.
int intervalMs(double seconds)
{
    const double ms = seconds * 1000.0;
    if (!(ms >= 0.0))
        return 0;
    return ms >= double(INT_MAX) ? INT_MAX : int(ms);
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
    }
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
    if (n > maxCollectSamples) {
        n = maxCollectSamples;
        ui->numSamples_txt->setText(QString::number(maxCollectSamples));
    }
    const QString frame = readFrame(n);
    previousSamples = samples;
    samples = decodeSamples(frame);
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

    // The next step is timed from the start of this frame, whatever it takes.
    QTimer::singleShot(intervalMs(captureInterval), this, SLOT(captureData()));
    samples = decodeSamples(readFrame(captureSamples));
    plot();
    endExchange();
    ++captureCount;

    capturePending = false;
    if (!saveCaptures)
        return;
    if (!commandQueue.isEmpty())
        sendVisaMessages();
    else
        refreshTimer->start();
}

void QVKUSBTab::plot()
{
    if (samples.isEmpty())
        return;
    if (continuousMode)
        QTimer::singleShot(continuousDelayMs, this, SLOT(on_collect_btn_clicked()));
}

void QVKUSBTab::tabChanged()
{
    plot();
}

void QVKUSBTab::on_save_fileName_txt_editingFinished()
{
    saveFileName = ui->save_fileName_txt->text();
    emit editingFinished();
}

void QVKUSBTab::on_saveNameCapture_txt_editingFinished()
{
    captureFileName = ui->saveNameCapture_txt->text();
    emit editingFinished();
}
