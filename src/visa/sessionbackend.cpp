#include "visa/sessionbackend.h"

#include <QRegularExpression>
#include <QVector>
#include <cstdio>
#include <cstring>
#include <vector>

namespace visa {

namespace {
enum Kind { ResourceManager = 1, FindList = 2, Device = 3 };

// Copies a resource name into a caller's find buffer, always terminated.
void copyName(const QString& name, ViChar* desc)
{
    if (!desc)
        return;
    const QByteArray bytes = name.toLocal8Bit();
    const int n = qMin(bytes.size(), VI_FIND_BUFLEN - 1);
    std::memcpy(desc, bytes.constData(), size_t(n));
    desc[n] = '\0';
}
} // namespace

struct SessionBackend::Object {
    int kind = 0;
    ViObject parent = 0;                    // resource manager of a find list or device
    QStringList names;                      // find list: names still to hand out
    std::unique_ptr<Instrument> instrument; // device
    QByteArray pending;                     // device: read but not yet scanned
};

bool matchesResourceExpression(const QString& expr, const QString& name)
{
    QString rx;
    for (int i = 0; i < expr.size(); ++i) {
        const QChar c = expr.at(i);
        if (c == '?') {
            rx += '.';
        } else if (c == '*' || c == '+') {
            rx += c;
        } else if (c == '[') {
            const int end = expr.indexOf(']', i + 1);
            if (end < 0)
                return false; // an unclosed set matches nothing
            QString set = expr.mid(i + 1, end - i - 1);
            rx += '[';
            if (set.startsWith('^')) {
                rx += '^';
                set.remove(0, 1);
            }
            for (QChar s : set)
                rx += (s == '-') ? QString("-") : QRegularExpression::escape(QString(s));
            rx += ']';
            i = end;
        } else {
            rx += QRegularExpression::escape(QString(c));
        }
    }
    // '?' is any character, a line feed or a zero byte included.
    const QRegularExpression re(QRegularExpression::anchoredPattern(rx),
                                QRegularExpression::CaseInsensitiveOption
                                    | QRegularExpression::DotMatchesEverythingOption);
    return re.isValid() && re.match(name).hasMatch();
}

SessionBackend::SessionBackend(std::shared_ptr<InstrumentProvider> provider)
    : m_provider(std::move(provider))
{ }

SessionBackend::~SessionBackend()
{
    qDeleteAll(m_objects);
}

int SessionBackend::openHandleCount() const
{
    return m_objects.size();
}

ViObject SessionBackend::add(std::unique_ptr<Object> object)
{
    // Handles never repeat within a run, so a stale handle cannot reach a new session.
    const ViObject handle = 0x1000 + m_next++;
    m_objects.insert(handle, object.release());
    return handle;
}

SessionBackend::Object* SessionBackend::find(ViObject handle, int kind) const
{
    Object* o = m_objects.value(handle, nullptr);
    return (o && (kind == 0 || o->kind == kind)) ? o : nullptr;
}

ViStatus SessionBackend::openDefaultRM(ViSession* rm)
{
    if (!rm)
        return VI_ERROR_SYSTEM_ERROR;
    auto o = std::make_unique<Object>();
    o->kind = ResourceManager;
    *rm = add(std::move(o));
    return VI_SUCCESS;
}

ViStatus SessionBackend::findRsrc(ViSession rm, ViConstString expr, ViFindList* list,
                                  ViUInt32* count, ViChar* desc)
{
    if (count)
        *count = 0;
    if (list)
        *list = VI_NULL;
    if (desc)
        desc[0] = '\0';
    if (!find(rm, ResourceManager))
        return VI_ERROR_INV_OBJECT;
    const QString e = QString::fromLatin1(expr ? expr : "");
    QStringList names;
    const QStringList all = m_provider ? m_provider->resources() : QStringList();
    for (const QString& n : all)
        if (matchesResourceExpression(e, n))
            names << n;
    if (names.isEmpty())
        return VI_ERROR_RSRC_NFOUND;
    if (count)
        *count = ViUInt32(names.size());
    copyName(names.takeFirst(), desc);
    auto o = std::make_unique<Object>();
    o->kind = FindList;
    o->parent = rm;
    o->names = names;
    const ViObject handle = add(std::move(o));
    if (list)
        *list = handle;
    return VI_SUCCESS;
}

ViStatus SessionBackend::findNext(ViFindList list, ViChar* desc)
{
    if (desc)
        desc[0] = '\0';
    Object* o = find(list, FindList);
    if (!o)
        return VI_ERROR_INV_OBJECT;
    if (o->names.isEmpty())
        return VI_ERROR_RSRC_NFOUND;
    copyName(o->names.takeFirst(), desc);
    return VI_SUCCESS;
}

ViStatus SessionBackend::open(ViSession rm, ViConstRsrc name, ViAccessMode, ViUInt32, ViSession* vi)
{
    if (vi)
        *vi = VI_NULL;
    if (!find(rm, ResourceManager))
        return VI_ERROR_INV_OBJECT;
    if (!name || !vi)
        return VI_ERROR_INV_RSRC_NAME;
    if (!m_provider)
        return VI_ERROR_RSRC_NFOUND;
    std::unique_ptr<Instrument> instrument;
    const ViStatus status = m_provider->open(QString::fromLocal8Bit(name), &instrument);
    if (status < VI_SUCCESS || !instrument)
        return status < VI_SUCCESS ? status : VI_ERROR_RSRC_NFOUND;
    auto o = std::make_unique<Object>();
    o->kind = Device;
    o->parent = rm;
    o->instrument = std::move(instrument);
    *vi = add(std::move(o));
    return status;
}

ViStatus SessionBackend::close(ViObject obj)
{
    Object* o = find(obj, 0);
    if (!o)
        return VI_ERROR_INV_OBJECT;
    if (o->kind == ResourceManager) {
        // Closing a resource manager closes everything opened through it.
        for (auto it = m_objects.begin(); it != m_objects.end();) {
            if (it.value()->parent == obj) {
                delete it.value();
                it = m_objects.erase(it);
            } else {
                ++it;
            }
        }
    }
    delete m_objects.take(obj);
    return VI_SUCCESS;
}

ViStatus SessionBackend::vprintf(ViSession vi, ViConstString fmt, va_list args)
{
    Object* o = find(vi, Device);
    if (!o)
        return VI_ERROR_INV_OBJECT;
    if (!fmt)
        return VI_ERROR_INV_FMT;
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n < 0)
        return VI_ERROR_INV_FMT;
    std::vector<char> text(size_t(n) + 1);
    std::vsnprintf(text.data(), text.size(), fmt, args);
    o->pending.clear(); // a new command makes any unread reply stale
    return o->instrument->write(QByteArray(text.data(), n));
}

// Reads as VISA's "%t" and "%<width>t" do: the text up to the END indicator, into a
// character buffer, at most <width> characters when a width is given (255 when
// not), always followed by a zero byte. What is left unread stays for the next read.
ViStatus SessionBackend::vscanf(ViSession vi, ViConstString fmt, va_list args)
{
    Object* o = find(vi, Device);
    if (!o)
        return VI_ERROR_INV_OBJECT;
    if (!fmt)
        return VI_ERROR_INV_FMT;
    const QByteArray f(fmt);
    // Anchored with \z: "$" would also accept a format with a trailing line feed.
    const QRegularExpression conv(QStringLiteral("^%(\\d*)t\\z"));
    const QRegularExpressionMatch m = conv.match(QString::fromLatin1(f));
    if (!m.hasMatch())
        return VI_ERROR_NSUP_FMT;
    char* out = va_arg(args, char*);
    if (!out)
        return VI_ERROR_INV_FMT;
    if (o->pending.isEmpty()) {
        QByteArray message;
        const ViStatus status = o->instrument->read(&message);
        if (status < VI_SUCCESS) {
            out[0] = '\0';
            return status;
        }
        o->pending = message;
    }
    int n = o->pending.size();
    if (!m.captured(1).isEmpty()) {
        // A width too large for an int bounds nothing; it must not read as 0.
        bool ok = false;
        const int width = m.captured(1).toInt(&ok);
        if (ok && width < n)
            n = width;
    } else {
        // A bare "%t" knows no buffer size; every reply buffer of this program
        // holds 256 bytes, so stop there rather than overrun one. The rest stays.
        n = qMin(n, VI_FIND_BUFLEN - 1);
    }
    std::memcpy(out, o->pending.constData(), size_t(n));
    out[n] = '\0';
    o->pending.remove(0, n);
    return VI_SUCCESS;
}

} // namespace visa
