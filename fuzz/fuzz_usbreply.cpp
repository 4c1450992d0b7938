// A USB kit's reply to one query of the settings refresh, from the VISA read
// buffer to what the page takes from it.

#include "fuzzsupport.h"
#include "usbkit/usbcommands.h"

#include <QSet>
#include <cmath>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    const uint8_t control = in.byte();
    const QByteArray bytes = in.rest();

    // The read buffer, possibly without its zero byte, and a capacity that
    // may end before the bytes do.
    const int capacity = (control & 0x80) ? bytes.size() : bytes.size() / 2;
    char* buffer = new char[size_t(bytes.size()) + 1];
    std::memcpy(buffer, bytes.constData(), size_t(bytes.size()));
    const QString reply = usbcmd::replyText(buffer, capacity);
    const void* zero = std::memchr(buffer, 0, size_t(capacity));
    const int expected = zero ? int(static_cast<const char*>(zero) - buffer) : capacity;
    FUZZ_CHECK(reply.size() == expected);
    FUZZ_CHECK(reply == QString::fromLatin1(buffer, expected));
    delete[] buffer;

    static const QSet<QString> diagnostics = {
        QStringLiteral("Unrecognized POWE:RF response"),
        QStringLiteral("Bad POWE:RF response"),
        QStringLiteral("Unrecognized SWEEP:FREQSTOP response"),
        QStringLiteral("Unrecognized SWEEP:FREQSTAR response"),
        QStringLiteral("Unrecognized SWEEP:RAMPTIME response"),
        QStringLiteral("Bad SWEEP:RAMPTIME response"),
        QStringLiteral("Unrecognized SWEEP:TYPE response"),
        QStringLiteral("Bad SWEEEP:TYPE response"),
    };
    // Now and then the same text with characters beyond Latin-1.
    const QString text = (control & 0x40) ? fuzz::text(bytes, true) : reply;
    for (const usbcmd::RefreshStep step : usbcmd::refreshSteps()) {
        const usbcmd::ReplyOutcome r = usbcmd::readRefreshReply(step, text);
        if (!r.ok) {
            FUZZ_CHECK(diagnostics.contains(r.diagnostic));
            FUZZ_CHECK(r.sweepType == -1 && r.text.isEmpty());
            continue;
        }
        FUZZ_CHECK(r.diagnostic.isEmpty());
        switch (step) {
        case usbcmd::RefreshStep::RfPower: {
            bool ok = false;
            const int v = text.toInt(&ok, 10);
            FUZZ_CHECK(ok && v == (r.rfOn ? 1 : 0));
            break;
        }
        case usbcmd::RefreshStep::SweepType:
            FUZZ_CHECK(r.sweepType >= 0 && r.sweepType <= 3);
            break;
        default: {
            // The field gets a finite number, never a ramp time below zero.
            bool ok = false;
            const double v = r.text.toDouble(&ok);
            FUZZ_CHECK(ok && std::isfinite(v));
            if (step == usbcmd::RefreshStep::RampTime)
                FUZZ_CHECK(v >= 0);
            break;
        }
        }
    }
    return 0;
}
