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

QString QVKUSBTab::readFrame(int n, ViStatus* readStatus)
{
    *readStatus = VI_SUCCESS;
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
        const ViStatus status = readReply(&reply);
        if (status < VI_SUCCESS) {
            // A kit that has stopped answering would cost a time-out for
            // every further query; the frame ends here, torn.
            *readStatus = status;
            qDebug().noquote() << QStringLiteral("Frame read stopped at reply %1 of %2: ")
                                          .arg(i + 1)
                                          .arg(queries)
                                      + usbcmd::readErrorDiagnostic(status);
            break;
        }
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
    QString problem;
    for (const usbcmd::RefreshStep step : usbcmd::refreshSteps()) {
        const QString query = usbcmd::refreshQuery(step);
        send(query);
        QString reply;
        const ViStatus status = readReply(&reply);
        const QString asked = QLatin1Char('"') + query.trimmed() + QLatin1Char('"');
        if (status < VI_SUCCESS) {
            qDebug().noquote() << usbcmd::readErrorDiagnostic(status);
            problem = asked + QStringLiteral(" got no reply (") + usbcmd::readErrorDiagnostic(status)
                      + QLatin1Char(')');
            ok = false;
            break;
        }
        const usbcmd::ReplyOutcome outcome = usbcmd::readRefreshReply(step, reply);
        if (!outcome.ok) {
            qDebug().noquote() << outcome.diagnostic;
            // The reply as the status line can show it: one line, not too long.
            QString shown = reply.simplified();
            if (shown.size() > 40)
                shown = shown.left(40) + QStringLiteral("...");
            problem = asked + QStringLiteral(" answered \"") + shown + QStringLiteral("\" (")
                      + outcome.diagnostic + QLatin1Char(')');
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
    while (!commandQueue.isEmpty()) {
        send(commandQueue.takeFirst());
        QThread::msleep(commandPauseMs);
    }
    endExchange();
    // The queue is empty now: a pending capture or Collect, else polling.
    followUp(true);
    return true;
}
