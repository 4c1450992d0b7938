// One framed reply of the Bluetooth kit, as parseBTmsg receives it.

#include "btkit/btprotocol.h"
#include "fuzzsupport.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    QByteArray frame = in.rest();
    // Replies reach the parser framed; give most inputs their terminator so
    // that the DATA decoding is reached with every payload length.
    if (size % 4 != 0)
        frame += QByteArrayLiteral(":END\r\n");
    const btproto::Message m = btproto::parseMessage(frame);

    FUZZ_CHECK(!m.log.isEmpty());
    FUZZ_CHECK(m.log.first() == QStringLiteral("received: ") + QString::number(frame.size()));
    FUZZ_CHECK(m.sweepType >= -1 && m.sweepType <= 3);
    if (m.keyword != btproto::Keyword::TYPE)
        FUZZ_CHECK(m.sweepType == -1);
    if (m.keyword != btproto::Keyword::RFPOW)
        FUZZ_CHECK(!m.rfKnown && !m.rfOn);
    FUZZ_CHECK(m.rfKnown || !m.rfOn);
    if (m.keyword != btproto::Keyword::DATA) {
        FUZZ_CHECK(m.samples.isEmpty());
        return 0;
    }

    // Two bytes per sample, every one a 16-bit code within the ADC's range.
    const QByteArray payload = btproto::dataPayload(frame);
    FUZZ_CHECK(payload.size() <= qMax(0, frame.size() - btproto::dataOverheadBytes));
    FUZZ_CHECK(m.samples.size() == payload.size() / 2);
    const auto* bytes = reinterpret_cast<const unsigned char*>(payload.constData());
    for (int i = 0; i < m.samples.size(); ++i) {
        const double v = m.samples.at(i);
        FUZZ_CHECK(std::isfinite(v) && v >= -2.5 && v <= 2.5);
        // Big-endian word, read back from the volts: code = (v + 2.5) / 5 * 65535.
        const long code = std::lround((v + 2.5) / 5.0 * 65535.0);
        FUZZ_CHECK(code == bytes[2 * i] * 256L + bytes[2 * i + 1]);
    }
    return 0;
}
