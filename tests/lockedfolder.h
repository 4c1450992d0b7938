// A folder in which this process may create no file, while the files already
// in it stay writable: the folder's mode allows no writing, and since root
// passes over modes, a process running as root drops the two capabilities
// that let it (override of file modes, and of reading and searching) from
// this thread's effective set while the object lives. They stay permitted,
// so they come back at the end.
#ifndef KC_TESTS_LOCKEDFOLDER_H
#define KC_TESTS_LOCKEDFOLDER_H

#include <QFile>
#include <QString>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

class LockedFolder {
public:
    explicit LockedFolder(const QString& path) : m_path(path)
    {
#ifdef Q_OS_LINUX
        const QByteArray native = QFile::encodeName(path);
        if (::chmod(native.constData(), 0555) != 0) {
            problem = QStringLiteral("chmod: ") + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        m_chmodded = true;
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        if (::syscall(SYS_capget, &m_header, m_saved) != 0) {
            problem = QStringLiteral("capget: ") + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        __user_cap_data_struct dropped[2];
        std::memcpy(dropped, m_saved, sizeof dropped);
        dropped[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        if (::syscall(SYS_capset, &m_header, dropped) != 0) {
            problem = QStringLiteral("capset: ") + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        m_capsDropped = true;
        // The lock must hold as the save meets it: a new file is refused for
        // want of permission.
        const QByteArray probe = QFile::encodeName(path + QStringLiteral("/.probe"));
        const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(probe.constData());
            problem = QStringLiteral("a new file could still be made in the folder");
        } else if (errno != EACCES) {
            problem = QStringLiteral("a new file was refused, but not for want of permission: ")
                + QString::fromLocal8Bit(std::strerror(errno));
        } else {
            m_locked = true;
        }
#else
        problem = QStringLiteral("needs Linux");
#endif
    }

    ~LockedFolder()
    {
#ifdef Q_OS_LINUX
        if (m_capsDropped)
            ::syscall(SYS_capset, &m_header, m_saved);
        if (m_chmodded)
            ::chmod(QFile::encodeName(m_path).constData(), 0755);
#endif
    }

    LockedFolder(const LockedFolder&) = delete;
    LockedFolder& operator=(const LockedFolder&) = delete;

    bool locked() const
    {
        return m_locked;
    }
    // Why the folder could not be locked.
    QString problem;

private:
    QString m_path;
    bool m_locked = false;
    bool m_chmodded = false;
    bool m_capsDropped = false;
#ifdef Q_OS_LINUX
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
#endif
};

#endif
