/*
 * Runs the USB kit's exchanges over an open VISA session by building on send and readReply, where
 * each reply read follows the send of its query on the same session. readFrame issues the capture
 * command and then the chunk queries, capped at what the kit holds; refreshPass walks the five
 * refresh queries and keeps each reply that reads. Both stop at the first failure and record where
 * it happened, and frameReadDiagnostics and RefreshPass::problem turn that into text for the page.
 */
#include "usbkit/usblink.h"

#include <QThread>
#include <cstring>

namespace usbcmd {

ViStatus send(ViSession session, const QString& command)
{
    QByteArray format = command.toLocal8Bit();
    // The command goes out as its own format; a stray "%" must not read as a conversion.
    format.replace("%", "%%");
    return viPrintf(session, format.constData());
}

ViStatus readReply(ViSession session, QString* reply)
{
    char buffer[replyBufferSize];
    // Zeroing first means a read that writes nothing still yields an empty text rather than stale
    // bytes.
    std::memset(buffer, 0, sizeof buffer);
    const ViStatus status = viScanf(session, replyReadFormat, buffer);
    *reply = replyText(buffer, replyBufferSize);
    return status;
}

FrameRead readFrame(ViSession session, int samples)
{
    FrameRead read;
    send(session, captureFrame(samples));
    read.queries = frameReadQueries(samples);
    // Example: 5000 samples need 5000/31+1 = 162 queries but are read with 133, so capped is true;
    // 1024 samples need 34 and are not capped.
    read.capped = read.queries < frameQueryCount(samples);
    for (int i = 0; i < read.queries; ++i) {
        send(session, frameQuery());
        QString reply;
        const ViStatus status = readReply(session, &reply);
        if (status < VI_SUCCESS) {
            read.status = status;
            // Stored 1-based so that the default 0 means no query failed.
            read.failedQuery = i + 1;
            break;
        }
        // Removing the line feeds joins the chunk replies into one continuous sample text.
        reply.remove(QLatin1Char('\n'));
        read.text += reply;
    }
    return read;
}

QStringList frameReadDiagnostics(const FrameRead& read, int samples)
{
    QStringList lines;
    if (read.capped) {
        lines << QStringLiteral("Frame of %1 samples: reading no more than the kit holds, "
                                "%2 samples in %3 queries")
                     .arg(samples)
                     .arg(maxFrameSamples)
                     .arg(read.queries);
    }
    if (read.failedQuery > 0) {
        lines << QStringLiteral("Frame read stopped at reply %1 of %2: ")
                     .arg(read.failedQuery)
                     .arg(read.queries)
                + readErrorDiagnostic(read.status);
    }
    return lines;
}

RefreshPass refreshPass(ViSession session)
{
    RefreshPass pass;
    for (const RefreshStep step : refreshSteps()) {
        const QString query = refreshQuery(step);
        send(session, query);
        QString reply;
        const ViStatus status = readReply(session, &reply);
        // The query quoted without its line feed, for example "POWE:RF?" in quotes.
        const QString asked = QLatin1Char('"') + query.trimmed() + QLatin1Char('"');
        if (status < VI_SUCCESS) {
            pass.ok = false;
            pass.diagnostic = readErrorDiagnostic(status);
            pass.problem =
                asked + QStringLiteral(" got no reply (") + pass.diagnostic + QLatin1Char(')');
            break;
        }
        const ReplyOutcome outcome = readRefreshReply(step, reply);
        if (!outcome.ok) {
            pass.ok = false;
            pass.diagnostic = outcome.diagnostic;
            // The reply as the status line can show it: one line, not too long.
            QString shown = reply.simplified();
            // A long reply is cut to its first 40 characters plus "...", so the status line stays
            // short.
            if (shown.size() > 40)
                shown = shown.left(40) + QStringLiteral("...");
            pass.problem = asked + QStringLiteral(" answered \"") + shown + QStringLiteral("\" (")
                + outcome.diagnostic + QLatin1Char(')');
            break;
        }
        // Only replies that read are kept, so outcomes ends just before any step that failed.
        pass.outcomes.append(qMakePair(step, outcome));
    }
    return pass;
}

void sendCommands(ViSession session, const QStringList& commands)
{
    for (const QString& command : commands) {
        send(session, command);
        // Runs after every command, the last included, so a batch of n commands takes at least n
        // times commandPauseMs.
        QThread::msleep(commandPauseMs);
    }
}

} // namespace usbcmd
