/*
 * Parses command text into a Command and carries out the shared settings on a KitModel. It returns
 * an Outcome that each front end turns into a reply or a warning. Small builders make each kind of
 * Outcome. numberSetting gives the three numeric settings one order of checks: query, missing
 * argument, not a number, then the model's limits. quoted() makes any bytes printable for the
 * warnings.
 */
#include "kitsim/kitcommands.h"

#include "kitsim/kitmodel.h"

namespace kitsim {

Q_LOGGING_CATEGORY(lcKitsim, "kitsim")

namespace {
Outcome done()
{
    Outcome o;
    o.kind = Outcome::Done;
    return o;
}

Outcome answered(const QByteArray& value)
{
    Outcome o;
    o.kind = Outcome::Answered;
    o.value = value;
    return o;
}

Outcome refused(const QString& reason)
{
    Outcome o;
    o.kind = Outcome::Refused;
    o.reason = reason;
    return o;
}

QByteArray number(float v)
{
    // Six significant digits in general format: 24.0f gives "24", and 0.01f, which widens to
    // 0.00999999977648…, still prints as "0.01".
    return QByteArray::number(double(v), 'g', 6);
}

bool readFloat(const QByteArray& text, float* v)
{
    bool ok = false;
    *v = QString::fromLatin1(text).toFloat(&ok);
    return ok;
}

// A setting with a number, or its query.
template <typename Apply, typename Read>
Outcome numberSetting(const Command& c, const QString& what, const QString& limits, Apply apply,
                      Read read)
{
    // A query that carries an argument is refused before the value is read.
    if (c.query)
        return c.hasArgument ? refused(QStringLiteral("a query takes no argument"))
                             : answered(read());
    if (!c.hasArgument)
        return refused(QStringLiteral("the %1 is missing").arg(what));
    float v = 0;
    if (!readFloat(c.argument, &v))
        return refused(QStringLiteral("%1 is not a number").arg(quoted(c.argument)));
    // apply returns the model setter's result; false means the value lies outside the limits the
    // caller names, and the setting is left unchanged.
    if (!apply(v))
        return refused(QStringLiteral("the %1 must be %2").arg(what, limits));
    return done();
}
} // namespace

QString quoted(const QByteArray& text)
{
    QString s;
    // Only the first 60 bytes are shown, with "..." after them. A backslash is escaped too (as
    // \x5c), so every backslash in the output starts an escape; a tab shows as \x09.
    const int shown = qMin(text.size(), 60);
    for (int i = 0; i < shown; ++i) {
        const uchar c = uchar(text.at(i));
        if (c >= 0x20 && c < 0x7f && c != '\\')
            s += QChar(c);
        else
            s += QStringLiteral("\\x%1").arg(c, 2, 16, QChar('0'));
    }
    if (text.size() > shown)
        s += QStringLiteral("...");
    return QLatin1Char('"') + s + QLatin1Char('"');
}

bool parseCommand(const QByteArray& text, Command* out)
{
    Command c;
    c.text = text.trimmed();
    if (c.text.isEmpty())
        return false;
    // The header ends at the first white space and the rest, trimmed, is the argument.
    // "SWEEP:FREQSTAR   24 " gives "SWEEP:FREQSTAR" and "24", while "A 1 2" fails because its
    // argument holds a space.
    int gap = 0;
    while (gap < c.text.size() && !QChar(c.text.at(gap)).isSpace())
        ++gap;
    QByteArray header = c.text.left(gap);
    c.argument = c.text.mid(gap).trimmed();
    c.hasArgument = !c.argument.isEmpty();
    for (char ch : qAsConst(c.argument))
        if (QChar(ch).isSpace())
            return false;
    // The "?" is taken only from the end of the header, so "SWEEP:TYPE? 2" parses as a query with
    // an argument and is refused later by execute().
    if (header.endsWith('?')) {
        c.query = true;
        header.chop(1);
    }
    // Only the header is upper-cased; the argument keeps its case for each command to judge.
    c.header = header.toUpper();
    *out = c;
    return true;
}

Outcome execute(KitModel& kit, const Command& c)
{
    const QString ghz = QStringLiteral("1 to 100 GHz");
    if (c.header == "SWEEP:FREQSTAR")
        return numberSetting(
            c, QStringLiteral("start frequency"), ghz,
            [&](float v) { return kit.setStartFrequency(v); },
            [&] { return number(kit.startFrequency()); });
    if (c.header == "SWEEP:FREQSTOP")
        return numberSetting(
            c, QStringLiteral("stop frequency"), ghz,
            [&](float v) { return kit.setStopFrequency(v); },
            [&] { return number(kit.stopFrequency()); });
    if (c.header == "SWEEP:RAMPTIME")
        return numberSetting(
            c, QStringLiteral("ramp time"), QStringLiteral("0.01 to 10000 ms"),
            [&](float v) { return kit.setRampTime(v); }, [&] { return number(kit.rampTime()); });

    if (c.header == "SWEEP:TYPE") {
        if (c.query)
            return c.hasArgument ? refused(QStringLiteral("a query takes no argument"))
                                 : answered(QByteArray::number(kit.sweepType()));
        if (!c.hasArgument)
            return refused(QStringLiteral("the sweep type is missing"));
        bool ok = false;
        // Base 10 with a whole-number parse, so "0x2" and "2.0" are refused like out-of-range
        // types.
        const int type = c.argument.toInt(&ok, 10);
        if (!ok || !kit.setSweepType(type))
            return refused(QStringLiteral("the sweep type must be 0, 1, 2 or 3"));
        return done();
    }

    if (c.header == "POWE:RF") {
        if (c.query)
            return c.hasArgument ? refused(QStringLiteral("a query takes no argument"))
                                 : answered(kit.rfOn() ? "1" : "0");
        // Upper-casing lets "on" and "Off" through. A missing argument is empty and falls through
        // to the refusal.
        const QByteArray a = c.argument.toUpper();
        if (a == "1" || a == "ON")
            kit.setRfOn(true);
        else if (a == "0" || a == "OFF")
            kit.setRfOn(false);
        else
            return refused(QStringLiteral("RF power takes 1 or 0"));
        return done();
    }

    // One branch for both: the header decides whether sweeping turns on or off.
    if (c.header == "SWEEP:START" || c.header == "SWEEP:STOP") {
        if (c.query || c.hasArgument)
            return refused(QStringLiteral("sweep start and stop take no argument"));
        kit.setSweeping(c.header == "SWEEP:START");
        return done();
    }

    // A default Outcome has kind Unknown and an empty value and reason, so the front end can try
    // its own commands or warn.
    return Outcome();
}

} // namespace kitsim
