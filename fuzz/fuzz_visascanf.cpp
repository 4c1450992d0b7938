// Our VISA layer's formatted read: a format as the caller passes it to
// viScanf, and an instrument whose replies are anything at all.

#include "fuzzsupport.h"
#include "visa/sessionbackend.h"

#include <QList>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

// Hands out the replies of one input in order, then times out.
class Replies : public visa::Instrument {
public:
    explicit Replies(QList<QByteArray> replies) : m_replies(std::move(replies)) { }
    ViStatus write(const QByteArray&) override { return VI_SUCCESS; }
    ViStatus read(QByteArray* message) override
    {
        if (m_replies.isEmpty())
            return VI_ERROR_TMO;
        *message = m_replies.takeFirst();
        return VI_SUCCESS;
    }

private:
    QList<QByteArray> m_replies;
};

class OneInstrument : public visa::InstrumentProvider {
public:
    explicit OneInstrument(QList<QByteArray> replies) : m_replies(std::move(replies)) { }
    QStringList resources() override { return {QStringLiteral("USB0::0x1234::0x17::1::INSTR")}; }
    ViStatus open(const QString&, std::unique_ptr<visa::Instrument>* out) override
    {
        out->reset(new Replies(m_replies));
        return VI_SUCCESS;
    }

private:
    QList<QByteArray> m_replies;
};

ViStatus scan(visa::SessionBackend& backend, ViSession vi, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const ViStatus status = backend.vscanf(vi, format, args);
    va_end(args);
    return status;
}

// The width of a "%<digits>t" format, read without Qt; -1 for "%t" and for
// widths beyond any buffer, -2 for other formats.
long long widthOf(const QByteArray& format)
{
    if (format.size() < 2 || format.at(0) != '%' || !format.endsWith('t'))
        return -2;
    const QByteArray digits = format.mid(1, format.size() - 2);
    for (char c : digits) {
        if (c < '0' || c > '9')
            return -2;
    }
    if (digits.isEmpty() || digits.size() > 18)
        return -1;
    return std::strtoll(digits.constData(), nullptr, 10);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    // The format as a C string, which ends at its first zero byte: either
    // any bytes, or a width conversion with a width of up to 64 bits.
    QByteArray format;
    const uint8_t length = in.byte();
    if (length & 0x80) {
        quint64 width = 0;
        for (uint8_t i = 0; i < (length & 7) + 1; ++i)
            width = width << 8 | in.byte();
        format = "%" + QByteArray::number(width) + "t";
    } else {
        format = in.take(length % 24).split('\0').first();
    }
    QList<QByteArray> replies;
    int longest = 0;
    while (!in.empty() && replies.size() < 8) {
        // Zero bytes would end the caller's text early; the checks below read
        // the buffer as text.
        QByteArray reply = in.take(in.byte());
        reply.replace('\0', '\x01');
        longest = qMax(longest, reply.size());
        replies << reply;
    }
    QByteArray stream;
    for (const QByteArray& r : replies)
        stream += r;

    visa::SessionBackend backend(std::make_shared<OneInstrument>(replies));
    ViSession rm = VI_NULL;
    FUZZ_CHECK(backend.openDefaultRM(&rm) == VI_SUCCESS);
    ViSession vi = VI_NULL;
    FUZZ_CHECK(backend.open(rm, "USB0::0x1234::0x17::1::INSTR", VI_NULL, 0, &vi) == VI_SUCCESS);

    const long long width = widthOf(format);
    QByteArray got;
    bool timedOut = false;
    for (int call = 0; call < 12; ++call) {
        // A read never writes more than the reply it is reading, plus the zero byte.
        const size_t capacity = size_t(longest) + 1;
        char* buffer = static_cast<char*>(std::malloc(capacity));
        std::memset(buffer, 0x55, capacity);
        const ViStatus status = scan(backend, vi, format.constData(), buffer);
        if (width == -2) {
            FUZZ_CHECK(status == VI_ERROR_NSUP_FMT);
            std::free(buffer);
            break;
        }
        if (status < VI_SUCCESS) {
            // Out of replies: the text read so far is all there was.
            FUZZ_CHECK(status == VI_ERROR_TMO);
            FUZZ_CHECK(buffer[0] == '\0');
            timedOut = true;
            std::free(buffer);
            break;
        }
        const size_t n = std::strlen(buffer);
        if (width >= 0)
            FUZZ_CHECK(n <= size_t(width));
        got += QByteArray(buffer, int(n));
        std::free(buffer);
        if (width == 0)
            break;
    }
    // Reads return the replies' text in order, nothing skipped or repeated.
    FUZZ_CHECK(stream.startsWith(got));
    // A width that no reply reaches bounds nothing: each read takes a whole
    // reply, so the replies run out within the reads made here.
    if (width == -1 || (width > 0 && width >= longest))
        FUZZ_CHECK(timedOut && got == stream);
    if (timedOut)
        FUZZ_CHECK(got == stream);
    backend.close(rm);
    return 0;
}
