// The USB kit page's exchanges with its kit: one device session per exchange,
// one exchange at a time, and the settings refresh.
#include "qvkusbtab.h"

#include "ui_qvkusbtab.h"
#include "usbcommands.h"

#include <QAbstractButton>
#include <QDebug>
#include <QThread>
#include <cstring>

namespace {
// The kit needs this long to act on a setting before the next command.
constexpr unsigned long commandPauseMs = 100;
} // namespace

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

void QVKUSBTab::send(const QString& command)
{
    QByteArray format = command.toLocal8Bit();
    // The command goes out as its own format; a stray "%" must not read as a conversion.
    format.replace("%", "%%");
    viPrintf(session, format.constData());
}

ViStatus QVKUSBTab::readReply(QString* reply)
{
    char buffer[usbcmd::replyBufferSize];
    std::memset(buffer, 0, sizeof buffer);
    const ViStatus status = viScanf(session, usbcmd::replyReadFormat, buffer);
    *reply = usbcmd::replyText(buffer, usbcmd::replyBufferSize);
    return status;
}

QString QVKUSBTab::readFrame(int n)
{
    send(usbcmd::captureFrame(n));
    QString frame;
    const int queries = usbcmd::frameReadQueries(n);
    if (queries < usbcmd::frameQueryCount(n)) {
        qDebug().noquote() << QStringLiteral("Frame of %1 samples: reading no more than the kit holds, "
                                             "%2 samples in %3 queries")
                                  .arg(n)
                                  .arg(usbcmd::maxFrameSamples)
                                  .arg(queries);
    }
    for (int i = 0; i < queries; ++i) {
        send(usbcmd::frameQuery());
        QString reply;
        // A failed read leaves an empty reply, which adds no samples.
        readReply(&reply);
        reply.remove(QLatin1Char('\n'));
        frame += reply;
    }
    return frame;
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

    bool ok = true;
    for (const usbcmd::RefreshStep step : usbcmd::refreshSteps()) {
        send(usbcmd::refreshQuery(step));
        QString reply;
        const ViStatus status = readReply(&reply);
        if (status < VI_SUCCESS) {
            qDebug().noquote() << usbcmd::readErrorDiagnostic(status);
            ok = false;
            break;
        }
        const usbcmd::ReplyOutcome outcome = usbcmd::readRefreshReply(step, reply);
        if (!outcome.ok) {
            qDebug().noquote() << outcome.diagnostic;
            ok = false;
            break;
        }
        switch (step) {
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
            if (auto* button = findChild<QAbstractButton*>(usbcmd::sweepTypeButtonName(outcome.sweepType)))
                button->setChecked(true);
            break;
        }
    }
    endExchange();

    if (ok)
        updateFreqTimeAxis();
    // After a failed pass polling stays stopped, but what the user asked for
    // meanwhile still runs.
    followUp(ok);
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
    while (!commandQueue.isEmpty()) {
        send(commandQueue.takeFirst());
        QThread::msleep(commandPauseMs);
    }
    endExchange();
    // The queue is empty now: a pending capture or Collect, else polling.
    followUp(true);
    return true;
}
