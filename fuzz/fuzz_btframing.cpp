// The Bluetooth link's framing on ":END\r\n", fed the received bytes in reads
// of fuzzer-chosen sizes, as a serial port delivers them.

#include "app/btframing.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    // Small limits too, so that dropping happens within the input sizes a
    // fuzzer tries; the framing raises them to the largest frame.
    const int limit = int(in.byte()) * 512;
    // And a reply of any size up to 100 KiB awaited, as the page may ask for one.
    const int awaited = int(in.byte()) * 400;
    const int largestFrame = btframing::largestFrameFor(awaited);
    const QByteArray end = btframing::terminator();

    QByteArray rxBuffer;
    QByteArray stream; // everything received
    QByteArray framed; // every message, in order
    qint64 dropped = 0;
    while (!in.empty()) {
        const QByteArray received = in.take(size_t(in.byte()) * 37 + 1);
        stream += received;
        const btframing::Result r =
            btframing::takeMessages(rxBuffer, received, limit, largestFrame);

        FUZZ_CHECK(r.dropped >= 0);
        dropped += r.dropped;
        for (const QByteArray& message : r.messages) {
            // Every message is whole: it ends with the terminator, and only there.
            FUZZ_CHECK(message.endsWith(end));
            FUZZ_CHECK(message.indexOf(end) == message.size() - end.size());
            framed += message;
        }
        // Nothing complete stays behind, and what waits is bounded.
        FUZZ_CHECK(!rxBuffer.contains(end));
        FUZZ_CHECK(rxBuffer.size() <= qMax(limit, largestFrame));
        if (r.dropped > 0)
            FUZZ_CHECK(rxBuffer.size() >= largestFrame);
    }
    // No byte is lost or made up: messages, dropped bytes and what still
    // waits add up to what came in, and without drops they are the stream.
    FUZZ_CHECK(framed.size() + dropped + rxBuffer.size() == stream.size());
    if (dropped == 0)
        FUZZ_CHECK(framed + rxBuffer == stream);
    return 0;
}
