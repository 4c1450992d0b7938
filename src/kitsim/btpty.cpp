/*
 * Serves a KitModel behind a BtFrontEnd on a pseudo-terminal. start() opens and configures the
 * master, opens the slave itself, creates a wake pipe and then launches serve() on a thread.
 * serve() polls the master and the pipe, passes the bytes it reads to the front end under kitLock,
 * and writes the replies back as the master accepts them. stop() writes to the pipe, joins the
 * thread and closes every descriptor; withKit() takes the same lock.
 */
#include "kitsim/btpty.h"

#include "kitsim/btfrontend.h"
#include "kitsim/kitcommands.h"
#include "kitsim/kitmodel.h"

#include <QByteArray>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace kitsim {

struct BtPtyServer::Private {
    // Firmware "1.0.0" does not contain the fast text, so the kit samples at the standard period.
    Private(const QString& serial, quint32 seed)
        : kit(serial, QStringLiteral("1.0.0"), seed), front(kit)
    { }

    KitModel kit;
    BtFrontEnd front;
    // Guards both kit and front between the serving thread and withKit() callers.
    std::mutex kitLock;

    int master = -1;
    // Held open by the server itself: without it the master reports a hang-up
    // whenever no port is open on the other side (before the program opens it,
    // after it closes it), and every poll would wake at once.
    int slave = -1;
    // wake[0] is polled by serve(); stop() writes to wake[1].
    int wake[2] = {-1, -1};
    std::thread thread;
    QString portName;
    QString error;

    void serve();
    void closeAll();
};

namespace {

QString systemError(const char* what)
{
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(what),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}

// Resetting to -1 lets closeAll() run more than once, for example from stop() and then from the
// destructor, without closing a number twice.
void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

void BtPtyServer::Private::closeAll()
{
    closeFd(master);
    closeFd(slave);
    closeFd(wake[0]);
    closeFd(wake[1]);
}

void BtPtyServer::Private::serve()
{
    // Replies not yet written; this buffer outlives each round, so a partial write resumes where
    // it stopped.
    QByteArray out;
    char buffer[4096];
    for (;;) {
        pollfd fds[2];
        fds[0].fd = master;
        // POLLOUT is asked for only while there is something to send; otherwise a writable master
        // would wake poll on every round.
        fds[0].events = short(POLLIN | (out.isEmpty() ? 0 : POLLOUT));
        fds[0].revents = 0;
        fds[1].fd = wake[0];
        fds[1].events = POLLIN;
        fds[1].revents = 0;
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            qCWarning(lcKitsim).noquote() << systemError("Bluetooth kit on pty stopped: poll");
            return;
        }
        // Any event on the pipe, whether a byte or a hang-up, ends the thread. The descriptors
        // stay open until stop() closes them after the join.
        if (fds[1].revents)
            return;

        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0) {
                // The lock covers only receive(), so withKit() waits for at most one batch of
                // commands.
                std::lock_guard<std::mutex> lock(kitLock);
                out += front.receive(QByteArray(buffer, int(n)));
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                qCWarning(lcKitsim).noquote() << systemError("Bluetooth kit on pty stopped: read");
                return;
            }
        }
        if (!out.isEmpty() && (fds[0].revents & POLLOUT)) {
            // The master is non-blocking: a partial write keeps the rest for a later round, and
            // EAGAIN just waits for the next POLLOUT.
            const ssize_t n = ::write(master, out.constData(), size_t(out.size()));
            if (n > 0) {
                out.remove(0, int(n));
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                qCWarning(lcKitsim).noquote() << systemError("Bluetooth kit on pty stopped: write");
                return;
            }
        }
    }
}

BtPtyServer::BtPtyServer(const QString& serial, quint32 seed) : d(new Private(serial, seed))
{ }

BtPtyServer::~BtPtyServer()
{
    stop();
}

bool BtPtyServer::start()
{
    if (isRunning())
        return true;
    d->error.clear();

    // O_NOCTTY keeps the new terminal from becoming the process's controlling terminal.
    d->master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (d->master < 0) {
        d->error = systemError("posix_openpt");
        return false;
    }
    const char* name = nullptr;
    // grantpt and unlockpt must succeed before the slave name is used or opened; the short-circuit
    // sets name only once both have succeeded.
    if (::grantpt(d->master) != 0 || ::unlockpt(d->master) != 0
        || (name = ::ptsname(d->master)) == nullptr) {
        d->error = systemError("pseudo-terminal set-up");
        d->closeAll();
        return false;
    }
    d->portName = QString::fromLocal8Bit(name);

    // Raw: no echo of what the kit sends, no line editing, every byte as is.
    termios raw;
    if (::tcgetattr(d->master, &raw) == 0) {
        ::cfmakeraw(&raw);
        ::tcsetattr(d->master, TCSANOW, &raw);
    }
    // Non-blocking, so read and write in serve() return EAGAIN instead of stalling the thread
    // while the wake pipe also needs watching.
    const int flags = ::fcntl(d->master, F_GETFL);
    ::fcntl(d->master, F_SETFL, flags | O_NONBLOCK);
    ::fcntl(d->master, F_SETFD, FD_CLOEXEC);

    d->slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (d->slave < 0 || ::pipe(d->wake) != 0) {
        d->error = systemError("pseudo-terminal set-up");
        d->closeAll();
        return false;
    }
    ::fcntl(d->wake[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(d->wake[1], F_SETFD, FD_CLOEXEC);

    // The thread starts last, once every descriptor is valid. It uses d through this, so the
    // destructor's stop() must join it before d goes away.
    d->thread = std::thread([this] { d->serve(); });
    return true;
}

void BtPtyServer::stop()
{
    if (d->thread.joinable()) {
        const char byte = 0;
        // Retried on EINTR. If serve() has already returned on an error, the byte just stays in
        // the pipe and the join returns at once.
        while (::write(d->wake[1], &byte, 1) < 0 && errno == EINTR) { }
        d->thread.join();
    }
    d->closeAll();
}

bool BtPtyServer::isRunning() const
{
    // This stays true after serve() returns by itself on an error, until stop() joins the thread.
    return d->thread.joinable();
}

QString BtPtyServer::portName() const
{
    return d->portName;
}

QString BtPtyServer::error() const
{
    return d->error;
}

void BtPtyServer::withKit(const std::function<void(KitModel&)>& f)
{
    // std::mutex is not recursive, so f must not call withKit() again.
    std::lock_guard<std::mutex> lock(d->kitLock);
    f(d->kit);
}

} // namespace kitsim
