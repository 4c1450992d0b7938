// A VISA resource expression ("USB?*", "ASRL[0-9]*::?*INSTR") matched against
// a resource name, as viFindRsrc does for every resource a provider offers.

#include "fuzzsupport.h"
#include "visa/sessionbackend.h"

namespace {

bool hasSpecial(const QString& s)
{
    for (QChar c : s) {
        if (c == QLatin1Char('?') || c == QLatin1Char('*') || c == QLatin1Char('+')
            || c == QLatin1Char('[') || c == QLatin1Char(']'))
            return true;
    }
    return false;
}

bool isAscii(const QString& s)
{
    for (QChar c : s) {
        if (c.unicode() > 0x7f)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    const uint8_t control = in.byte();
    const bool utf16 = control & 1;
    const QString expr = fuzz::text(in.take(in.byte() % 64), utf16);
    const QString name = fuzz::text(in.rest(), utf16);

    const bool match = visa::matchesResourceExpression(expr, name);

    // Plain text stands for itself: it matches the same name in any case and
    // nothing else.
    if (!hasSpecial(expr) && isAscii(expr) && isAscii(name))
        FUZZ_CHECK(match == (expr.compare(name, Qt::CaseInsensitive) == 0));
    // "?" is one character, whatever it is.
    if (!expr.isEmpty() && expr.count(QLatin1Char('?')) == expr.size())
        FUZZ_CHECK(match == (name.size() == expr.size()));
    // "?*" matches any name at all.
    if (expr == QStringLiteral("?*"))
        FUZZ_CHECK(match);
    return 0;
}
