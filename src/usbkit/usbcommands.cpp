/*
 * Builds the kit's text commands, each a header with an optional argument and ending in a newline.
 * It parses the kit's replies into ReplyOutcome values and checks the user's field texts before
 * any setting command is built. A settings refresh asks its queries in the order given by
 * refreshSteps, and readRefreshReply sends each reply to the parser for its step. Frame captures
 * are split into a bounded number of read queries.
 */
#include "usbkit/usbcommands.h"

#include <cmath>

namespace usbcmd {

const char* const buttonNotRecognized = "btn not recognized";
// The static assertion ties this read width to replyBufferSize.
const char* const replyReadFormat = "%255t";
static_assert(replyBufferSize == 256, "the read format's width is one less than the buffer");

namespace {

QString withArgument(const char* header, const QString& argument)
{
    // For example, withArgument("SWEEP:RAMPTIME", "5") gives "SWEEP:RAMPTIME 5\n".
    return QString::fromLatin1(header) + QLatin1Char(' ') + argument + QLatin1Char('\n');
}

// A number in a reply or a field: Qt's C-locale conversion, which ignores
// surrounding white space. Infinities and NaN are not usable values.
bool readFloat(const QString& text, float* value)
{
    bool ok = false;
    const float v = text.toFloat(&ok);
    // On failure *value is left untouched. A reply such as "inf" is refused even though it
    // converts.
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

ReplyOutcome failure(const char* diagnostic)
{
    // Only the diagnostic is set; every other field keeps its default.
    ReplyOutcome r;
    r.diagnostic = QString::fromLatin1(diagnostic);
    return r;
}

ReplyOutcome readFrequency(const QString& reply, const char* unrecognized)
{
    float v = 0;
    if (!readFloat(reply, &v))
        return failure(unrecognized);
    ReplyOutcome r;
    r.ok = true;
    // The reply is rewritten to six significant digits, so "24.000" shows as "24".
    r.text = formatValue(v);
    return r;
}

SettingCommands rejected(const char* message)
{
    SettingCommands s;
    s.message = QString::fromLatin1(message);
    return s;
}

} // namespace

QString identityQuery()
{
    return QStringLiteral("*IDN?\n");
}
QString rfPowerQuery()
{
    return QStringLiteral("POWE:RF?\n");
}
QString stopFrequencyQuery()
{
    return QStringLiteral("SWEEP:FREQSTOP?\n");
}
QString startFrequencyQuery()
{
    return QStringLiteral("SWEEP:FREQSTAR?\n");
}
QString rampTimeQuery()
{
    return QStringLiteral("SWEEP:RAMPTIME?\n");
}
QString sweepTypeQuery()
{
    return QStringLiteral("SWEEP:TYPE?\n");
}
QString frameQuery()
{
    return QStringLiteral("CAPT:FRAM?\n");
}

QString setRfPower(bool on)
{
    // For example, true gives "POWE:RF 1\n".
    return withArgument("POWE:RF", QString::number(on ? 1 : 0));
}
QString setStartFrequency(float ghz)
{
    return withArgument("SWEEP:FREQSTAR", formatValue(ghz));
}
QString setStopFrequency(float ghz)
{
    return withArgument("SWEEP:FREQSTOP", formatValue(ghz));
}
QString setRampTime(int ms)
{
    return withArgument("SWEEP:RAMPTIME", QString::number(ms));
}
QString setSweepType(int code)
{
    return withArgument("SWEEP:TYPE", QString::number(code));
}
QString startSweep()
{
    return QStringLiteral("SWEEP:START\n");
}
QString stopSweep()
{
    return QStringLiteral("SWEEP:STOP\n");
}
QString captureFrame(int samples)
{
    return withArgument("CAPT:FRAM", QString::number(samples));
}

QString toggleRfPower(bool rfOnNow)
{
    return setRfPower(!rfOnNow);
}

QString formatValue(float value)
{
    // Six significant digits in the shortest form: 24.05 gives "24.05" and 0.0000123 gives
    // "1.23e-05".
    return QString::number(value, 'g', 6);
}

int frameQueryCount(int samples)
{
    // 64 bits so that the magnitude of the most negative int is representable.
    const qint64 n = qAbs(static_cast<qint64>(samples));
    // The result is always at least 1. An exact multiple still gets one more query, so twice
    // samplesPerReply gives 3.
    return static_cast<int>(n / samplesPerReply + 1);
}

int frameReadQueries(int samples)
{
    // The count is capped at maxFrameQueries, however many samples are asked for.
    return qMin(frameQueryCount(samples), maxFrameQueries);
}

SettingCommands frequencyCommands(const QString& startText, const QString& stopText)
{
    float start = 0;
    float stop = 0;
    // Both fields must parse before anything is built, so a bad stop value sends no start command
    // either. Start and stop are not compared with each other.
    if (!readFloat(startText, &start))
        return rejected("Start Frequency Not Recognized");
    if (!readFloat(stopText, &stop))
        return rejected("Stop Frequency Not Recognized");
    SettingCommands s;
    s.ok = true;
    s.commands << setStartFrequency(start) << setStopFrequency(stop);
    return s;
}

SettingCommands rampTimeCommands(const QString& rampText)
{
    bool ok = false;
    // Only a base-10 integer is accepted: "1.5" is rejected, while a sign is allowed.
    const int ms = rampText.toInt(&ok, 10);
    if (!ok)
        return rejected("Ramp Time Not Recognized");
    SettingCommands s;
    s.ok = true;
    s.commands << setRampTime(ms);
    return s;
}

QList<RefreshStep> refreshSteps()
{
    // The refresh queries and reply handling follow this order, with RF power first.
    return {RefreshStep::RfPower, RefreshStep::StopFrequency, RefreshStep::StartFrequency,
            RefreshStep::RampTime, RefreshStep::SweepType};
}

QString refreshQuery(RefreshStep step)
{
    switch (step) {
    case RefreshStep::RfPower:
        return rfPowerQuery();
    case RefreshStep::StopFrequency:
        return stopFrequencyQuery();
    case RefreshStep::StartFrequency:
        return startFrequencyQuery();
    case RefreshStep::RampTime:
        return rampTimeQuery();
    case RefreshStep::SweepType:
        return sweepTypeQuery();
    }
    // This is reached only for a value outside the enumeration, and gives an empty query.
    return QString();
}

QStringList refreshQueries()
{
    QStringList queries;
    for (RefreshStep step : refreshSteps())
        queries << refreshQuery(step);
    return queries;
}

ReplyOutcome readRfPower(const QString& reply)
{
    bool ok = false;
    const int v = reply.toInt(&ok, 10);
    if (!ok)
        return failure("Unrecognized POWE:RF response");
    // Only 0 and 1 are accepted: "2" gives "Bad", while "on" gives "Unrecognized".
    if (v != 0 && v != 1)
        return failure("Bad POWE:RF response");
    ReplyOutcome r;
    r.ok = true;
    r.rfOn = (v == 1);
    return r;
}

ReplyOutcome readStopFrequency(const QString& reply)
{
    return readFrequency(reply, "Unrecognized SWEEP:FREQSTOP response");
}

ReplyOutcome readStartFrequency(const QString& reply)
{
    return readFrequency(reply, "Unrecognized SWEEP:FREQSTAR response");
}

ReplyOutcome readRampTime(const QString& reply)
{
    float v = 0;
    if (!readFloat(reply, &v))
        return failure("Unrecognized SWEEP:RAMPTIME response");
    // Zero and fractional ramp times are accepted here, unlike in rampTimeCommands; only negative
    // ones are refused.
    if (v < 0)
        return failure("Bad SWEEP:RAMPTIME response");
    ReplyOutcome r;
    r.ok = true;
    r.text = formatValue(v);
    return r;
}

ReplyOutcome readSweepType(const QString& reply)
{
    float v = 0;
    if (!readFloat(reply, &v))
        return failure("Unrecognized SWEEP:TYPE response");
    // Only the exact values count: 2.0 is code 2, 1.5 is no code.
    for (const kit::SweepTypeEntry& type : kit::sweepTypes()) {
        // The float is compared with each listed code. The first exact match wins and is returned.
        if (v == static_cast<float>(type.code)) {
            ReplyOutcome r;
            r.ok = true;
            r.sweepType = type.code;
            return r;
        }
    }
    // This is returned when the number matches no listed code.
    return failure("Bad SWEEEP:TYPE response");
}

ReplyOutcome readRefreshReply(RefreshStep step, const QString& reply)
{
    switch (step) {
    case RefreshStep::RfPower:
        return readRfPower(reply);
    case RefreshStep::StopFrequency:
        return readStopFrequency(reply);
    case RefreshStep::StartFrequency:
        return readStartFrequency(reply);
    case RefreshStep::RampTime:
        return readRampTime(reply);
    case RefreshStep::SweepType:
        return readSweepType(reply);
    }
    return ReplyOutcome();
}

QString readErrorDiagnostic(qint32 status)
{
    return QStringLiteral("Read Error: Code ") + QString::number(status);
}

QString replyText(const char* buffer, int capacity)
{
    // A null buffer or a capacity of zero or less gives an empty string.
    if (!buffer || capacity <= 0)
        return QString();
    int n = 0;
    // The scan stops at the first NUL or at capacity, whichever comes first, so an unterminated
    // buffer is not read past its end.
    while (n < capacity && buffer[n] != '\0')
        ++n;
    return QString::fromLatin1(buffer, n);
}

} // namespace usbcmd
