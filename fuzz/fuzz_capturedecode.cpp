// The hexadecimal sample text of a USB kit frame, line feeds removed, as the
// page decodes it into volts.

#include "fuzzsupport.h"
#include "usbkit/capturedecode.h"

#include <cmath>
#include <cstdlib>

namespace {

bool isHexDigit(QChar c)
{
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    const bool utf16 = in.byte() & 1;
    const QString frame = fuzz::text(in.rest(), utf16);

    int unreadable = -1;
    const QVector<double> volts = capture::decodeSamples(frame, &unreadable);

    // One sample per group of four characters, the last group possibly shorter.
    FUZZ_CHECK(volts.size() == (frame.size() + 3) / 4);
    FUZZ_CHECK(unreadable >= 0 && unreadable <= volts.size());
    int plainGroups = 0;
    for (int i = 0; i < volts.size(); ++i) {
        const double v = volts.at(i);
        FUZZ_CHECK(std::isfinite(v) && v >= -2.5 && v <= 2.5);
        const QString group = frame.mid(4 * i, 4);
        bool plain = true;
        for (QChar c : group)
            plain = plain && isHexDigit(c);
        if (!plain)
            continue;
        // Groups of plain digits must read as the C library reads them.
        ++plainGroups;
        const unsigned long code = std::strtoul(group.toLatin1().constData(), nullptr, 16);
        FUZZ_CHECK(std::lround((v + 2.5) / 5.0 * 65535.0) == long(code));
    }
    FUZZ_CHECK(unreadable <= volts.size() - plainGroups);
    return 0;
}
