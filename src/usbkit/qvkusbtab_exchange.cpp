// The USB kit page's exchanges with its kit: one device session per exchange,
// one exchange at a time, and the settings refresh.
#include "usbkit/qvkusbtab.h"

#include "ui_qvkusbtab.h"
#include "usbkit/usblink.h"

#include <QAbstractButton>
#include <QDebug>

ViStatus QVKUSBTab::openSession()
{
    const QByteArray name = resourceName.toLocal8Bit();
    return viOpen(rm, name.constData(), VI_NO_LOCK, 0, &session);
}

bool QVKUSBTab::beginExchange()
{
    busy = true;
    const ViStatus status = openSession();
    if (status < VI_SUCCESS) {
        qDebug().noquote() << QStringLiteral("Connection Error: Code ") + QString::number(status);
        busy = false;
        kitLost = true;
        emit connectionLost();
        return false;
    }
    return true;
}

void QVKUSBTab::endExchange()
{
    viClose(session);
    session = VI_NULL;
    busy = false;
}

void QVKUSBTab::followUp(bool resumePolling)
{
    if (capturePending)
        captureData();
    else if (collectPending)
        collectData();
    else if (!commandQueue.isEmpty())
        sendVisaMessages();
    else if (resumePolling)
        refreshTimer->start();
}

void QVKUSBTab::refreshInterface()
{
    if (busy)
        return;
    if (!beginExchange())
        return;

    const usbcmd::RefreshPass pass = usbcmd::refreshPass(session);
    endExchange();
    for (const auto& done : pass.outcomes) {
        const usbcmd::ReplyOutcome& outcome = done.second;
        switch (done.first) {
        case usbcmd::RefreshStep::RfPower:
            emit rf_on(outcome.rfOn);
            break;
        case usbcmd::RefreshStep::StopFrequency:
            ui->stopFreq_txt->setText(outcome.text);
            break;
        case usbcmd::RefreshStep::StartFrequency:
            ui->startFreq_txt->setText(outcome.text);
            break;
        case usbcmd::RefreshStep::RampTime:
            ui->ramptime_txt->setText(outcome.text);
            break;
        case usbcmd::RefreshStep::SweepType:
            // Checking from here is no click, so nothing is sent back.
            if (auto* button =
                    findChild<QAbstractButton*>(usbcmd::sweepTypeButtonName(outcome.sweepType)))
                button->setChecked(true);
            break;
        }
    }
    if (!pass.ok)
        qDebug().noquote() << pass.diagnostic;
    const bool ok = pass.ok;
    const QString problem = pass.problem;

    if (ok) {
        pollingProblem.clear();
        updateFreqTimeAxis();
    } else {
        reportPollingStopped(problem);
    }
    // After a failed pass polling stays stopped, but what the user asked for
    // meanwhile still runs.
    followUp(ok);
}

void QVKUSBTab::reportPollingStopped(const QString& problem)
{
    const QString text = QStringLiteral("SN:%1 (%2): settings no longer polled: %3; "
                                        "the next command or capture resumes it")
                             .arg(serialNumber, model, problem);
    // Said once: a kit that keeps failing the same way is not said again
    // until a pass has succeeded.
    if (text == pollingProblem)
        return;
    pollingProblem = text;
    emit errorReported(text);
}

void QVKUSBTab::sendVisaMessages()
{
    sendQueue();
}

bool QVKUSBTab::sendQueue()
{
    refreshTimer->stop();
    // The running exchange sends the queue when it ends.
    if (busy)
        return true;
    if (!beginExchange())
        return false;
    const QStringList commands = commandQueue;
    commandQueue.clear();
    usbcmd::sendCommands(session, commands);
    endExchange();
    // The queue is empty now: a pending capture or Collect, else polling.
    followUp(true);
    return true;
}
