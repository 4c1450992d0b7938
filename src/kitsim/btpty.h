// The simulated Bluetooth kit on a pseudo-terminal: a kit model behind the
// Bluetooth front end, served on the master side of a pty, so the program
// reaches it exactly as it reaches a real kit, through a serial port (the
// pty's slave side, e.g. /dev/pts/3).
//
// The kit is served from a small thread of its own that reads commands as they
// arrive and writes the replies back, so it answers while the program's GUI
// thread sleeps after a send, as a real kit would. Replies depend only on the
// commands received and the seed. stop() (or the destructor) ends the thread
// and closes the terminal; a port still open on it then reports a read error.
//
// Unix only (posix_openpt); the build defines KC_HAVE_BTPTY where it exists.
#ifndef KC_KITSIM_BTPTY_H
#define KC_KITSIM_BTPTY_H

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace kitsim {

class KitModel;

class BtPtyServer {
public:
    // The kit's serial number and seed; its firmware does not say "1.1.0", so
    // it samples every 5e-5 s as the Bluetooth page expects.
    explicit BtPtyServer(const QString& serial = QStringLiteral("QVKBT0001"), quint32 seed = 1);
    ~BtPtyServer();
    BtPtyServer(const BtPtyServer&) = delete;
    BtPtyServer& operator=(const BtPtyServer&) = delete;

    // Opens the pseudo-terminal and starts serving. False, with error() set,
    // when the system gives no pseudo-terminal.
    bool start();
    void stop();
    bool isRunning() const;

    // The name a serial port opens to reach the kit (the slave device path).
    QString portName() const;
    QString error() const;

    // Runs f on the kit model while the server does not touch it: settings,
    // scene, seed.
    void withKit(const std::function<void(KitModel&)>& f);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kitsim

#endif
