// The Bluetooth kit page: commands to the kit, and single, continuous and
// timed collection.
#include "zr7710bt_tab.h"
#include "ui_zr7710bt_tab.h"

#include "btpage.h"
#include "btprotocol.h"
#include "parameterdialog.h"
#include "timedseries.h"

#include <QAbstractButton>
#include <QDebug>
#include <QEventLoop>
#include <QFileDialog>
#include <QTimer>

void zr7710bt_tab::shortDelay()
{
    ++pauseDepth;
    QEventLoop loop;
    QTimer::singleShot(100, &loop, SLOT(quit()));
    loop.exec();
    --pauseDepth;
    if (pauseDepth == 0 && collectDeferred) {
        collectDeferred = false;
        // From the event loop once the operation that paused has returned,
        // not from here, where it would nest inside that operation again.
        QTimer::singleShot(0, this, SLOT(on_collect_btn_clicked()));
    }
}

void zr7710bt_tab::send(const btproto::Command& command)
{
    emit sendBTmsg(command.text);
    if (command.pauseAfter)
        shortDelay();
}

void zr7710bt_tab::on_setFreqs_btn_clicked()
{
    const QList<btproto::Command> commands =
        btproto::setFrequencies(ui->startFreq_txt->text(), ui->stopFreq_txt->text());
    for (const btproto::Command& c : commands)
        send(c);
}

void zr7710bt_tab::readFreqs()
{
    for (const btproto::Command& c : btproto::readFrequencies())
        send(c);
}

void zr7710bt_tab::setSweepType(int type)
{
    send(btproto::setSweepType(type));
}

void zr7710bt_tab::setRamptime(int type)
{
    send(btproto::setRampTime(type));
}

void zr7710bt_tab::startSweep()
{
    send(btproto::startSweep());
}

void zr7710bt_tab::stopSweep()
{
    send(btproto::stopSweep());
}

void zr7710bt_tab::on_stop_btn_clicked()
{
    stopSweep();
}

void zr7710bt_tab::on_start_btn_clicked()
{
    startSweep();
}

void zr7710bt_tab::startQVK()
{
    startSweep();
}

void zr7710bt_tab::on_numSamples_txt_editingFinished()
{
}

void zr7710bt_tab::on_collect_btn_clicked()
{
    // Continuous collection asks for the next frame as soon as a reply is
    // plotted, and replies are parsed inside pauses: collecting from there
    // would open a pause within the pause, one deeper with every frame, until
    // the stack runs out. Such a Collect waits for the outermost pause to end.
    if (pauseDepth > 0) {
        collectDeferred = true;
        return;
    }
    const int n = ui->numSamples_txt->text().toInt();
    // A negative count is refused by the kit: no reply to wait for.
    if (n >= 0)
        expectCapture(QString(), n);
    send(btproto::collect(n));
}

void zr7710bt_tab::on_continuousCapture_btn_clicked(bool checked)
{
    if (checked) {
        ui->continuousCapture_btn->setText(QStringLiteral("Stop Capture"));
        continuousMode = true;
    } else {
        ui->continuousCapture_btn->setText(QStringLiteral("Start Continuous Capture"));
        continuousMode = false;
    }
}

void zr7710bt_tab::update_RFPower()
{
    send(btproto::queryRfPower());
}

void zr7710bt_tab::tune()
{
}

void zr7710bt_tab::set_RFPowerBtn_state(bool s)
{
    if (s) {
        ui->rf_power_btn->setStyleSheet(QStringLiteral("*{background-color:green}"));
        rfOn = true;
    } else {
        ui->rf_power_btn->setStyleSheet(QStringLiteral("*{background-color:red}"));
        rfOn = false;
    }
}

void zr7710bt_tab::on_rf_power_btn_clicked()
{
    for (const btproto::Command& c : btproto::toggleRfPower(rfOn))
        send(c);
}

void zr7710bt_tab::readSweepType()
{
    send(btproto::querySweepType());
}

void zr7710bt_tab::sweepBtnClicked(QAbstractButton* btn)
{
    const int code = btn ? btproto::sweepTypeFromButtonText(btn->text()) : -1;
    if (code < 0) {
        qDebug().noquote() << QStringLiteral("sweep type button not recognised: ")
                                  + (btn ? btn->text() : QString());
        return;
    }
    setSweepType(code);
    send(btproto::startSweep());
}

void zr7710bt_tab::on_setRamp_btn_clicked()
{
    for (const btproto::Command& c : btproto::setRamp(ui->ramptime_txt->text()))
        send(c);
}

void zr7710bt_tab::readRamptime()
{
    send(btproto::queryRampTime());
}

// ---- Files

void zr7710bt_tab::on_browse_btn_clicked()
{
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Save in..."),
                                                             QString(), QFileDialog::ShowDirsOnly);
    qDebug() << folder;
    // Cancelled: the folder stays what it was.
    if (folder.isEmpty())
        return;
    saveLocation = folder;
    ui->saveLoc_txt->setText(saveLocation);
}

void zr7710bt_tab::on_browsCollection_btn_clicked()
{
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Save in..."),
                                                             QString(), QFileDialog::ShowDirsOnly);
    qDebug() << folder;
    if (folder.isEmpty())
        return;
    captureFolder = folder;
    ui->saveFolderCapture_txt->setText(captureFolder);
}

void zr7710bt_tab::on_saveLoc_txt_editingFinished()
{
    saveLocation = ui->saveLoc_txt->text();
}

void zr7710bt_tab::on_saveFolderCapture_txt_editingFinished()
{
    captureFolder = ui->saveFolderCapture_txt->text();
}

void zr7710bt_tab::on_saveNameCapture_txt_editingFinished()
{
    captureFileName = ui->saveNameCapture_txt->text();
}

void zr7710bt_tab::on_save_fileName_txt_editingFinished()
{
    saveFileName = ui->save_fileName_txt->text();
}

void zr7710bt_tab::on_save_btn_clicked()
{
    saveData(samples, btpage::joinPath(saveLocation, saveFileName));
}

// ---- Timed collection

void zr7710bt_tab::on_numCaptures_txt_editingFinished()
{
    numCaptures = ui->numCaptures_txt->text().toInt();
    ui->numCaptures_txt->setText(QString::number(numCaptures));
}

void zr7710bt_tab::on_numSampleCapture_txt_editingFinished()
{
    const QString text = ui->numSampleCapture_txt->text();
    const double x = text.toDouble();
    const int n = text.toInt();
    captureSamples = n;
    if (n >= 1) {
        ui->numSampleCapture_txt->setText(QString::number(n));
        return;
    }
    messageDialog->setText(QStringLiteral("Number of samples must be an integer greater than zero"));
    messageDialog->show();
    ui->numSampleCapture_txt->setText(QString::number(btpage::roundHalfUp(x), 'f', 0));
}

void zr7710bt_tab::on_captureInterval_txt_cursorPositionChanged(int arg1, int arg2)
{
    Q_UNUSED(arg1);
    Q_UNUSED(arg2);
    captureInterval = ui->captureInterval_txt->text().toDouble();
}

void zr7710bt_tab::on_captureInterval_txt_editingFinished()
{
    captureInterval = ui->captureInterval_txt->text().toDouble();
}

void zr7710bt_tab::on_saveData_ckbx_clicked(bool checked)
{
    saveCaptures = checked;
}

void zr7710bt_tab::on_startCapture_btn_clicked()
{
    if (captureCount >= numCaptures) {
        captureCount = 0;
        return;
    }
    // Each file holds the samples that answer its own request: the path is
    // fixed now and the file is written when that reply arrives.
    QString file;
    if (saveCaptures)
        file = btpage::joinPath(captureFolder, series::numberedFileName(captureFileName, captureCount));
    if (captureSamples >= 0)
        expectCapture(file, captureSamples);
    send(btproto::timedCapture(captureSamples));
    QTimer::singleShot(series::intervalMs(captureInterval), this,
                       SLOT(on_startCapture_btn_clicked()));
    ++captureCount;
}
