/*
 * Builds each outgoing command as text closed by "$" together with its pause flag, and groups the
 * commands of one operation into a list in sending order. A reply is split at ':'. Field 0 is
 * searched for a keyword in table order, field 1 becomes the value, and TYPE and RFPOW values are
 * read as integers. For DATA the whole frame is cut between header and terminator and decoded as
 * big-endian 16-bit words. The link pace constants turn a sample count into a frame length and a
 * transfer time.
 */
#include "btkit/btprotocol.h"

namespace btproto {

namespace {

Command command(const QString& text, bool pauseAfter)
{
    Command c;
    c.text = text;
    c.pauseAfter = pauseAfter;
    return c;
}

Command setting(const char* word, const QString& argument)
{
    // The blank after the command word belongs to the command.
    return command(QString::fromLatin1(word) + QLatin1Char(' ') + argument + QLatin1Char('$'),
                   true);
}

// A reply value read as a decimal integer; false when it is none.
bool readInt(const QString& value, int* out)
{
    bool ok = false;
    const int v = value.toInt(&ok, 10);
    // On failure *out keeps its value, so a caller that starts it at 0 reads text that is no
    // number as 0.
    if (ok)
        *out = v;
    return ok;
}

// A reply value in a diagnostic: quoted, with control characters escaped.
QString quotedValue(const QString& value)
{
    QString out(QLatin1Char('"'));
    for (const QChar c : value) {
        if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c.unicode() < 0x20)
            out += QStringLiteral("\\x")
                + QString::number(c.unicode(), 16).rightJustified(2, QLatin1Char('0'));
        else
            out += c;
    }
    return out + QLatin1Char('"');
}

// Order matters: findKeyword matches substrings and the first entry found wins. A field
// "STARTFREQ" contains both "STARTF" and "FREQ", and reads as STARTF because that entry comes
// first.
const struct {
    Keyword keyword;
    const char* text;
} keywordOrder[] = {
    {Keyword::STARTF, "STARTF"}, {Keyword::STOPF, "STOPF"},   {Keyword::RAMP, "RAMP"},
    {Keyword::TYPE, "TYPE"},     {Keyword::LOCK, "LOCK"},     {Keyword::PLLM, "PLLM"},
    {Keyword::RFPOW, "RFPOW"},   {Keyword::RETACT, "RETACT"}, {Keyword::FREQ, "FREQ"},
    {Keyword::DIV, "DIV"},       {Keyword::REFEXT, "REFEXT"}, {Keyword::FRAM, "FRAM"},
    {Keyword::DATA, "DATA"},
};

} // namespace

Command setStartFrequency(const QString& fieldText)
{
    return setting("SWEEP:FREQSTAR", fieldText);
}
Command setStopFrequency(const QString& fieldText)
{
    return setting("SWEEP:FREQSTOP", fieldText);
}
Command queryStopFrequency()
{
    return command(QStringLiteral("SWEEP:FREQSTOP?$"), true);
}
Command queryStartFrequency()
{
    return command(QStringLiteral("SWEEP:FREQSTAR?$"), false);
}
Command setRampTime(const QString& fieldText)
{
    return setting("SWEEP:RAMPTIME", fieldText);
}
Command setRampTime(int ms)
{
    return setting("SWEEP:RAMPTIME", QString::number(ms));
}
Command queryRampTime()
{
    return command(QStringLiteral("SWEEP:RAMPTIME?$"), true);
}
Command setSweepType(int code)
{
    return setting("SWEEP:TYPE", QString::number(code));
}
Command querySweepType()
{
    return command(QStringLiteral("SWEEP:TYPE?$"), false);
}
Command startSweep()
{
    return command(QStringLiteral("SWEEP:START$"), true);
}
Command stopSweep()
{
    return command(QStringLiteral("SWEEP:STOP$"), true);
}
Command setRfPower(bool on)
{
    return setting("POWE:RF", on ? QStringLiteral("1") : QStringLiteral("0"));
}
Command queryRfPower()
{
    return command(QStringLiteral("POWE:RF?$"), true);
}
Command collect(int samples)
{
    return setting("CAPT:STRE", QString::number(samples));
}

Command timedCapture(int samples)
{
    // The timed series keeps its own pace; it does not wait after the request.
    Command c = setting("CAPT:STRE", QString::number(samples));
    // Same text as collect, but no pause after sending, so the timed series keeps its interval.
    c.pauseAfter = false;
    return c;
}

QList<Command> setFrequencies(const QString& startText, const QString& stopText)
{
    // Both values are set first, then read back, so the fields show what the kit accepted; only
    // the final query goes without a pause.
    return {setStartFrequency(startText), setStopFrequency(stopText), queryStopFrequency(),
            queryStartFrequency()};
}

QList<Command> readFrequencies()
{
    return {queryStopFrequency(), queryStartFrequency()};
}

QList<Command> setRamp(const QString& rampText)
{
    return {setRampTime(rampText), queryRampTime()};
}

QList<Command> toggleRfPower(bool rfOnNow)
{
    // Sends the opposite of rfOnNow, then a query whose reply reports the new state.
    return {setRfPower(!rfOnNow), queryRfPower()};
}

QList<Command> selectSweepType(int code)
{
    return {setSweepType(code), startSweep()};
}

QString keywordText(Keyword keyword)
{
    for (const auto& k : keywordOrder) {
        if (k.keyword == keyword)
            return QString::fromLatin1(k.text);
    }
    // None has no table entry and gives an empty string.
    return QString();
}

Keyword findKeyword(const QByteArray& field0)
{
    for (const auto& k : keywordOrder) {
        // A substring test, so stray bytes before the keyword in field 0 still let it match.
        if (field0.contains(k.text))
            return k.keyword;
    }
    return Keyword::None;
}


QByteArray dataPayload(const QByteArray& frame)
{
    // The header is counted from the colon that ends the keyword field, so
    // line noise received before "DATA" does not shift every sample by a byte.
    const int colon = frame.indexOf(':');
    if (colon < 0)
        return QByteArray();
    // Skips the colon and the two unread bytes; end drops the six bytes of ":END\r\n". For
    // example, a 17-byte frame "DATA:" + 2 + 4 + 6 bytes gives colon 4, begin 7, end 11, so the
    // payload is 4 bytes, which is two samples.
    const int begin = colon + 1 + 2;
    const int end = frame.size() - 6;
    // A frame too short for header and terminator, or one with no payload between them, gives an
    // empty payload.
    if (end <= begin)
        return QByteArray();
    return frame.mid(begin, end - begin);
}

QVector<double> decodePayload(const QByteArray& payload)
{
    QVector<double> samples;
    // Integer division drops an odd trailing byte.
    const int count = payload.size() / 2;
    samples.reserve(count);
    const auto* bytes = reinterpret_cast<const unsigned char*>(payload.constData());
    for (int i = 0; i < count; ++i) {
        // The high byte comes first: bytes 0x01, 0x02 make word 258.
        const quint16 word = quint16((bytes[2 * i] << 8) | bytes[2 * i + 1]);
        samples.append(codeToVolts(word));
    }
    return samples;
}

qint64 dataFrameBytes(int samples)
{
    // A negative count is treated as 0; 1024 samples give 13 + 2048 = 2061 bytes.
    return dataOverheadBytes + 2 * qint64(qMax(samples, 0));
}

qint64 transferMs(qint64 bytes)
{
    const qint64 bitMs = qMax<qint64>(bytes, 0) * linkBitsPerByte * 1000;
    // This is ceiling division: 2061 bytes take 20,610,000 bit-ms, which divided by 9600 and
    // rounded up is 2147 ms.
    return (bitMs + linkBaud - 1) / linkBaud;
}

Message parseMessage(const QByteArray& frame)
{
    Message m;
    // This line is written even when the frame turns out to hold nothing usable.
    m.log << QStringLiteral("received: ") + QString::number(frame.size());

    // Only fields 0 and 1 are used here; DATA cuts its payload from the whole frame, so colons
    // inside the sample bytes do no harm.
    const QList<QByteArray> fields = frame.split(':');
    // Without a colon the message keeps keyword None and carries only the log line.
    if (fields.size() < 2)
        return m;
    m.value = QString::fromUtf8(fields.at(1));
    m.keyword = findKeyword(fields.at(0));

    switch (m.keyword) {
    case Keyword::TYPE: {
        // Text that is no number reads as 0, a code like any other; a number
        // that is no code leaves the selection alone.
        int code = 0;
        if (!readInt(m.value, &code))
            m.log << QStringLiteral("sweepTypeCheck: not a number, read as 0: ")
                    + quotedValue(m.value);
        // A number outside the sweep type table leaves sweepType at -1, and the page then checks
        // no button.
        if (kit::isSweepType(code))
            m.sweepType = code;
        else
            m.log << QStringLiteral("sweepTypeCheck: bad return value");
        break;
    }
    case Keyword::RFPOW: {
        int state = 0;
        if (!readInt(m.value, &state))
            m.log << QStringLiteral("rfPowerCheck: not a number, read as 0: ")
                    + quotedValue(m.value);
        // Any other value leaves rfKnown false, so the page emits nothing for this frame.
        if (state == 0 || state == 1) {
            m.rfKnown = true;
            m.rfOn = (state == 1);
        } else {
            m.log << QStringLiteral("rfPowerCheck: bad return value");
        }
        break;
    }
    case Keyword::DATA: {
        const QByteArray payload = dataPayload(frame);
        m.samples = decodePayload(payload);
        m.log << QStringLiteral("DATA payload bytes: ") + QString::number(payload.size());
        break;
    }
    default:
        break;
    }
    return m;
}

} // namespace btproto
