#include "visa/usbtmcprovider.h"

#if !defined(__linux__)
#error "usbtmcprovider.cpp is the Linux backend; leave it out of other builds"
#endif

#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/usb/tmc.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace visa {

namespace {

// The driver refuses time-outs below this (ms).
constexpr quint32 kDriverMinTimeoutMs = 100;
// A stream that keeps talking cannot keep a write busy draining it forever.
constexpr int kMaxStaleBytes = 64 * 1024;

QString errnoText(int e)
{
    return QString::fromLocal8Bit(std::strerror(e));
}

// First line of a small sysfs attribute; empty when it cannot be read.
QString readAttribute(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(f.read(256)).section('\n', 0, 0).trimmed();
}

// A USB id as sysfs writes it: hexadecimal without prefix, 16 bits.
bool parseUsbId(const QString& text, quint16* id)
{
    if (text.isEmpty() || text.size() > 4)
        return false;
    bool ok = false;
    const uint v = text.toUInt(&ok, 16);
    if (!ok)
        return false;
    *id = quint16(v);
    return true;
}

// The N of "usbtmcN", or -1 for any other name.
int tmcNumber(const QString& name)
{
    static const QString prefix = QStringLiteral("usbtmc");
    if (!name.startsWith(prefix) || name.size() == prefix.size())
        return -1;
    bool ok = false;
    const int n = name.mid(prefix.size()).toInt(&ok, 10);
    return (ok && n >= 0) ? n : -1;
}

class UsbtmcInstrument : public Instrument {
public:
    UsbtmcInstrument(int fd, bool driverTimeout, const QString& node, int timeoutMs, int maxRead)
        : m_fd(fd), m_driverTimeout(driverTimeout), m_node(node), m_timeoutMs(timeoutMs),
          m_maxRead(std::max(1, maxRead))
    { }

    ~UsbtmcInstrument() override { ::close(m_fd); }

    ViStatus write(const QByteArray& message) override
    {
        // A reply that came too late for its own read must not answer this command.
        m_carry.clear();
        if (!m_driverTimeout)
            drainStaleInput();
        const QDeadlineTimer deadline(m_timeoutMs);
        qint64 done = 0;
        while (done < message.size()) {
            const ssize_t n =
                ::write(m_fd, message.constData() + done, size_t(message.size() - done));
            if (n > 0) {
                done += n;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN) {
                const ViStatus s = waitFor(POLLOUT, deadline);
                if (s < VI_SUCCESS)
                    return s;
                continue;
            }
            return n < 0 ? statusFromErrno(errno) : VI_ERROR_IO;
        }
        return VI_SUCCESS;
    }

    ViStatus read(QByteArray* message) override
    {
        message->clear();
        return m_driverTimeout ? readMessage(message) : readLine(message);
    }

private:
    // The usbtmc driver hands out one message per read (it stops at the
    // kit's END flag) and gives up by itself after the time-out set at open.
    ViStatus readMessage(QByteArray* message)
    {
        QByteArray buffer(m_maxRead, Qt::Uninitialized);
        ssize_t n;
        do {
            n = ::read(m_fd, buffer.data(), size_t(buffer.size()));
        } while (n < 0 && errno == EINTR);
        if (n < 0)
            return statusFromErrno(errno);
        buffer.truncate(int(n));
        *message = buffer;
        return VI_SUCCESS;
    }

    // A node that is a plain byte stream (an older driver without its own
    // time-out, or a stand-in) marks the end of a reply with a line feed, as a
    // serial instrument does. Bytes past that line feed wait for the next read.
    ViStatus readLine(QByteArray* message)
    {
        QByteArray got = m_carry;
        m_carry.clear();
        const QDeadlineTimer deadline(m_timeoutMs);
        for (;;) {
            const int eol = got.indexOf('\n');
            if (eol >= 0 && eol < m_maxRead) {
                *message = got.left(eol + 1);
                m_carry = got.mid(eol + 1);
                return VI_SUCCESS;
            }
            if (got.size() >= m_maxRead) {
                *message = got.left(m_maxRead);
                m_carry = got.mid(m_maxRead);
                return VI_SUCCESS;
            }
            const ViStatus s = waitFor(POLLIN, deadline);
            if (s < VI_SUCCESS) {
                m_carry = got; // a partial reply stays until the next command
                return s;
            }
            QByteArray chunk(m_maxRead - got.size(), Qt::Uninitialized);
            const ssize_t n = ::read(m_fd, chunk.data(), size_t(chunk.size()));
            if (n > 0) {
                got.append(chunk.constData(), int(n));
            } else if (n == 0 || errno == EIO) {
                m_carry = got;
                return VI_ERROR_CONN_LOST; // the other end hung up
            } else if (errno != EINTR && errno != EAGAIN) {
                m_carry = got;
                return statusFromErrno(errno);
            }
        }
    }

    // Waits until the node is ready for events, or fails with VI_ERROR_TMO at the deadline.
    ViStatus waitFor(short events, const QDeadlineTimer& deadline)
    {
        for (;;) {
            const qint64 left = deadline.remainingTime();
            if (left == 0)
                return VI_ERROR_TMO;
            pollfd p{m_fd, events, 0};
            const int r = ::poll(&p, 1, int(std::min<qint64>(left, 60 * 60 * 1000)));
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0)
                return statusFromErrno(errno);
            if (r == 0)
                return VI_ERROR_TMO;
            if (p.revents & events)
                return VI_SUCCESS;
            if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
                return VI_ERROR_CONN_LOST;
        }
    }

    void drainStaleInput()
    {
        char scratch[512];
        int drained = 0;
        while (drained < kMaxStaleBytes) {
            const ssize_t n = ::read(m_fd, scratch, sizeof scratch);
            if (n <= 0)
                break;
            drained += int(n);
        }
        if (drained > 0)
            qDebug().noquote() << QStringLiteral(
                                      "USBTMC: %1: dropped %2 unread bytes before a new command")
                                      .arg(m_node)
                                      .arg(drained);
    }

    static ViStatus statusFromErrno(int e)
    {
        switch (e) {
        case ETIMEDOUT:
            return VI_ERROR_TMO;
        case ENODEV:
        case ENXIO:
        case ESHUTDOWN:
        case EPIPE:
        case ENOENT:
            return VI_ERROR_CONN_LOST;
        default:
            return VI_ERROR_IO;
        }
    }

    int m_fd;
    bool m_driverTimeout;
    QString m_node;
    int m_timeoutMs;
    int m_maxRead;
    QByteArray m_carry;
};

} // namespace

UsbtmcProvider::UsbtmcProvider() : UsbtmcProvider(Options())
{ }

UsbtmcProvider::UsbtmcProvider(const Options& options) : m_options(options)
{ }

QString UsbtmcProvider::resourceName(quint16 vendorId, quint16 productId, const QString& serial,
                                     int interfaceNumber)
{
    QString s = serial;
    for (QChar& c : s)
        if (c == ':' || c.unicode() < 0x21 || c.unicode() > 0x7E)
            c = '_';
    auto hex = [](quint16 id) { return QStringLiteral("%1").arg(id, 4, 16, QChar('0')).toUpper(); };
    return QStringLiteral("USB0::0x") + hex(vendorId) + QStringLiteral("::0x") + hex(productId)
        + QStringLiteral("::") + s + QStringLiteral("::") + QString::number(interfaceNumber)
        + QStringLiteral("::INSTR");
}

QList<UsbtmcProvider::Interface> UsbtmcProvider::interfaces(QStringList* problems) const
{
    const QString classDir = m_options.sysfsRoot + QStringLiteral("/class/usbmisc");
    const QStringList entries = QDir(classDir).entryList(
        {QStringLiteral("usbtmc*")}, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    QMap<int, QString> ordered; // by the kernel's number, so usbtmc10 follows usbtmc9
    for (const QString& e : entries) {
        const int n = tmcNumber(e);
        if (n >= 0)
            ordered.insert(n, e);
    }

    auto problem = [problems](const QString& name, const QString& what) {
        if (problems)
            *problems << QStringLiteral("USBTMC device %1: %2; left out").arg(name, what);
    };

    QList<Interface> found;
    for (const QString& name : ordered) {
        const QString classDevice = classDir + '/' + name;
        // classDevice -> .../<usb device>/<interface>/usbmisc/usbtmcN; "device" points at the interface.
        QString iface = QFileInfo(classDevice + QStringLiteral("/device")).canonicalFilePath();
        if (iface.isEmpty()) {
            const QString self = QFileInfo(classDevice).canonicalFilePath();
            if (!self.isEmpty())
                iface = QDir::cleanPath(self + QStringLiteral("/../.."));
        }
        if (iface.isEmpty() || !QFileInfo(iface).isDir()) {
            problem(name, QStringLiteral("no USB interface behind %1").arg(classDevice));
            continue;
        }
        const QString usbDevice = QFileInfo(iface).absolutePath();
        const QString vendorText = readAttribute(usbDevice + QStringLiteral("/idVendor"));
        const QString productText = readAttribute(usbDevice + QStringLiteral("/idProduct"));
        quint16 vendor = 0, product = 0;
        if (!parseUsbId(vendorText, &vendor)) {
            problem(name,
                    QStringLiteral("unreadable idVendor \"%1\" in %2").arg(vendorText, usbDevice));
            continue;
        }
        if (!parseUsbId(productText, &product)) {
            problem(
                name,
                QStringLiteral("unreadable idProduct \"%1\" in %2").arg(productText, usbDevice));
            continue;
        }
        // A device without a serial string still gets a name, with an empty serial field.
        const QString serial = readAttribute(usbDevice + QStringLiteral("/serial"));
        bool ok = false;
        int number = readAttribute(iface + QStringLiteral("/bInterfaceNumber")).toInt(&ok, 16);
        if (!ok) {
            // Interface directories are named <bus>-<port>:<configuration>.<interface>.
            const QString dirName = QFileInfo(iface).fileName();
            number = dirName.mid(dirName.lastIndexOf('.') + 1).toInt(&ok, 10);
        }
        if (!ok || number < 0) {
            problem(name, QStringLiteral("no interface number in %1").arg(iface));
            continue;
        }

        Interface i;
        i.resourceName = resourceName(vendor, product, serial, number);
        i.node = m_options.deviceRoot + '/' + name;
        i.classDevice = classDevice;
        const auto same = std::find_if(found.cbegin(), found.cend(), [&](const Interface& f) {
            return f.resourceName.compare(i.resourceName, Qt::CaseInsensitive) == 0;
        });
        if (same != found.cend()) {
            problem(name,
                    QStringLiteral("its name %1 is taken by %2")
                        .arg(i.resourceName, QFileInfo(same->classDevice).fileName()));
            continue;
        }
        found << i;
    }
    return found;
}

QStringList UsbtmcProvider::resources()
{
    QStringList problems;
    QStringList names;
    for (const Interface& i : interfaces(&problems))
        names << i.resourceName;
    for (const QString& p : problems)
        qWarning().noquote() << p;
    return names;
}

ViStatus UsbtmcProvider::open(const QString& name, std::unique_ptr<Instrument>* out)
{
    out->reset();
    QString node;
    for (const Interface& i : interfaces()) {
        if (i.resourceName.compare(name, Qt::CaseInsensitive) == 0) {
            node = i.node;
            break;
        }
    }
    if (node.isEmpty())
        return VI_ERROR_RSRC_NFOUND; // unplugged since the search

    const QByteArray path = QFile::encodeName(node);
    int fd;
    do {
        fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int e = errno;
        if (e == ENOENT || e == ENODEV || e == ENXIO)
            return VI_ERROR_RSRC_NFOUND;
        if (e == EACCES || e == EPERM)
            qWarning().noquote() << QStringLiteral(
                                        "USBTMC: no permission to open %1; install "
                                        "packaging/99-qvk-usbtmc.rules and join the plugdev group")
                                        .arg(node);
        else
            qWarning().noquote()
                << QStringLiteral("USBTMC: cannot open %1: %2").arg(node, errnoText(e));
        return VI_ERROR_SYSTEM_ERROR;
    }

    // The driver's own time-out bounds every transfer. A node that does not know
    // the request (an older kernel, a stand-in) is served as a byte stream with
    // poll() instead, so no read can block the program for good.
    const int timeoutMs = std::max(0, m_options.timeoutMs);
    quint32 driverTimeout = std::max<quint32>(quint32(timeoutMs), kDriverMinTimeoutMs);
    const bool driver = ::ioctl(fd, USBTMC_IOCTL_SET_TIMEOUT, &driverTimeout) == 0;
    if (!driver) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
            const int e = errno;
            ::close(fd);
            qWarning().noquote()
                << QStringLiteral("USBTMC: cannot use %1: %2").arg(node, errnoText(e));
            return VI_ERROR_SYSTEM_ERROR;
        }
    }
    *out = std::make_unique<UsbtmcInstrument>(fd, driver, node, timeoutMs, m_options.maxReadBytes);
    return VI_SUCCESS;
}

} // namespace visa
