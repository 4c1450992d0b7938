// Helpers shared by the fuzz targets: turning the fuzzer's bytes into the
// kinds of input the parsers receive, and checks that stop the run with a
// readable line when a parser breaks one of its promises.
#ifndef KC_FUZZSUPPORT_H
#define KC_FUZZSUPPORT_H

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A broken promise is a finding: libFuzzer saves the input that caused it.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);     \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

namespace fuzz {

// Reads the input front to back: a few control bytes, then the rest.
class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) { }

    bool empty() const { return m_pos >= m_size; }
    size_t remaining() const { return m_size - m_pos; }

    // One control byte; 0 when the input is used up.
    uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }

    // Up to n bytes.
    QByteArray take(size_t n)
    {
        n = n < remaining() ? n : remaining();
        QByteArray bytes(reinterpret_cast<const char*>(m_data + m_pos), int(n));
        m_pos += n;
        return bytes;
    }

    QByteArray rest() { return take(remaining()); }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Text as the program receives it: replies and resource names arrive as
// Latin-1 bytes. Now and then the bytes are read as UTF-16 code units
// instead, so that characters beyond Latin-1 (and lone surrogates) are
// covered too.
inline QString text(const QByteArray& bytes, bool utf16)
{
    if (!utf16)
        return QString::fromLatin1(bytes);
    return QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
}

} // namespace fuzz

#endif
