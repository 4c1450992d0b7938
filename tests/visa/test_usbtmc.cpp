// The built-in USBTMC provider against a fake sysfs tree, with pseudo-terminals
// standing in for the kits' device nodes, and the choice of provider at start-up.
#include "kitsim/kitmodel.h"
#include "kitsim/usbfrontend.h"
#include "visa/sessionbackend.h"
#include "visa/usbtmcprovider.h"
#include "visa/visa.h"
#include "visa/visasetup.h"

#include <QtTest>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

using visa::UsbtmcProvider;

namespace {

// One kit behind a pseudo-terminal. The provider opens the terminal's slave side
// through the fake device node; a thread on the master side reads each command
// line and writes the pieces of its reply, 20 ms apart.
class PtyKit {
public:
    using Responder = std::function<QByteArrayList(const QByteArray& command)>;

    // Opens the master side, unlocks the slave and puts the slave into raw mode before the serving
    // thread starts. Any failed step returns early with no thread running, so isOpen() reports
    // false and the test can stop before it touches the terminal.
    explicit PtyKit(Responder responder) : m_responder(std::move(responder))
    {
        // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal.
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        m_path = QString::fromLocal8Bit(::ptsname(m_master));
        // Held open so the terminal keeps its settings and the master never sees
        // a hang-up between the provider's sessions.
        m_slave = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_NOCTTY);
        // Raw mode turns off echo and line-ending translation. Without it the slave would echo
        // each command back to the provider, which would read the echo as the reply.
        termios raw{};
        if (m_slave < 0 || ::tcgetattr(m_slave, &raw) != 0)
            return;
        ::cfmakeraw(&raw);
        if (::tcsetattr(m_slave, TCSANOW, &raw) != 0)
            return;
        // The thread runs serve() on this object, so the PtyKit must stay where it is until
        // hangUp() joins the thread.
        m_thread = std::thread([this] { serve(); });
    }

    // hangUp() joins the thread and closes the master before the slave is closed, so serve() never
    // polls a descriptor that has already been closed.
    ~PtyKit()
    {
        hangUp();
        if (m_slave >= 0)
            ::close(m_slave);
    }

    // The thread is started last, so this is true only when every setup step in the constructor
    // succeeded.
    bool isOpen() const { return m_thread.joinable(); }
    QString path() const { return m_path; }

    // Bytes the kit sends on its own, before anyone asked.
    void sendNow(const QByteArray& bytes) { writeAll(bytes); }

    // The kit is unplugged.
    void hangUp()
    {
        // serve() checks this flag once per poll round, and each round waits at most 20 ms plus
        // any gaps between reply pieces. A second call does nothing: the thread is no longer
        // joinable and m_master is already -1.
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        // The master is closed only after the join, so serve() never reads a closed descriptor. To
        // the provider holding the slave open, this close is the kit being unplugged.
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

    // Returns a copy taken under the lock, because serve() appends to the list from its own
    // thread.
    QList<QByteArray> commands() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_commands;
    }

private:
    // Bytes are collected in pending until a line feed arrives, so a command split across reads is
    // still handed over whole. Each complete line, with its '\n', is recorded first and then
    // passed to the responder on this thread.
    void serve()
    {
        QByteArray pending;
        while (!m_stop) {
            pollfd p{m_master, POLLIN, 0};
            // A timeout or an event other than POLLIN only leads to another round, and in each
            // round m_stop gets its chance to end the loop.
            if (::poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN))
                continue;
            char buf[512];
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            // An error or end of file does not end the thread either; only m_stop does.
            if (n <= 0)
                continue;
            pending.append(buf, int(n));
            int eol;
            // For example, pending "A\nB" gives eol 1 and the command "A\n", and leaves "B" to
            // wait for the rest of its line.
            while ((eol = pending.indexOf('\n')) >= 0) {
                const QByteArray command = pending.left(eol + 1);
                pending.remove(0, eol + 1);
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_commands << command;
                }
                // The responder runs without the mutex held, so commands() is not blocked while a
                // reply is being written.
                const QByteArrayList pieces = m_responder(command);
                for (int i = 0; i < pieces.size(); ++i) {
                    // The gap comes only between pieces. {"12", "34\n"} goes out as "12", then a
                    // 20 ms pause, then "34\n", so the provider sees the reply arrive in two
                    // reads.
                    if (i > 0)
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    writeAll(pieces.at(i));
                }
            }
        }
    }

    void writeAll(const QByteArray& bytes)
    {
        // write() may accept only part of the buffer, so the loop carries on from the offset it
        // has reached. On an error or a zero return the remaining bytes are not sent.
        int done = 0;
        while (done < bytes.size()) {
            const ssize_t n =
                ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0)
                return;
            done += int(n);
        }
    }

    Responder m_responder;
    // -1 means the master was never opened or has already been closed.
    int m_master = -1;
    int m_slave = -1;
    QString m_path;
    std::thread m_thread;
    // Atomic because the test thread sets it while serve() reads it.
    std::atomic<bool> m_stop{false};
    // Guards m_commands only. It is mutable so the const commands() can lock it.
    mutable std::mutex m_mutex;
    QList<QByteArray> m_commands;
};

// The simulated kit answering through a terminal. Declare it before the PtyKit
// that serves it, so it outlives the serving thread.
struct SimulatedKit {
    // model is declared before front, so it is fully built when front is initialised with it.
    explicit SimulatedKit(const QString& serial) : model(serial) { }
    PtyKit::Responder responder()
    {
        // When front.handle() returns false, the kit writes nothing at all and the provider waits
        // until its timeout.
        return [this](const QByteArray& command) -> QByteArrayList {
            QByteArray reply;
            if (front.handle(command, &reply))
                return {reply};
            return {};
        };
    }
    kitsim::KitModel model;
    kitsim::UsbFrontEnd front{model};
};

// A small kit of its own for what the simulated kit never does: its identity,
// a reply longer than any read buffer, one in two
// pieces, and a query it never answers.
PtyKit::Responder tinyKit(const QByteArray& serial)
{
    // The serial is captured by value, so the responder does not depend on the caller's array.
    // Commands are compared with their '\n' because serve() passes whole lines. An unknown
    // command, such as "MUTE?\n", gets no reply.
    return [serial](const QByteArray& command) -> QByteArrayList {
        if (command == "*IDN?\n")
            return {"Test Maker,VRM47250," + serial + ",1.1.0\n"};
        if (command == "LONG?\n")
            return {QByteArray(300, 'A') + QByteArray(300, 'B') + "\n"};
        // Two pieces, written 20 ms apart by serve().
        if (command == "SPLIT?\n")
            return {"12", "34\n"};
        return {};
    };
}

// A sysfs tree shaped like the kernel's:
//   sys/class/usbmisc/usbtmcN -> ../../devices/usb1/<port>/<port>:1.<if>/usbmisc/usbtmcN
//   .../usbmisc/usbtmcN/device -> ../.. (the interface, with bInterfaceNumber)
//   sys/devices/usb1/<port>/{idVendor,idProduct,serial}
// and a device folder whose nodes are links to the kits' terminals.
class FakeSysfs {
public:
    FakeSysfs()
    {
        // Both folders live in the QTemporaryDir, which is deleted together with the tree.
        QDir(m_dir.path()).mkpath(QStringLiteral("sys/class/usbmisc"));
        QDir(m_dir.path()).mkpath(QStringLiteral("dev"));
    }

    QString sysfsRoot() const { return m_dir.path() + QStringLiteral("/sys"); }
    QString deviceRoot() const { return m_dir.path() + QStringLiteral("/dev"); }

    // Uses a 2000 ms timeout unless the caller gives one; silentKitTimesOut passes 150 to keep its
    // wait short.
    UsbtmcProvider::Options options(int timeoutMs = 2000) const
    {
        UsbtmcProvider::Options o;
        o.sysfsRoot = sysfsRoot();
        o.deviceRoot = deviceRoot();
        o.timeoutMs = timeoutMs;
        return o;
    }

    // "usbtmc0 1234 0017 QVK00123 0 1-1": class device, idVendor, idProduct,
    // serial ("-" for none), interface number, USB port (default 1-<N+1>).
    void add(const QString& device)
    {
        // Fields 0 to 4 must be present. Field 5, the port, is optional.
        const QStringList f = device.split(' ');
        const QString name = f.at(0);
        // mid(6) skips the six letters of "usbtmc": "usbtmc0" gives port 1-1 and "usbtmc10" gives
        // 1-11. "hiddev0" would also give 1-1, which is why its test passes port 2-9 explicitly.
        const QString port =
            f.size() > 5 ? f.at(5) : QStringLiteral("1-%1").arg(name.mid(6).toInt() + 1);
        const QString usbDevice = QStringLiteral("devices/usb1/") + port;
        // For "usbtmc0 … 0" this is "devices/usb1/1-1/1-1:1.0".
        const QString iface = usbDevice + '/' + port + QStringLiteral(":1.") + f.at(4);
        const QString classDevice = iface + QStringLiteral("/usbmisc/") + name;
        QDir sys(sysfsRoot());
        sys.mkpath(classDevice);
        write(usbDevice + QStringLiteral("/idVendor"), f.at(1));
        write(usbDevice + QStringLiteral("/idProduct"), f.at(2));
        // With "-" no serial file is written; the discovery test expects an empty serial field in
        // the resource name.
        if (f.at(3) != QLatin1String("-"))
            write(usbDevice + QStringLiteral("/serial"), f.at(3));
        // Written as two hex digits: interface 2 becomes "02" and interface 10 becomes "0a".
        write(iface + QStringLiteral("/bInterfaceNumber"),
              QStringLiteral("%1").arg(f.at(4).toInt(), 2, 16, QChar('0')));
        // From …/usbmisc/usbtmcN/device, "../.." resolves to the interface folder, the one holding
        // bInterfaceNumber.
        link(QStringLiteral("../.."), sysfsRoot() + '/' + classDevice + QStringLiteral("/device"));
        // The link sits in sys/class/usbmisc, so "../../" leads back to sys/ before the
        // class-device path.
        link(QStringLiteral("../../") + classDevice,
             sysfsRoot() + QStringLiteral("/class/usbmisc/") + name);
    }

    void attach(const QString& name, const PtyKit& kit)
    {
        // The device node is a symlink to the pseudo-terminal's slave, so opening the node opens
        // the terminal.
        link(kit.path(), deviceRoot() + '/' + name);
    }

    // The kernel forgets the interface (unplugged), or only its node is gone.
    void removeClassDevice(const QString& name)
    {
        // Only the class link goes; the interface folder and the device node stay in place.
        QFile::remove(sysfsRoot() + QStringLiteral("/class/usbmisc/") + name);
    }
    void removeNode(const QString& name) { QFile::remove(deviceRoot() + '/' + name); }

    // A class device whose link leads nowhere.
    void addDangling(const QString& name)
    {
        // devices/nowhere is never created, so this link cannot be resolved.
        link(QStringLiteral("../../devices/nowhere/") + name,
             sysfsRoot() + QStringLiteral("/class/usbmisc/") + name);
    }

private:
    void write(const QString& relative, const QString& text)
    {
        QFile f(sysfsRoot() + '/' + relative);
        // On failure QVERIFY returns only from this helper. The failure is still recorded, but the
        // caller goes on.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text.toLatin1() + '\n');
    }
    static void link(const QString& target, const QString& at)
    {
        // The target is stored exactly as given, so a relative target resolves from the folder
        // holding the link.
        QVERIFY(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData())
                == 0);
    }

    QTemporaryDir m_dir;
};

// Collects every message, to compare the exact lines a step writes.
class MessageLog {
public:
    // The line list is reached through a static pointer, so only one MessageLog can collect at a
    // time. While it is installed, messages are not passed on to the previous handler.
    MessageLog()
    {
        s_lines = &m_lines;
        s_previous = qInstallMessageHandler(handler);
    }
    ~MessageLog()
    {
        qInstallMessageHandler(s_previous);
        s_lines = nullptr;
    }
    QStringList lines() const { return m_lines; }

private:
    static void handler(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        // Indexed by QtMsgType (debug 0, warning 1, critical 2, fatal 3, info 4). This gives the
        // "debug: " and "warning: " prefixes that providerChoice expects.
        static const char* const kinds[] = {"debug", "warning", "critical", "fatal", "info"};
        s_lines->append(QString::fromLatin1(kinds[type]) + QStringLiteral(": ") + text);
    }
    QStringList m_lines;
    static QStringList* s_lines;
    static QtMessageHandler s_previous;
};
QStringList* MessageLog::s_lines = nullptr;
QtMessageHandler MessageLog::s_previous = nullptr;

// Opens a session on the named resource through the C surface.
ViSession openDevice(ViSession rm, const char* name, ViStatus* status)
{
    ViSession vi = VI_NULL;
    *status = viOpen(rm, name, VI_NO_LOCK, 0, &vi);
    return vi;
}

// Sends the command, then reads at most 255 characters into a zeroed 256-byte buffer, so the
// result always ends at a NUL. The status of viPrintf is not reported; only the viScanf status
// goes back to the caller.
QByteArray ask(ViSession vi, const char* command, ViStatus* status)
{
    char buf[256];
    std::memset(buf, 0, sizeof buf);
    viPrintf(vi, command);
    *status = viScanf(vi, "%255t", buf);
    return QByteArray(buf);
}

} // namespace

class UsbtmcTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void discovery_data();
    void discovery();
    void discoveryReportsWhatItLeavesOut();
    void kitsAnswerThroughTheirOwnNodes();
    void simulatedKitSettingsAndFrame();
    void vanishedDeviceFailsToOpen_data();
    void vanishedDeviceFailsToOpen();
    void nodeWithoutPermission();
    void silentKitTimesOut();
    void lateBytesDoNotAnswerTheNextCommand();
    void longReplyComesInBufferSizedPieces();
    void replyInPiecesIsJoined();
    void unpluggedKitLosesTheConnection();

    void providerChoice_data();
    void providerChoice();
};

// Removes both variables, so the provider choice set up in the surrounding environment cannot
// affect these tests.
void UsbtmcTest::initTestCase()
{
    qunsetenv("QVK_VISA_LIBRARY");
    qunsetenv("QVK_SIMULATED_KITS");
}

// Runs after every test function. It drops any backend a test installed and any variable that
// providerChoice set.
void UsbtmcTest::cleanup()
{
    visa::setBackend(nullptr);
    qunsetenv("QVK_VISA_LIBRARY");
    qunsetenv("QVK_SIMULATED_KITS");
}

void UsbtmcTest::discovery_data()
{
    QTest::addColumn<QStringList>("sysfs");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("nothing attached") << QStringList() << QStringList();
    QTest::newRow("one kit") << QStringList{"usbtmc0 1234 0017 QVK00123 0"}
                             << QStringList{"USB0::0x1234::0x0017::QVK00123::0::INSTR"};
    QTest::newRow("two kits and a scope")
        << QStringList{"usbtmc0 1234 0017 QVK00123 0", "usbtmc1 0699 0368 C010203 0",
                       "usbtmc2 1234 0017 QVK00456 0"}
        << QStringList{"USB0::0x1234::0x0017::QVK00123::0::INSTR",
                       "USB0::0x0699::0x0368::C010203::0::INSTR",
                       "USB0::0x1234::0x0017::QVK00456::0::INSTR"};
    // As text, "usbtmc10" sorts before "usbtmc2", but the expected names follow the kernel numbers
    // 2 and 10.
    QTest::newRow("kernel numbers order numerically")
        << QStringList{"usbtmc10 1234 0017 B 0", "usbtmc2 1234 0017 A 0"}
        << QStringList{"USB0::0x1234::0x0017::A::0::INSTR", "USB0::0x1234::0x0017::B::0::INSTR"};
    // The ids become upper case; the serial "sn" keeps its own case.
    QTest::newRow("lower-case ids become upper case")
        << QStringList{"usbtmc0 0aad 00ff sn 0"}
        << QStringList{"USB0::0x0AAD::0x00FF::sn::0::INSTR"};
    // Both interfaces share port 3-2, so one USB device folder holds two interface folders, told
    // apart only by the interface number.
    QTest::newRow("two interfaces of one device")
        << QStringList{"usbtmc0 1234 0017 QVK1 0 3-2", "usbtmc1 1234 0017 QVK1 2 3-2"}
        << QStringList{"USB0::0x1234::0x0017::QVK1::0::INSTR",
                       "USB0::0x1234::0x0017::QVK1::2::INSTR"};
    QTest::newRow("no serial string")
        << QStringList{"usbtmc0 1234 0017 - 0"} << QStringList{"USB0::0x1234::0x0017::::0::INSTR"};
    // "::" inside the serial becomes "__", so the name still splits into its fields; '%' is kept
    // as it is.
    QTest::newRow("separator in the serial")
        << QStringList{"usbtmc0 1234 0017 AB::C%1 0"}
        << QStringList{"USB0::0x1234::0x0017::AB__C%1::0::INSTR"};
}

// No node is attached here, yet each interface still reports a node inside the device folder.
// Listing resources therefore does not depend on the nodes existing.
void UsbtmcTest::discovery()
{
    QFETCH(QStringList, sysfs);
    QFETCH(QStringList, names);
    FakeSysfs tree;
    for (const QString& device : sysfs)
        tree.add(device);
    UsbtmcProvider provider(tree.options());
    QCOMPARE(provider.resources(), names);
    // Each name leads to its own node.
    const QList<UsbtmcProvider::Interface> found = provider.interfaces();
    QCOMPARE(found.size(), names.size());
    for (const auto& i : found)
        QCOMPARE(QFileInfo(i.node).dir().path(), tree.deviceRoot());
}

// Rejected here: a vendor id that is not hex, a five-digit product id, a second device with a name
// already taken (the lower kernel number keeps it), and a link that leads nowhere. hiddev0 is left
// out without any warning. Each expected warning must appear exactly as written, or the test
// fails.
void UsbtmcTest::discoveryReportsWhatItLeavesOut()
{
    FakeSysfs tree;
    tree.add("usbtmc0 zz12 0017 A 0");
    tree.add("usbtmc1 1234 12345 B 0");
    tree.add("usbtmc2 1234 0017 C 0");
    tree.add("usbtmc3 1234 0017 C 0");
    tree.addDangling("usbtmc4");
    // Other usbmisc devices are not instruments.
    tree.add("hiddev0 1234 0017 D 0 2-9");
    // The expected warnings contain the resolved path of the USB device folder, so the temporary
    // folder is resolved here as well. The usbtmc4 warning uses the unresolved root, because its
    // link cannot be followed.
    const QString s = QFileInfo(tree.sysfsRoot()).canonicalFilePath();
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("USBTMC device usbtmc0: unreadable idVendor "
                                                   "\"zz12\" in %1/devices/usb1/1-1; left out")
                                        .arg(s)));
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("USBTMC device usbtmc1: unreadable idProduct "
                                                   "\"12345\" in %1/devices/usb1/1-2; left out")
                                        .arg(s)));
    QTest::ignoreMessage(QtWarningMsg,
                         "USBTMC device usbtmc3: its name "
                         "USB0::0x1234::0x0017::C::0::INSTR is taken by usbtmc2; left out");
    QTest::ignoreMessage(
        QtWarningMsg,
        qPrintable(
            QStringLiteral(
                "USBTMC device usbtmc4: no USB interface behind %1/class/usbmisc/usbtmc4; left out")
                .arg(tree.sysfsRoot())));
    UsbtmcProvider provider(tree.options());
    QCOMPARE(provider.resources(), QStringList{"USB0::0x1234::0x0017::C::0::INSTR"});
}

// Each kit records the commands it receives, and each gets exactly one *IDN?. This shows that each
// name opened its own node. The scope has no node but is still counted.
void UsbtmcTest::kitsAnswerThroughTheirOwnNodes()
{
    FakeSysfs tree;
    // Declared before the PtyKits, so these are destroyed after the serving threads have been
    // joined.
    SimulatedKit firstKit("QVK00123"), secondKit("QVK00456");
    PtyKit first(firstKit.responder()), second(secondKit.responder());
    QVERIFY(first.isOpen() && second.isOpen());
    tree.add("usbtmc0 1234 0017 QVK00123 0");
    tree.add("usbtmc1 0699 0368 C010203 0"); // a scope: listed, never asked here
    tree.add("usbtmc2 1234 0017 QVK00456 0");
    tree.attach("usbtmc0", first);
    tree.attach("usbtmc2", second);
    visa::setBackend(
        std::make_unique<visa::SessionBackend>(std::make_shared<UsbtmcProvider>(tree.options())));

    ViSession rm = VI_NULL;
    QCOMPARE(viOpenDefaultRM(&rm), VI_SUCCESS);
    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    char desc[VI_FIND_BUFLEN];
    QCOMPARE(viFindRsrc(rm, "USB?*", &list, &count, desc), VI_SUCCESS);
    QCOMPARE(count, ViUInt32(3));
    viClose(list);

    ViStatus status;
    ViSession vi = openDevice(rm, "USB0::0x1234::0x0017::QVK00456::0::INSTR", &status);
    QCOMPARE(status, VI_SUCCESS);
    QCOMPARE(ask(vi, "*IDN?\n", &status), QByteArray("QVK Radar Kits,VRM47250,QVK00456,1.1.0\n"));
    QCOMPARE(status, VI_SUCCESS);
    QCOMPARE(viClose(vi), VI_SUCCESS);
    // Resource names match without regard to case, as VISA's do.
    vi = openDevice(rm, "usb0::0x1234::0x0017::QVK00123::0::instr", &status);
    QCOMPARE(status, VI_SUCCESS);
    QCOMPARE(ask(vi, "*IDN?\n", &status), QByteArray("QVK Radar Kits,VRM47250,QVK00123,1.1.0\n"));
    viClose(vi);
    viClose(rm);
    QCOMPARE(first.commands(), QList<QByteArray>{"*IDN?\n"});
    QCOMPARE(second.commands(), QList<QByteArray>{"*IDN?\n"});
}

// Checks that settings written through the provider can be read back, and that a captured frame
// arrives intact across two replies.
void UsbtmcTest::simulatedKitSettingsAndFrame()
{
    FakeSysfs tree;
    SimulatedKit sim("QVK00123");
    // twin is never connected; it only computes the codes the kit should send.
    kitsim::KitModel twin("QVK00123"); // same seed: the frame the kit must deliver
    PtyKit kit(sim.responder());
    tree.add("usbtmc0 1234 0017 QVK00123 0");
    tree.attach("usbtmc0", kit);
    visa::setBackend(
        std::make_unique<visa::SessionBackend>(std::make_shared<UsbtmcProvider>(tree.options())));
    ViSession rm = VI_NULL;
    viOpenDefaultRM(&rm);
    ViStatus status;
    const ViSession vi = openDevice(rm, "USB0::0x1234::0x0017::QVK00123::0::INSTR", &status);
    QCOMPARE(status, VI_SUCCESS);
    QCOMPARE(viPrintf(vi, "SWEEP:FREQSTAR 24.05\n"), VI_SUCCESS);
    QCOMPARE(ask(vi, "SWEEP:FREQSTAR?\n", &status), QByteArray("24.05\n"));
    QCOMPARE(ask(vi, "POWE:RF?\n", &status), QByteArray("1\n"));

    // 40 samples: one full reply of 31 and one of 9, four hex digits each.
    twin.setStartFrequency(24.05f);
    const QVector<quint16> codes = twin.captureFrame(40);
    QCOMPARE(viPrintf(vi, "CAPT:FRAM 40\n"), VI_SUCCESS);
    QByteArray frame;
    for (int reply = 0; reply < 2; ++reply)
        frame += ask(vi, "CAPT:FRAM?\n", &status).trimmed();
    QCOMPARE(status, VI_SUCCESS);
    QCOMPARE(frame.size(), 40 * 4);
    for (int i = 0; i < codes.size(); ++i)
        QCOMPARE(frame.mid(4 * i, 4).toUInt(nullptr, 16), uint(codes.at(i)));
    viClose(rm);
}

void UsbtmcTest::vanishedDeviceFailsToOpen_data()
{
    QTest::addColumn<bool>("classDeviceGone");
    QTest::addColumn<bool>("nodeGone");
    QTest::newRow("unplugged") << true << true;
    QTest::newRow("interface gone, node left behind") << true << false;
    QTest::newRow("node gone") << false << true;
}

// The name is taken from a find list made while the device was still there, and only then is the
// device removed. The open must fail and leave vi at VI_NULL. The backend is used directly, not
// through the global setBackend().
void UsbtmcTest::vanishedDeviceFailsToOpen()
{
    QFETCH(bool, classDeviceGone);
    QFETCH(bool, nodeGone);
    FakeSysfs tree;
    PtyKit kit(tinyKit("QVK00123"));
    tree.add("usbtmc0 1234 0017 QVK00123 0");
    tree.attach("usbtmc0", kit);
    visa::SessionBackend b(std::make_shared<UsbtmcProvider>(tree.options()));
    ViSession rm = VI_NULL, vi = VI_NULL;
    b.openDefaultRM(&rm);
    ViFindList list;
    ViUInt32 count = 0;
    char desc[VI_FIND_BUFLEN];
    QCOMPARE(b.findRsrc(rm, "USB?*", &list, &count, desc), VI_SUCCESS);
    if (classDeviceGone)
        tree.removeClassDevice("usbtmc0");
    if (nodeGone)
        tree.removeNode("usbtmc0");
    QVERIFY(b.open(rm, desc, VI_NO_LOCK, 0, &vi) < VI_SUCCESS);
    QCOMPARE(vi, ViSession(VI_NULL));
}

void UsbtmcTest::nodeWithoutPermission()
{
    // Root ignores file permissions, so the open would succeed and the test would mean nothing.
    if (::geteuid() == 0)
        QSKIP("root opens any node");
    FakeSysfs tree;
    tree.add("usbtmc0 1234 0017 QVK00123 0");
    // A plain empty file with every permission bit cleared stands for the device node, so opening
    // it is refused.
    QFile node(tree.deviceRoot() + "/usbtmc0");
    QVERIFY(node.open(QIODevice::WriteOnly));
    node.close();
    QVERIFY(node.setPermissions(QFileDevice::Permissions()));
    UsbtmcProvider provider(tree.options());
    QTest::ignoreMessage(
        QtWarningMsg,
        qPrintable(
            QStringLiteral(
                "USBTMC: no permission to open %1/usbtmc0; install packaging/99-qvk-usbtmc.rules "
                "and join the plugdev group")
                .arg(tree.deviceRoot())));
    std::unique_ptr<visa::Instrument> instrument;
    QCOMPARE(provider.open("USB0::0x1234::0x0017::QVK00123::0::INSTR", &instrument),
             VI_ERROR_SYSTEM_ERROR);
    QVERIFY(!instrument);
}

// tinyKit never answers "MUTE?", so the read runs into the 150 ms timeout. The next query on the
// same session must still succeed.
void UsbtmcTest::silentKitTimesOut()
{
    FakeSysfs tree;
    PtyKit kit(tinyKit("QVK00123"));
    tree.add("usbtmc0 1234 0017 QVK00123 0");
    tree.attach("usbtmc0", kit);
    visa::setBackend(std::make_unique<visa::SessionBackend>(
        std::make_shared<UsbtmcProvider>(tree.options(150))));
    ViSession rm = VI_NULL;
    viOpenDefaultRM(&rm);
    ViStatus status;
    const ViSession vi = openDevice(rm, "USB0::0x1234::0x0017::QVK00123::0::INSTR", &status);
    QCOMPARE(status, VI_SUCCESS);
    QCOMPARE(ask(vi, "MUTE?\n", &status), QByteArray());
    QCOMPARE(status, VI_ERROR_TMO);
    // The session is still good for the next query.
    QCOMPARE(ask(vi, "*IDN?\n", &status), QByteArray("Test Maker,VRM47250,QVK00123,1.1.0\n"));
    QCOMPARE(status, VI_SUCCESS);
    viClose(rm);
}

// The 9 bytes ("0.5\n" is 4 and "24.1\n" is 5) are already waiting on the terminal before the
// write. They must be discarded, with one debug message, so the read returns the *IDN? reply.
void UsbtmcTest::lateBytesDoNotAnswerTheNextCommand()
{
    FakeSysfs tree;
    PtyKit kit(tinyKit("QVK00123"));
    tree.add("usbtmc0 1234 0017 QVK00123 0");
    tree.attach("usbtmc0", kit);
    UsbtmcProvider provider(tree.options());
    std::unique_ptr<visa::Instrument> instrument;
    QCOMPARE(provider.open("USB0::0x1234::0x0017::QVK00123::0::INSTR", &instrument), VI_SUCCESS);
    kit.sendNow("0.5\n24.1\n"); // the replies to queries that timed out earlier
    QTest::ignoreMessage(
        QtDebugMsg,
        qPrintable(QStringLiteral("USBTMC: %1/usbtmc0: dropped 9 unread bytes before a new command")
                       .arg(tree.deviceRoot())));
    QCOMPARE(instrument->write("*IDN?\n"), VI_SUCCESS);
    QByteArray reply;
    QCOMPARE(instrument->read(&reply), VI_SUCCESS);
    QCOMPARE(reply, QByteArray("Test Maker,VRM47250,QVK00123,1.1.0\n"));
}

void UsbtmcTest::longReplyComesInBufferSizedPieces()
{
    FakeSysfs tree;
    PtyKit kit(tinyKit("QVK00123"));
    tree.add("usbtmc0 1234 0017 QVK00123 0");
    tree.attach("usbtmc0", kit);
    visa::setBackend(
        std::make_unique<visa::SessionBackend>(std::make_shared<UsbtmcProvider>(tree.options())));
    ViSession rm = VI_NULL;
    viOpenDefaultRM(&rm);
    ViStatus status;
    const ViSession vi = openDevice(rm, "USB0::0x1234::0x0017::QVK00123::0::INSTR", &status);
    QCOMPARE(viPrintf(vi, "LONG?\n"), VI_SUCCESS);
    QByteArray whole;
    // 601 bytes in reads of at most 255: 255 + 255 + 91. The guard bytes from 256 onward must stay
    // 'G', so every read stops inside the caller's 256 bytes.
    for (int expected : {255, 255, 91}) {
        char buf[256 + 8];
        std::memset(buf, 'G', sizeof buf); // guard bytes past the 256 the caller owns
        QCOMPARE(viScanf(vi, "%255t", buf), VI_SUCCESS);
        QCOMPARE(int(std::strlen(buf)), expected);
        QCOMPARE(QByteArray(buf + 256, 8), QByteArray(8, 'G'));
        whole += buf;
    }
    QCOMPARE(whole, QByteArray(300, 'A') + QByteArray(300, 'B') + "\n");
    // Even a read without a width stays inside a 256-byte buffer.
    QCOMPARE(viPrintf(vi, "LONG?\n"), VI_SUCCESS);
    char buf[256 + 8];
    std::memset(buf, 'G', sizeof buf);
    QCOMPARE(viScanf(vi, "%t", buf), VI_SUCCESS);
    QCOMPARE(int(std::strlen(buf)), 255);
    QCOMPARE(QByteArray(buf + 256, 8), QByteArray(8, 'G'));
    viClose(rm);
}

// The reply "12" and "34\n" arrives 20 ms apart; a single read must return both pieces joined up
// to the line feed.
void UsbtmcTest::replyInPiecesIsJoined()
{
    FakeSysfs tree;
    PtyKit kit(tinyKit("QVK00123"));
    tree.add("usbtmc0 1234 0017 QVK00123 0");
    tree.attach("usbtmc0", kit);
    UsbtmcProvider provider(tree.options());
    std::unique_ptr<visa::Instrument> instrument;
    QCOMPARE(provider.open("USB0::0x1234::0x0017::QVK00123::0::INSTR", &instrument), VI_SUCCESS);
    QCOMPARE(instrument->write("SPLIT?\n"), VI_SUCCESS);
    QByteArray reply;
    QCOMPARE(instrument->read(&reply), VI_SUCCESS);
    QCOMPARE(reply, QByteArray("1234\n"));
}

// After hangUp() the master is closed. The read must report a lost connection and leave the reply
// empty.
void UsbtmcTest::unpluggedKitLosesTheConnection()
{
    FakeSysfs tree;
    PtyKit kit(tinyKit("QVK00123"));
    tree.add("usbtmc0 1234 0017 QVK00123 0");
    tree.attach("usbtmc0", kit);
    UsbtmcProvider provider(tree.options());
    std::unique_ptr<visa::Instrument> instrument;
    QCOMPARE(provider.open("USB0::0x1234::0x0017::QVK00123::0::INSTR", &instrument), VI_SUCCESS);
    kit.hangUp();
    QByteArray reply;
    QCOMPARE(instrument->read(&reply), VI_ERROR_CONN_LOST);
    QCOMPARE(reply, QByteArray());
}

// The rows define the order of preference: QVK_VISA_LIBRARY first, then QVK_SIMULATED_KITS, then
// each system library in list order, then the built-in USBTMC provider. Libraries that are missing
// are skipped without a word; one that lacks functions gets a warning. If a variable is set but
// unusable, nothing else is tried, and the returned problem text explains why. Set but empty
// counts as unset.
void UsbtmcTest::providerChoice_data()
{
    const QString full = QStringLiteral(KC_FAKEVISA);
    const QString partial = QStringLiteral(KC_FAKEVISA_PARTIAL);
    const QString fakeName = QStringLiteral("USB0::0x0AAD::0x0017::FAKEVISA::0::INSTR");
    const QString kitName = QStringLiteral("USB0::0x1234::0x0017::QVK00123::0::INSTR");
    // Unlike the other two names, this one has no interface-number field.
    const QString simulatedName = QStringLiteral("USB0::0x2A8D::0x0017::QVK00123::INSTR");
    const QString systemLine =
        QStringLiteral("debug: VISA provider: system VISA library %1").arg(full);
    const QString usbtmcLine =
        QStringLiteral("debug: VISA provider: built-in USBTMC (<sys>/class/usbmisc, "
                       "<dev>; no VISA library found)");
    const QString lacks = QStringLiteral("VISA library %1 lacks viVPrintf, viVScanf").arg(partial);
    const QString kitsUnusable =
        QStringLiteral("debug: VISA provider: none (QVK_SIMULATED_KITS unusable)");
    const QString kitsProblem =
        QStringLiteral("QVK_SIMULATED_KITS must be a number from 1 to 8, not \"%1\"");
    QTest::addColumn<QString>("envLibrary"); // null: not set
    QTest::addColumn<QString>("envKits");    // null: not set
    QTest::addColumn<QStringList>("libraries");
    QTest::addColumn<QStringList>("messages"); // "<sys>" and "<dev>" stand for the fake tree
    QTest::addColumn<QString>("problem");
    QTest::addColumn<int>("count");             // resources found
    QTest::addColumn<QString>("firstResource"); // "" when none is found

    QTest::newRow("system library, after the missing and the unusable ones")
        << QString() << QString()
        << QStringList{"/nonexistent/libvisa.so", "libkc-no-such-visa.so", partial, full}
        << QStringList{"warning: " + lacks, systemLine} << QString() << 2 << fakeName;
    QTest::newRow("no system library: built-in USBTMC")
        << QString() << QString() << QStringList{"/nonexistent/libvisa.so", "libkc-no-such-visa.so"}
        << QStringList{usbtmcLine} << QString() << 1 << kitName;
    QTest::newRow("only an unusable library: built-in USBTMC")
        << QString() << QString() << QStringList{partial}
        << QStringList{"warning: " + lacks, usbtmcLine} << QString() << 1 << kitName;
    QTest::newRow("QVK_VISA_LIBRARY comes first")
        << full << QStringLiteral("1") << QStringList{partial}
        << QStringList{QStringLiteral("debug: VISA provider: VISA library %1 (QVK_VISA_LIBRARY)")
                           .arg(full)}
        << QString() << 2 << fakeName;
    QTest::newRow("QVK_VISA_LIBRARY unusable: no instruments")
        << partial << QString() << QStringList{full}
        << QStringList{"debug: VISA provider: none (QVK_VISA_LIBRARY unusable)"} << lacks << 0
        << QString();
    QTest::newRow("QVK_VISA_LIBRARY not there: no instruments")
        << QStringLiteral("/nonexistent/libvisa.so") << QString() << QStringList{full}
        << QStringList{"debug: VISA provider: none (QVK_VISA_LIBRARY unusable)"}
        << QStringLiteral("VISA library /nonexistent/libvisa.so could not be loaded: no such file")
        << 0 << QString();
    QTest::newRow("QVK_VISA_LIBRARY empty counts as unset")
        << QString("") << QStringLiteral("1") << QStringList{full}
        << QStringList{"debug: VISA provider: 1 simulated kit(s) (QVK_SIMULATED_KITS)"} << QString()
        << 1 << simulatedName;
    QTest::newRow("QVK_SIMULATED_KITS before a system library")
        << QString() << QStringLiteral("2") << QStringList{full}
        << QStringList{"debug: VISA provider: 2 simulated kit(s) (QVK_SIMULATED_KITS)"} << QString()
        << 2 << simulatedName;
    // The surrounding spaces are accepted; the count must be from 1 to 8.
    QTest::newRow("QVK_SIMULATED_KITS 8")
        << QString() << QStringLiteral(" 8 ") << QStringList{full}
        << QStringList{"debug: VISA provider: 8 simulated kit(s) (QVK_SIMULATED_KITS)"} << QString()
        << 8 << simulatedName;
    QTest::newRow("QVK_SIMULATED_KITS not a number: no instruments")
        << QString() << QStringLiteral("nine") << QStringList{full} << QStringList{kitsUnusable}
        << kitsProblem.arg("nine") << 0 << QString();
    QTest::newRow("QVK_SIMULATED_KITS 0: no instruments")
        << QString() << QStringLiteral("0") << QStringList{full} << QStringList{kitsUnusable}
        << kitsProblem.arg("0") << 0 << QString();
    QTest::newRow("QVK_SIMULATED_KITS 9: no instruments")
        << QString() << QStringLiteral("9") << QStringList{full} << QStringList{kitsUnusable}
        << kitsProblem.arg("9") << 0 << QString();
    QTest::newRow("QVK_SIMULATED_KITS empty counts as unset")
        << QString() << QString("") << QStringList{full} << QStringList{systemLine} << QString()
        << 2 << fakeName;
}

// A null QString leaves the variable unset, while QString("") sets it to an empty value. The tree
// has one kit and no node, so the USBTMC provider finds exactly one resource.
void UsbtmcTest::providerChoice()
{
    QFETCH(QString, envLibrary);
    QFETCH(QString, envKits);
    QFETCH(QStringList, libraries);
    QFETCH(QStringList, messages);
    QFETCH(QString, problem);
    QFETCH(int, count);
    QFETCH(QString, firstResource);
    if (!envLibrary.isNull())
        qputenv("QVK_VISA_LIBRARY", envLibrary.toLocal8Bit());
    if (!envKits.isNull())
        qputenv("QVK_SIMULATED_KITS", envKits.toLocal8Bit());
    FakeSysfs tree;
    tree.add("usbtmc0 1234 0017 QVK00123 0");
    visa::ProviderSearch search;
    search.visaLibraries = libraries;
    search.sysfsRoot = tree.sysfsRoot();
    search.deviceRoot = tree.deviceRoot();

    QString result;
    QStringList lines;
    {
        // Scoped, so the handler is removed again before the QCOMPAREs below write their own
        // output.
        MessageLog log;
        result = visa::installFromEnvironment(search);
        lines = log.lines();
    }
    // Places the fake tree's real paths into the expected lines.
    messages.replaceInStrings("<sys>", tree.sysfsRoot())
        .replaceInStrings("<dev>", tree.deviceRoot());
    QCOMPARE(lines, messages);
    QCOMPARE(result, problem);

    ViSession rm = VI_NULL;
    QCOMPARE(viOpenDefaultRM(&rm), VI_SUCCESS);
    ViFindList list = VI_NULL;
    ViUInt32 found = 0;
    // Starts empty, so it reads as "" in rows where nothing is found.
    char desc[VI_FIND_BUFLEN] = "";
    const ViStatus status = viFindRsrc(rm, "USB?*", &list, &found, desc);
    QCOMPARE(status, count > 0 ? VI_SUCCESS : VI_ERROR_RSRC_NFOUND);
    QCOMPARE(int(found), count);
    QCOMPARE(QString(desc), firstResource);
    viClose(list);
    viClose(rm);
}

QTEST_GUILESS_MAIN(UsbtmcTest)
#include "test_usbtmc.moc"
