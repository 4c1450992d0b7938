#include "app/btframing.h"

namespace btframing {

QByteArray terminator()
{
    return QByteArrayLiteral(":END\r\n");
}

Result takeMessages(QByteArray& rxBuffer, const QByteArray& received, int limit, int largestFrame)
{
    Result result;
    rxBuffer.append(received);

    const QByteArray end = terminator();
    int start = 0;
    for (;;) {
        const int at = rxBuffer.indexOf(end, start);
        if (at < 0)
            break;
        const int next = at + end.size();
        result.messages.append(rxBuffer.mid(start, next - start));
        start = next;
    }
    // One removal for the whole read, not one per message.
    rxBuffer.remove(0, start);

    // A legitimate message ends within one frame length of its first byte, so
    // older bytes still waiting for a terminator can only be noise or the
    // remains of a frame whose terminator was lost.
    largestFrame = qMax(largestFrame, largestDataFrame);
    limit = qMax(limit, largestFrame);
    if (rxBuffer.size() > limit) {
        const int keep = qMax(limit / 4, largestFrame);
        result.dropped = rxBuffer.size() - keep;
        rxBuffer.remove(0, result.dropped);
    }
    return result;
}

int largestFrameFor(qint64 awaitedBytes)
{
    // No frame the page may ask for comes near this; a bigger number is a bug.
    constexpr qint64 ceiling = 64 * 1024 * 1024;
    return int(qBound<qint64>(largestDataFrame, awaitedBytes, ceiling));
}

int limitFor(qint64 awaitedBytes)
{
    return qMax(defaultBufferLimit, 2 * largestFrameFor(awaitedBytes));
}

QString endsFoundDiagnostic(int count)
{
    return QStringLiteral("ends found: ") + QString::number(count);
}

QString droppedDiagnostic(int bytes)
{
    return QStringLiteral("rxBuffer overflow: dropped ") + QString::number(bytes)
        + QStringLiteral(" bytes without a terminator");
}

QString droppedMessage(int bytes)
{
    return QStringLiteral(
               "Bluetooth link: %1 received bytes dropped: more came without an end than any reply "
               "asked for")
        .arg(bytes);
}

} // namespace btframing
