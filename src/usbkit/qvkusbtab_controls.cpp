// The USB kit page's controls: command buttons, sweep type, RF button colour
// and the capture setting fields.
#include "usbkit/qvkusbtab.h"

#include "ui_qvkusbtab.h"
#include "usbkit/usbcommands.h"
#include "widgets/kitcontrols.h"
#include "widgets/parameterdialog.h"

#include <QAbstractButton>
#include <QDebug>
#include <QMessageBox>
#include <QPointer>
#include <climits>
#include <cmath>

namespace {
const char* const badSampleCount =
    "Number of samples must be an integer greater than zero and less than 4097";
} // namespace

bool QVKUSBTab::queueAndSend(const QStringList& commands)
{
    commandQueue << commands;
    return sendQueue();
}

bool QVKUSBTab::showMessageBox(const QString& text)
{
    // Timers keep firing in the box's event loop; one of them may lose the
    // kit, and the window then waits for the box to close.
    QPointer<QVKUSBTab> self(this);
    QPointer<QMessageBox> box = new QMessageBox(this);
    box->setText(text);
    const bool answered = runModal([&] { box->exec(); });
    if (!self)
        return false;
    delete box;
    refreshTimer->stop();
    return answered;
}

void QVKUSBTab::set_RFPowerBtn_state(bool s)
{
    widgets::showRfState(ui->rf_power_btn, s);
    rfOn = s;
}

void QVKUSBTab::on_rf_power_btn_clicked()
{
    refreshTimer->stop();
    // The colour changes only when the next refresh reads the new state back.
    queueAndSend({usbcmd::toggleRfPower(rfOn)});
}

void QVKUSBTab::on_setFreqs_btn_clicked()
{
    refreshTimer->stop();
    const usbcmd::SettingCommands set =
        usbcmd::frequencyCommands(ui->startFreq_txt->text(), ui->stopFreq_txt->text());
    if (!set.ok) {
        showMessageBox(set.message);
        return;
    }
    queueAndSend(set.commands);
}

void QVKUSBTab::on_setRamp_btn_clicked()
{
    refreshTimer->stop();
    const usbcmd::SettingCommands set = usbcmd::rampTimeCommands(ui->ramptime_txt->text());
    if (!set.ok) {
        showMessageBox(set.message);
        return;
    }
    queueAndSend(set.commands);
}

void QVKUSBTab::on_start_btn_clicked()
{
    refreshTimer->stop();
    queueAndSend({usbcmd::startSweep()});
}

void QVKUSBTab::on_stop_btn_clicked()
{
    refreshTimer->stop();
    queueAndSend({usbcmd::stopSweep()});
}

void QVKUSBTab::sweepBtnClicked(QAbstractButton* btn)
{
    refreshTimer->stop();
    const int code = btn ? usbcmd::sweepTypeFromButtonText(btn->text()) : -1;
    // The type goes out on its own session, so the kit has taken it before the start.
    if (code >= 0) {
        if (!queueAndSend({usbcmd::setSweepType(code)})) {
            // The kit is gone and has been reported so once; the start waits
            // with the type instead of reporting it again.
            commandQueue << usbcmd::startSweep();
            return;
        }
    } else {
        qDebug() << usbcmd::buttonNotRecognized;
    }
    queueAndSend({usbcmd::startSweep()});
}

void QVKUSBTab::on_numCaptures_txt_editingFinished()
{
    numCaptures = ui->numCaptures_txt->text().toInt();
    ui->numCaptures_txt->setText(QString::number(numCaptures));
}

void QVKUSBTab::on_numSampleCapture_txt_editingFinished()
{
    const QString text = ui->numSampleCapture_txt->text();
    captureSamples = text.toInt();
    if (captureSamples >= 1 && captureSamples <= usbcmd::maxFrameSamples) {
        ui->numSampleCapture_txt->setText(QString::number(captureSamples));
        return;
    }
    showMessage(QString::fromLatin1(badSampleCount));
    // Show the nearest whole number; bound it first so rounding stays defined.
    double value = text.toDouble();
    if (!std::isfinite(value))
        value = 0.0;
    value = qBound(double(INT_MIN + 1), value, double(INT_MAX));
    ui->numSampleCapture_txt->setText(QString::number(qRound(value)));
}

void QVKUSBTab::on_captureInterval_txt_cursorPositionChanged(int, int)
{
    captureInterval = ui->captureInterval_txt->text().toDouble();
}

void QVKUSBTab::on_captureInterval_txt_editingFinished()
{
    captureInterval = ui->captureInterval_txt->text().toDouble();
}

void QVKUSBTab::on_saveData_ckbx_clicked(bool checked)
{
    saveCaptures = checked;
}

void QVKUSBTab::on_twoPulseCancellation_btn_clicked(bool checked)
{
    twoPulseCancellation = checked;
}

void QVKUSBTab::on_capAverage_btn_clicked(bool checked)
{
    captureAverage = checked;
}

void QVKUSBTab::on_subtractAverage_ckbx_clicked(bool checked)
{
    subtractAverage = checked;
}
