#include "btframing.h"

namespace btframing {

QByteArray terminator()
{
    return QByteArrayLiteral(":END\r\n");
}

Result takeMessages(QByteArray& rxBuffer, const QByteArray& received, int limit)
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
    limit = qMax(limit, largestDataFrame);
    if (rxBuffer.size() > limit) {
        const int keep = qMax(limit / 4, largestDataFrame);
        result.dropped = rxBuffer.size() - keep;
        rxBuffer.remove(0, result.dropped);
    }
    return result;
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

} // namespace btframing
