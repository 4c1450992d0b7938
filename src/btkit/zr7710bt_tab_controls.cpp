// The Bluetooth kit page: commands to the kit, and single, continuous and
// timed collection.
#include "btkit/zr7710bt_tab.h"
#include "ui_zr7710bt_tab.h"

#include "btkit/btpage.h"
#include "btkit/btprotocol.h"
#include "dsp/timedseries.h"
#include "widgets/kitcontrols.h"
#include "widgets/parameterdialog.h"

#include <QAbstractButton>
#include <QDebug>
#include <QEventLoop>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

bool zr7710bt_tab::shortDelay()
{
    // Anything may run in the pause, the page's own deletion included.
    const QPointer<zr7710bt_tab> alive(this);
    ++pauseDepth;
    QEventLoop loop;
    QTimer::singleShot(100, &loop, SLOT(quit()));
    loop.exec();
    if (!alive)
        return false;
    --pauseDepth;
    if (pauseDepth == 0 && collectDeferred) {
        collectDeferred = false;
        // From the event loop once the operation that paused has returned,
        // not from here, where it would nest inside that operation again.
        QTimer::singleShot(0, this, SLOT(waitingCollect()));
    }
    return true;
}

bool zr7710bt_tab::send(const btproto::Command& command)
{
    // Sent even on a closed link: the window tells the user, once, why it
    // does not go.
    emit sendBTmsg(command.text);
    if (!linkOpen)
        return false;
    if (command.pauseAfter)
        return shortDelay();
    return true;
}

void zr7710bt_tab::on_setFreqs_btn_clicked()
{
    const QList<btproto::Command> commands =
        btproto::setFrequencies(ui->startFreq_txt->text(), ui->stopFreq_txt->text());
    for (const btproto::Command& c : commands) {
        if (!send(c))
            return;
    }
}

void zr7710bt_tab::readFreqs()
{
    for (const btproto::Command& c : btproto::readFrequencies()) {
        if (!send(c))
            return;
    }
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
{ }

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
    if (!acceptSampleCount(n, ui->numSamples_txt)) {
        if (continuousMode)
            stopContinuousCapture();
        return;
    }
    if (captureInFlight) {
        collectWaiting = true;
        return;
    }
    const QPointer<zr7710bt_tab> alive(this);
    bool sent;
    if (n < 0) {
        // The kit refuses a negative count: no reply to wait for.
        sent = send(btproto::collect(n));
    } else {
        CaptureRequest request;
        request.samples = n;
        sent = requestCapture(request, btproto::collect(n));
    }
    if (alive && !sent && continuousMode)
        stopContinuousCapture();
}

void zr7710bt_tab::continueCollection()
{
    // Switched off, or the link gone, since the frame was plotted.
    if (continuousMode && linkOpen)
        on_collect_btn_clicked();
}

void zr7710bt_tab::waitingCollect()
{
    if (linkOpen)
        on_collect_btn_clicked();
}

void zr7710bt_tab::waitingSeriesStep()
{
    if (linkOpen)
        on_startCapture_btn_clicked();
}

bool zr7710bt_tab::acceptSampleCount(int n, QLineEdit* field)
{
    if (n <= btpage::maxCaptureSamples)
        return true;
    // The field offers the largest count the page takes.
    field->setText(QString::number(btpage::maxCaptureSamples));
    notify(btpage::tooManySamplesMessage());
    return false;
}

void zr7710bt_tab::stopContinuousCapture()
{
    continuousMode = false;
    ui->continuousCapture_btn->setChecked(false);
    widgets::showContinuousState(ui->continuousCapture_btn, false);
}

void zr7710bt_tab::on_continuousCapture_btn_clicked(bool checked)
{
    widgets::showContinuousState(ui->continuousCapture_btn, checked);
    continuousMode = checked;
}

void zr7710bt_tab::update_RFPower()
{
    send(btproto::queryRfPower());
}

void zr7710bt_tab::tune()
{ }

void zr7710bt_tab::set_RFPowerBtn_state(bool s)
{
    widgets::showRfState(ui->rf_power_btn, s);
    rfOn = s;
}

void zr7710bt_tab::on_rf_power_btn_clicked()
{
    for (const btproto::Command& c : btproto::toggleRfPower(rfOn)) {
        if (!send(c))
            return;
    }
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
    for (const btproto::Command& c : btproto::selectSweepType(code)) {
        if (!send(c))
            return;
    }
}

void zr7710bt_tab::on_setRamp_btn_clicked()
{
    for (const btproto::Command& c : btproto::setRamp(ui->ramptime_txt->text())) {
        if (!send(c))
            return;
    }
}

void zr7710bt_tab::readRamptime()
{
    send(btproto::queryRampTime());
}

// ---- Files

void zr7710bt_tab::askFolder(QString* folder, QLineEdit* field)
{
    QString chosen;
    // The page went while the dialog was open: the answer has nowhere to go.
    if (!widgets::askOnBehalf(this, fileDialogs.chooseFolder, QStringLiteral("Save in..."),
                              &chosen))
        return;
    qDebug() << chosen;
    // Cancelled: the folder stays what it was.
    if (chosen.isEmpty())
        return;
    *folder = chosen;
    field->setText(chosen);
}

void zr7710bt_tab::on_browse_btn_clicked()
{
    askFolder(&saveLocation, ui->saveLoc_txt);
}

void zr7710bt_tab::on_browsCollection_btn_clicked()
{
    askFolder(&captureFolder, ui->saveFolderCapture_txt);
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
    if (n > btpage::maxCaptureSamples) {
        captureSamples = btpage::maxCaptureSamples;
        acceptSampleCount(n, ui->numSampleCapture_txt);
        return;
    }
    if (n >= 1) {
        ui->numSampleCapture_txt->setText(QString::number(n));
        return;
    }
    notify(QStringLiteral("Number of samples must be an integer greater than zero"));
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
        seriesTimer->stop();
        seriesStepWaiting = false;
        return;
    }
    if (captureCount == 0 && !seriesStepWaiting) {
        ++seriesRun;
        slowLinkSaid = false;
    }
    // The step is due but the link is still busy with the capture before: it
    // goes as soon as that one is answered or given up.
    if (captureInFlight) {
        seriesStepWaiting = true;
        seriesTimer->stop();
        return;
    }
    // Each file holds the samples that answer its own request: the path is
    // fixed now and the file is written when that reply arrives.
    CaptureRequest request;
    request.series = true;
    request.seriesRun = seriesRun;
    request.samples = captureSamples;
    if (saveCaptures)
        request.file = btpage::joinPath(captureFolder,
                                        series::numberedFileName(captureFileName, captureCount));
    ++captureCount;
    seriesTimer->start(series::intervalMs(captureInterval));
    const btproto::Command command = btproto::timedCapture(captureSamples);
    const bool sent = captureSamples >= 0 ? requestCapture(request, command) : send(command);
    if (!sent) {
        // The link is closed: the rest of the collection would go nowhere.
        seriesTimer->stop();
        captureCount = 0;
    }
}
