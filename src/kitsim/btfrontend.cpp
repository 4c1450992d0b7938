/*
 * Gathers link bytes into commands ended by "$", parses each one, and builds the reply bytes.
 * Capture requests are handled here, by building a binary DATA frame from the model's codes. Every
 * other command goes to the shared execute(), and only its answered queries that have a keyword on
 * this link become text frames. Malformed, refused or unknown commands give an empty reply and one
 * warning.
 */
#include "kitsim/btfrontend.h"

#include "kitsim/kitcommands.h"
#include "kitsim/kitmodel.h"

namespace kitsim {

namespace {
// Its six bytes, with "DATA:" (5) and the two-byte count, make up the 13 of a capture frame's 13 +
// 2n bytes.
const char Terminator[] = ":END\r\n";

QByteArray frame(const QByteArray& keyword, const QByteArray& value)
{
    return keyword + ':' + value + Terminator;
}

// High byte first, so 0x1234 is sent as 0x12 then 0x34.
void appendWord(QByteArray* out, quint16 w)
{
    out->append(char(w >> 8));
    out->append(char(w & 0xff));
}
} // namespace

BtFrontEnd::BtFrontEnd(KitModel& kit) : m_kit(kit)
{ }

void BtFrontEnd::warn(const QString& text) const
{
    qCWarning(lcKitsim).noquote() << m_kit.serial() + QStringLiteral(" (BT): ") + text;
}

QByteArray BtFrontEnd::receive(const QByteArray& bytes)
{
    m_input += bytes;
    QByteArray out;
    int end;
    // Each "$" ends one command. The text before it is trimmed and removed from the buffer
    // together with the "$", so "SWEEP:TYPE?$POWE:RF?$" gives two frames in that order. Empty
    // pieces such as "$$" give nothing, and bytes after the last "$" wait for the next call.
    while ((end = m_input.indexOf('$')) >= 0) {
        const QByteArray text = m_input.left(end).trimmed();
        m_input.remove(0, end + 1);
        if (!text.isEmpty())
            out += handleOne(text);
    }
    // This is checked only after the loop, so only the unterminated tail counts. A tail of up to
    // MaxCommandLength bytes is kept, and one byte more drops it all.
    if (m_input.size() > MaxCommandLength) {
        warn(QStringLiteral("dropped %1 bytes that ended in no \"$\": %2")
                 .arg(m_input.size())
                 .arg(quoted(m_input)));
        m_input.clear();
    }
    return out;
}

QByteArray BtFrontEnd::handleOne(const QByteArray& text)
{
    Command c;
    if (!parseCommand(text, &c)) {
        warn(QStringLiteral("ignored malformed command %1").arg(quoted(text)));
        return QByteArray();
    }

    if (c.header == "CAPT:STRE") {
        bool ok = false;
        int n = c.argument.toInt(&ok, 10);
        // An empty argument fails toInt, so "CAPT:STRE$" is refused here, as are queries and
        // non-integers such as "12.5".
        if (c.query || !ok || n < 0) {
            warn(QStringLiteral("ignored %1: the sample count must be 0 to %2")
                     .arg(quoted(c.text))
                     .arg(KitModel::MaxFrameSamples));
            return QByteArray();
        }
        // Too large a count is clipped rather than refused, so the host still gets a full frame.
        if (n > KitModel::MaxFrameSamples) {
            warn(QStringLiteral("%1: frame limited to %2 samples")
                     .arg(quoted(c.text))
                     .arg(KitModel::MaxFrameSamples));
            n = KitModel::MaxFrameSamples;
        }
        const QVector<quint16> codes = m_kit.captureFrame(n);
        QByteArray out("DATA:");
        // The count word comes from codes.size(), not from n, so the length field always matches
        // the samples that follow it.
        out.reserve(13 + 2 * codes.size());
        appendWord(&out, quint16(codes.size()));
        for (quint16 code : codes)
            appendWord(&out, code);
        out += Terminator;
        return out;
    }

    const Outcome o = execute(m_kit, c);
    switch (o.kind) {
    case Outcome::Answered: {
        QByteArray keyword;
        if (c.header == "SWEEP:FREQSTAR")
            keyword = "STARTF";
        else if (c.header == "SWEEP:FREQSTOP")
            keyword = "STOPF";
        else if (c.header == "SWEEP:RAMPTIME")
            keyword = "RAMP";
        else if (c.header == "SWEEP:TYPE")
            keyword = "TYPE";
        else if (c.header == "POWE:RF")
            keyword = "RFPOW";
        if (!keyword.isEmpty())
            return frame(keyword, o.value);
        break; // a shared query this link does not carry
    }
    case Outcome::Done:
        return QByteArray();
    case Outcome::Refused:
        warn(QStringLiteral("ignored %1: %2").arg(quoted(c.text), o.reason));
        return QByteArray();
    case Outcome::Unknown:
        break;
    }
    // This is reached both for Unknown and for an answered query without a keyword here, so both
    // are reported as unknown.
    warn(QStringLiteral("ignored unknown command %1").arg(quoted(c.text)));
    return QByteArray();
}

} // namespace kitsim
