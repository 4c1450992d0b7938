/*
 * Turns text messages into actions on one KitModel. handle splits a message into lines, and
 * handleOne parses each line with parseCommand. handleOne answers *IDN? and the CAPT:FRAM pair
 * itself and passes every other command to execute. A captured frame is kept in m_frame, with
 * m_next marking the first unread sample, so "CAPT:FRAM n" must come before the "CAPT:FRAM?"
 * queries that read it out in pieces. Only queries produce a reply; refused input leaves a warning
 * through warn.
 */
#include "kitsim/usbfrontend.h"

#include "kitsim/kitcommands.h"
#include "kitsim/kitmodel.h"

namespace kitsim {

UsbFrontEnd::UsbFrontEnd(KitModel& kit) : m_kit(kit)
{ }

void UsbFrontEnd::warn(const QString& text) const
{
    qCWarning(lcKitsim).noquote() << m_kit.serial() + QStringLiteral(": ") + text;
}

bool UsbFrontEnd::handle(const QByteArray& message, QByteArray* reply)
{
    bool answered = false;
    QByteArray last;
    const QList<QByteArray> lines = message.split('\n');
    for (const QByteArray& line : lines) {
        // Blank lines, including the empty piece after the final line feed, are not commands and
        // leave no warning.
        if (line.trimmed().isEmpty())
            continue;
        QByteArray r;
        if (handleOne(line, &r)) {
            // A later reply overwrites an earlier one, so only the last query's answer reaches the
            // caller.
            last = r;
            answered = true;
        }
    }
    // *reply is left untouched when nothing answered, and reply may be null; handleOne always
    // writes into a local buffer.
    if (answered && reply)
        *reply = last;
    return answered;
}

bool UsbFrontEnd::handleOne(const QByteArray& line, QByteArray* reply)
{
    Command c;
    if (!parseCommand(line, &c)) {
        warn(QStringLiteral("ignored malformed command %1").arg(quoted(line.trimmed())));
        return false;
    }

    if (c.header == "*IDN") {
        if (!c.query || c.hasArgument) {
            warn(QStringLiteral("ignored malformed command %1").arg(quoted(c.text)));
            return false;
        }
        *reply = QStringLiteral("%1,%2,%3,%4\n")
                     .arg(m_kit.manufacturer(), m_kit.model(), m_kit.serial(), m_kit.firmware())
                     .toLatin1();
        return true;
    }

    if (c.header == "CAPT:FRAM") {
        if (c.query) {
            if (c.hasArgument) {
                warn(QStringLiteral("ignored %1: a query takes no argument").arg(quoted(c.text)));
                return false;
            }
            // Example: a 100-sample frame reads out as 31, 31, 31 and 7 samples; later queries get
            // just "\n".
            const int n = qMin(int(SamplesPerReply), samplesLeft());
            QByteArray text;
            text.reserve(4 * n + 1);
            for (int i = 0; i < n; ++i)
                text +=
                    QByteArray::number(m_frame.at(m_next + i), 16).toUpper().rightJustified(4, '0');
            m_next += n;
            *reply = text + '\n';
            return true;
        }
        bool ok = false;
        int n = c.argument.toInt(&ok, 10);
        if (!ok || n < 0) {
            // Dropping the unread rest here keeps a failed capture from letting the old frame be
            // read as a new one.
            m_frame.clear();
            m_next = 0;
            warn(QStringLiteral("ignored %1: the frame length must be 0 to %2 samples")
                     .arg(quoted(c.text))
                     .arg(KitModel::MaxFrameSamples));
            return false;
        }
        if (n > KitModel::MaxFrameSamples) {
            warn(QStringLiteral("%1: frame limited to %2 samples")
                     .arg(quoted(c.text))
                     .arg(KitModel::MaxFrameSamples));
            n = KitModel::MaxFrameSamples;
        }
        m_frame = m_kit.captureFrame(n);
        m_next = 0;
        // A capture is a setting, not a query, so it never produces a reply.
        return false;
    }

    // Every other header goes to execute, whose outcome decides between reply, silence, or a
    // warning.
    const Outcome o = execute(m_kit, c);
    switch (o.kind) {
    case Outcome::Answered:
        *reply = o.value + '\n';
        return true;
    case Outcome::Done:
        return false;
    case Outcome::Refused:
        warn(QStringLiteral("ignored %1: %2").arg(quoted(c.text), o.reason));
        return false;
    case Outcome::Unknown:
        break;
    }
    warn(QStringLiteral("ignored unknown command %1").arg(quoted(c.text)));
    return false;
}

} // namespace kitsim
