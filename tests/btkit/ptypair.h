// A pseudo-terminal for link tests: the test holds the master side and plays
// the kit; the program under test opens the slave side with QSerialPort.
#ifndef KC_TEST_PTYPAIR_H
#define KC_TEST_PTYPAIR_H

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

class PtyPair {
public:
    PtyPair() = default;
    ~PtyPair() { close(); }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool open()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            return false;
        const char* name = ::ptsname(master);
        if (!name)
            return false;
        slaveName = QString::fromLocal8Bit(name);
        termios raw;
        if (::tcgetattr(master, &raw) != 0)
            return false;
        ::cfmakeraw(&raw);
        ::tcsetattr(master, TCSANOW, &raw);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        return true;
    }

    void close()
    {
        if (master >= 0)
            ::close(master);
        master = -1;
    }

    // The kit sends: every byte, in one write where the terminal takes it.
    bool write(const QByteArray& bytes)
    {
        int done = 0;
        QDeadlineTimer deadline(5000);
        while (done < bytes.size() && !deadline.hasExpired()) {
            const ssize_t n =
                ::write(master, bytes.constData() + done, size_t(bytes.size() - done));
            if (n > 0)
                done += int(n);
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            else
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return done == bytes.size();
    }

    // What the program sent: reads until `count` bytes came or five seconds
    // passed, running the event loop meanwhile.
    QByteArray read(int count)
    {
        QByteArray got;
        QDeadlineTimer deadline(5000);
        char buffer[4096];
        while (got.size() < count && !deadline.hasExpired()) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0) {
                const ssize_t n = ::read(master, buffer,
                                         size_t(qMin<int>(int(sizeof buffer), count - got.size())));
                if (n > 0)
                    got.append(buffer, int(n));
            }
            QCoreApplication::processEvents();
        }
        return got;
    }

    int master = -1;
    QString slaveName;
};

#endif
