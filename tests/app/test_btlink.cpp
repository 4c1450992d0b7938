// The Bluetooth link on a real pseudo-terminal and the real QSerialPort: the
// COM-port chooser, opening the link, framing what arrives, sending, and a
// port that goes away.
#include "app/deviceconnectionselector.h"
#include "app/interactiveserialio.h"
#include "app/mainwindow.h"
#include "app/qmserialsetup.h"

#include "btkit/ptypair.h"
#include "btkit/zr7710bt_tab.h"

#include <qcustomplot.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QtTest>

namespace {
using Chunks = QList<QByteArray>;

// Collects the "ends found: N" and "rxBuffer overflow: dropped N bytes ..."
// lines of receiveMessage, passing the rest on.
QList<int> endsFound;
// Byte counts taken from each overflow line. A test clears it before installing countEnds and sums
// it to account for every byte.
QList<int> droppedBytes;
// The handler in place before countEnds. Lines countEnds does not recognise go to it, and each
// test puts it back when done.
QtMessageHandler previousHandler = nullptr;
// "ends found: " is 12 characters, so mid(12) is the count; "ends found: 2" gives 2. A recognised
// line is recorded and not passed on. With no previous handler, other lines are dropped.
void countEnds(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    static const QRegularExpression dropped(
        QStringLiteral("^rxBuffer overflow: dropped (\\d+) bytes without a terminator$"));
    const QRegularExpressionMatch m = dropped.match(text);
    if (text.startsWith(QLatin1String("ends found: ")))
        endsFound << text.mid(12).toInt();
    else if (m.hasMatch())
        droppedBytes << m.captured(1).toInt();
    else if (previousHandler)
        previousHandler(type, context, text);
}

// The total of the reported dropped byte counts.
int sum(const QList<int>& values)
{
    int s = 0;
    for (int v : values)
        s += v;
    return s;
}

// Matches a status message as the window shows an error: a bracketed stamp of two digits, a colon
// and two digits, then "ERROR: ", the text and a trailing newline. Group 1 is the text alone, and
// DotMatchesEverything lets it span lines.
const QRegularExpression errorLine(QStringLiteral("^\\[\\d\\d:\\d\\d\\] ERROR: (.*)\\n$"),
                                   QRegularExpression::DotMatchesEverythingOption);
} // namespace

// Each test function gets a fresh pty and a fresh window from init, and both are torn down in
// cleanup.
class BtLinkTest : public QObject {
    Q_OBJECT
private slots:
    // A pseudo-terminal that cannot be opened fails the test before any window is made.
    void init();
    void cleanup();

    // Framing of what the kit sends.
    void framing_data();
    void framing();
    void zeroByteReadEmitsNothing();
    void endlessNoiseIsBoundedAndReported();

    // Sending.
    void sending_data();
    void sending();
    void consoleSendsAndShows();

    // The chooser and opening the link.
    void chooserForm();
    void connectHandsOverASetUpPort();
    void connectOpensTheLink();
    void failedOpenIsReportedAndRetried();
    void lostPortIsReported();
    void lostPortStopsCollectionAndSaysItOnce();

    // Captures larger than the usual receive bound.
    void largeCaptureArrivesWhole();
    void moreThanAskedIsSaidOnce();

private:
    // The link opened as the user opens it, the test's pty playing the kit;
    // returns the "QVK BT" page once its start-up queries are out.
    zr7710bt_tab* openLink();
    // Reads what the page sends until `command` has gone; false if it does not come.
    bool awaitCommand(const QByteArray& command);
    int samplesShown(zr7710bt_tab* page) const;
    // The window with the test's pty as its port, open, read by receiveMessage:
    // the transport alone, without the pages.
    void attachPort();
    QString statusText() const { return window->statusBar()->currentMessage(); }
    // Found by object name, so the form must keep "activityTabs_tab".
    QTabWidget* tabs() const { return window->findChild<QTabWidget*>("activityTabs_tab"); }
    QStringList tabLabels() const;

    // Owned by the test. init makes both anew and cleanup deletes them, the window first.
    PtyPair* pty = nullptr;
    MainWindow* window = nullptr;
};

void BtLinkTest::init()
{
    pty = new PtyPair;
    QVERIFY(pty->open());
    window = new MainWindow;
}

void BtLinkTest::cleanup()
{
    delete window;
    window = nullptr;
    delete pty;
    pty = nullptr;
    // The extra ports are set through a static on QMserialSetup. Clearing them keeps one test's
    // pty name out of the next test's chooser.
    QMserialSetup::setExtraPorts({});
    // Runs pending deleteLater deletions now, so objects scheduled during the test are gone before
    // the next init.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BtLinkTest::attachPort()
{
    // The port has no parent. The window's port and link both point at it, and readyRead is
    // connected to receiveMessage directly, so the transport runs with no kit page.
    auto* port = new QSerialPort(pty->slaveName);
    QVERIFY(port->open(QIODevice::ReadWrite));
    window->port = port;
    window->link = port;
    connect(port, SIGNAL(readyRead()), window, SLOT(receiveMessage()));
}

zr7710bt_tab* BtLinkTest::openLink()
{
    // With the pty's slave name among the extra ports, it is the chooser's first entry, so the
    // click below picks it without editing the combo.
    QMserialSetup::setExtraPorts({pty->slaveName});
    // configureBT is invoked by name through the meta-object system, so it must stay invokable on
    // MainWindow.
    QMetaObject::invokeMethod(window, "configureBT");
    QTest::mouseClick(window->serialSetup->findChild<QPushButton*>("connect_btn"), Qt::LeftButton);
    // qobject_cast yields null when there is no first tab or it is another kind of page. openLink
    // then returns null, which every caller checks.
    auto* page = qobject_cast<zr7710bt_tab*>(tabs()->widget(0));
    // Waiting for this start-up query drains the pty up to it. Later awaitCommand calls then see
    // only what the test itself triggers.
    if (page && !awaitCommand("SWEEP:FREQSTAR?$"))
        return nullptr;
    return page;
}

bool BtLinkTest::awaitCommand(const QByteArray& command)
{
    QByteArray got;
    QElapsedTimer waited;
    waited.start();
    // Reading one byte at a time stops right after the command, leaving later bytes unread. The
    // loop gives up after 5000 ms.
    while (!got.contains(command) && waited.elapsed() < 5000)
        got += pty->read(1);
    return got.contains(command);
}

int BtLinkTest::samplesShown(zr7710bt_tab* page) const
{
    auto* plot = page->findChild<QCustomPlot*>(QStringLiteral("rawPlot_wdgt"));
    // -1 means the plot or its graph is missing, unlike 0, which is an empty graph.
    return plot && plot->graphCount() > 0 ? plot->graph(0)->dataCount() : -1;
}

QStringList BtLinkTest::tabLabels() const
{
    QStringList labels;
    for (int i = 0; i < tabs()->count(); ++i)
        labels << tabs()->tabText(i);
    return labels;
}

void BtLinkTest::framing_data()
{
    // Each row gives the reads written to the pty, the messages expected from msgReceived, what
    // stays in rxBuffer and the count logged per read.
    QTest::addColumn<Chunks>("reads");
    QTest::addColumn<Chunks>("messages");
    QTest::addColumn<QByteArray>("pending");
    QTest::addColumn<QList<int>>("ends"); // "ends found" of each read

    QTest::newRow("two and the start of a third in one read")
        << Chunks{"STARTF:24:END\r\nSTOPF:24.2:END\r\nRAM"}
        << Chunks{"STARTF:24:END\r\n", "STOPF:24.2:END\r\n"} << QByteArray("RAM") << QList<int>{2};
    // The first read logs 0 ends and the second logs 1: a terminator counts only once whole.
    QTest::newRow("terminator split across reads")
        << Chunks{"RAMP:1:EN", "D\r\n"} << Chunks{"RAMP:1:END\r\n"} << QByteArray()
        << QList<int>{0, 1};
    QTest::newRow("terminator split after its colon")
        << Chunks{"TYPE:2:", "END\r", "\n"} << Chunks{"TYPE:2:END\r\n"} << QByteArray()
        << QList<int>{0, 0, 1};
    QTest::newRow("noise before the first message belongs to it")
        << Chunks{QByteArray("\x00\xff~~", 4) + "RFPOW:1:END\r\n"}
        << Chunks{QByteArray("\x00\xff~~", 4) + "RFPOW:1:END\r\n"} << QByteArray() << QList<int>{1};
    // 23 bytes keep the embedded zero: "DATA:" (5), four payload bytes, ":END\r\n" (6), then two
    // bytes and a second terminator (8). The first terminator ends the frame, and the rest is a
    // message of its own.
    QTest::newRow("terminator inside DATA payload cuts the frame there")
        << Chunks{QByteArray("DATA:\x00\x04\x12\x34:END\r\n\x56\x78:END\r\n", 23)}
        << Chunks{QByteArray("DATA:\x00\x04\x12\x34:END\r\n", 15),
                  QByteArray("\x56\x78:END\r\n", 8)}
        << QByteArray() << QList<int>{2};
    // Thirteen one-byte reads; only the last completes the terminator.
    QTest::newRow("a message arriving byte by byte")
        << Chunks{"S", "T", "O", "P", "F", ":", "1", ":", "E", "N", "D", "\r", "\n"}
        << Chunks{"STOPF:1:END\r\n"} << QByteArray()
        << QList<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    // "D\n" lacks the \r, so no terminator forms and all 14 bytes stay pending.
    QTest::newRow("no terminator: nothing emitted, nothing lost")
        << Chunks{"STARTF:24:EN", "D\n"} << Chunks{} << QByteArray("STARTF:24:END\n")
        << QList<int>{0, 0};
}

void BtLinkTest::framing()
{
    QFETCH(Chunks, reads);
    QFETCH(Chunks, messages);
    QFETCH(QByteArray, pending);
    QFETCH(QList<int>, ends);

    // The port is attached before the handler goes in, so only receiveMessage's lines during the
    // writes are counted.
    attachPort();
    Chunks got;
    int taken = 0;
    // taken counts the bytes handed out as messages. Once a read is processed, taken plus the
    // pending buffer equals all bytes written, which is what the wait below checks.
    connect(window, &MainWindow::msgReceived, this, [&](QByteArray msg) {
        got << msg;
        taken += msg.size();
    });
    endsFound.clear();
    previousHandler = qInstallMessageHandler(countEnds);

    int written = 0;
    for (const QByteArray& chunk : reads) {
        QVERIFY(pty->write(chunk));
        written += chunk.size();
        // Each chunk is in before the next is sent, so it is a read of its own.
        QTRY_COMPARE(taken + window->rxBuffer.size(), written);
    }
    // The previous handler is restored before the comparisons.
    qInstallMessageHandler(previousHandler);

    QCOMPARE(got, messages);
    QCOMPARE(window->rxBuffer, pending);
    // Each read's receiveMessage call logs one line, so the list has one entry per chunk.
    QCOMPARE(endsFound, ends);
}

void BtLinkTest::zeroByteReadEmitsNothing()
{
    attachPort();
    QSignalSpy received(window, SIGNAL(msgReceived(QByteArray)));
    // Even with nothing to read, receiveMessage logs its line once, and ignoreMessage expects
    // exactly that.
    QTest::ignoreMessage(QtDebugMsg, "ends found: 0");
    // Called directly, not through readyRead, to make a read of zero bytes.
    window->receiveMessage();
    QCOMPARE(received.size(), 0);
    QVERIFY(window->rxBuffer.isEmpty());

    // And a partial message stays put through a read of nothing.
    QVERIFY(pty->write("STARTF:2"));
    // The partial message reaches the buffer through readyRead, hence the wait.
    QTRY_COMPARE(window->rxBuffer, QByteArray("STARTF:2"));
    QTest::ignoreMessage(QtDebugMsg, "ends found: 0");
    window->receiveMessage();
    QCOMPARE(window->rxBuffer, QByteArray("STARTF:2"));
    QCOMPARE(received.size(), 0);
}

void BtLinkTest::endlessNoiseIsBoundedAndReported()
{
    attachPort();
    QSignalSpy received(window, SIGNAL(msgReceived(QByteArray)));
    droppedBytes.clear();
    previousHandler = qInstallMessageHandler(countEnds);
    // A kit that never sends a terminator (wrong baud rate, another device).
    const QByteArray noise(200 * 1024, '~');
    // 200 KiB is 204800 bytes, well past the 64 KiB bound.
    QVERIFY(pty->write(noise));
    // Waits until the port has nothing left to read and every byte is counted, either as dropped
    // or as pending.
    QTRY_VERIFY(window->port->bytesAvailable() == 0
                && sum(droppedBytes) + window->rxBuffer.size() == noise.size());
    qInstallMessageHandler(previousHandler);

    // Every byte is either still pending, within the 64 KiB bound, or
    // reported dropped.
    QVERIFY(!droppedBytes.isEmpty());
    // A non-empty buffer shows that the newest bytes are kept rather than everything dropped.
    QVERIFY(window->rxBuffer.size() > 0 && window->rxBuffer.size() <= 64 * 1024);

    // The link still works: the next message comes through whole.
    QVERIFY(pty->write("STARTF:24:END\r\n"));
    QTRY_COMPARE(received.size(), 1);
    // The message begins with the kept noise, so only its end is compared.
    QVERIFY(received.at(0).at(0).toByteArray().endsWith("~STARTF:24:END\r\n"));
    QVERIFY(window->rxBuffer.isEmpty());
}

void BtLinkTest::sending_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("command as typed") << "SWEEP:TYPE?$" << QByteArray("SWEEP:TYPE?$");
    QTest::newRow("nothing added, no line end") << "POWE:RF 1" << QByteArray("POWE:RF 1");
    QTest::newRow("non-ASCII as UTF-8") << QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                                                             "e \xc2\xb5s \xe2\x82\xac$")
                                        << QByteArray("Gr\xc3\xbc\xc3\x9f"
                                                      "e \xc2\xb5s \xe2\x82\xac$");
    QTest::newRow("empty text sends nothing") << QString() << QByteArray();
    // The QString holds six characters including the zero; only the two before it reach the pty.
    QTest::newRow("up to the first zero") << QString::fromLatin1("AB\0CD$", 6) << QByteArray("AB");
}

void BtLinkTest::sending()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    attachPort();
    // Every send holds the link for 100 ms after writing, an empty one too.
    QElapsedTimer held;
    held.start();
    window->sendMsg(text);
    // Prints the measured time when the send returned too soon.
    QVERIFY2(held.elapsed() >= 100, qPrintable(QString::number(held.elapsed())));
    // A marker after it: whatever came before the marker is what the text sent.
    window->sendMsg(QStringLiteral("#"));
    // Reading bytes.size() + 1 takes exactly the text and the marker. "POWE:RF 1" gives 10 bytes,
    // "POWE:RF 1#", and the empty text gives only "#".
    QCOMPARE(pty->read(bytes.size() + 1), bytes + "#");
}

void BtLinkTest::consoleSendsAndShows()
{
    attachPort();
    InteractiveSerialIO* console = window->console;
    auto* line = console->findChild<QLineEdit*>("send_txt");
    auto* shown = console->findChild<QTextEdit*>("receive_txt");

    line->setText(QStringLiteral("SWEEP:FREQSTAR?$"));
    // Return in the line sends its text as typed.
    QTest::keyClick(line, Qt::Key_Return);
    // "SWEEP:FREQSTAR?$" is 16 characters, and no line end is added.
    QCOMPARE(pty->read(16), QByteArray("SWEEP:FREQSTAR?$"));
    // The line keeps its text after sending.
    QCOMPARE(line->text(), QStringLiteral("SWEEP:FREQSTAR?$"));

    QVERIFY(pty->write("STARTF:24:END\r\nSTOPF:24.2:END\r\n"));
    // Waits for the second reply, and then checks that the two appear in arrival order.
    QTRY_VERIFY(shown->toPlainText().contains(QLatin1String("STOPF:24.2:END")));
    const QString text = shown->toPlainText();
    QVERIFY(text.indexOf(QLatin1String("STARTF:24:END"))
            < text.indexOf(QLatin1String("STOPF:24.2:END")));
}

void BtLinkTest::chooserForm()
{
    // The name is only listed, never opened.
    QMserialSetup::setExtraPorts({QStringLiteral("/dev/pts/simulated")});
    QMserialSetup chooser;
    QCOMPARE(chooser.objectName(), QStringLiteral("QMserialSetup"));
    QCOMPARE(chooser.windowTitle(), QStringLiteral("Form"));
    QCOMPARE(chooser.size(), QSize(313, 91));
    QCOMPARE(chooser.windowModality(), Qt::ApplicationModal);

    auto* grid = qobject_cast<QGridLayout*>(chooser.layout());
    QVERIFY(grid);
    QCOMPARE(grid->objectName(), QStringLiteral("gridLayout"));
    struct Cell {
        const char* name;
        int row, column, rowSpan, columnSpan;
    };
    // Each cell holds an object name and its row, column, row span and column span.
    // getItemPosition reads these back for comparison.
    for (const Cell& c : {Cell{"label_2", 0, 0, 1, 5}, Cell{"label", 1, 1, 1, 2},
                          Cell{"availPorts_cmb", 1, 3, 1, 1}, Cell{"connect_btn", 2, 0, 1, 5}}) {
        auto* w = chooser.findChild<QWidget*>(QLatin1String(c.name));
        QVERIFY2(w, c.name);
        int row, column, rowSpan, columnSpan;
        grid->getItemPosition(grid->indexOf(w), &row, &column, &rowSpan, &columnSpan);
        QCOMPARE((QList<int>{row, column, rowSpan, columnSpan}),
                 (QList<int>{c.row, c.column, c.rowSpan, c.columnSpan}));
    }
    // The two spacers either side of the port list.
    for (int column : {0, 4}) {
        // Row 1, columns 0 and 4, flank the label and the combo.
        QLayoutItem* item = grid->itemAtPosition(1, column);
        QVERIFY(item && item->spacerItem());
        QCOMPARE(item->spacerItem()->sizeHint(), QSize(44, 20));
        QCOMPARE(item->spacerItem()->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(item->spacerItem()->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
    }

    auto* heading = chooser.findChild<QLabel*>("label_2");
    QCOMPARE(heading->text(), QStringLiteral("Please choose the COM port associated with the QVK"));
    QCOMPARE(heading->font().family(), QStringLiteral("Arial"));
    QCOMPARE(heading->font().pointSize(), 9);
    QCOMPARE(heading->font().weight(), int(QFont::Normal));
    QCOMPARE(heading->alignment(), Qt::AlignCenter);
    auto* label = chooser.findChild<QLabel*>("label");
    // The text is compared exactly as the form spells it.
    QCOMPARE(label->text(), QStringLiteral("Available Commections:"));
    QCOMPARE(label->font().family(), QStringLiteral("Arial"));
    auto* connectButton = chooser.findChild<QPushButton*>("connect_btn");
    QCOMPARE(connectButton->text(), QStringLiteral("Connect"));
    QCOMPARE(connectButton->font().family(), QStringLiteral("Arial"));

    // The ports present, the simulated kit's first; a port may be typed too.
    auto* ports = chooser.findChild<QComboBox*>("availPorts_cmb");
    // An editable combo lets a port be typed as well as chosen.
    QVERIFY(ports->isEditable());
    QCOMPARE(ports->itemText(0), QStringLiteral("/dev/pts/simulated"));
    QStringList present;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        present << info.portName();
    QStringList listed;
    for (int i = 1; i < ports->count(); ++i)
        listed << ports->itemText(i);
    // Items from index 1 on are compared with the system's ports, without the simulated name.
    present.removeAll(QStringLiteral("/dev/pts/simulated"));
    QCOMPARE(listed, present);
}

void BtLinkTest::connectHandsOverASetUpPort()
{
    // QSignalSpy can store the QSerialPort* argument only once the type is registered.
    qRegisterMetaType<QSerialPort*>();
    QMserialSetup chooser;
    QSignalSpy ready(&chooser, SIGNAL(portReady(QSerialPort*)));
    auto* ports = chooser.findChild<QComboBox*>("availPorts_cmb");
    // The spaces and the /dev/ prefix go: QSerialPort reports the name as ttyUSB7.
    ports->setEditText(QStringLiteral("  /dev/ttyUSB7 "));
    QTest::mouseClick(chooser.findChild<QPushButton*>("connect_btn"), Qt::LeftButton);

    // One click gives one portReady signal, carrying the chooser's own port member.
    QCOMPARE(ready.size(), 1);
    auto* port = ready.at(0).at(0).value<QSerialPort*>();
    QVERIFY(port);
    QCOMPARE(port, chooser.port);
    // Without a parent, the port is deleted by the test itself at the end.
    QVERIFY(!port->parent());
    QCOMPARE(port->portName(), QStringLiteral("ttyUSB7"));
    QCOMPARE(port->baudRate(QSerialPort::Input), 9600);
    QCOMPARE(port->baudRate(QSerialPort::Output), 9600);
    QCOMPARE(port->dataBits(), QSerialPort::Data8);
    QCOMPARE(port->parity(), QSerialPort::NoParity);
    QCOMPARE(port->stopBits(), QSerialPort::OneStop);
    QCOMPARE(port->flowControl(), QSerialPort::HardwareControl);
    // The port is set up but not opened; opening falls to whoever receives portReady.
    QVERIFY(!port->isOpen());
    delete port;
}

void BtLinkTest::connectOpensTheLink()
{
    QMserialSetup::setExtraPorts({pty->slaveName});
    QMetaObject::invokeMethod(window, "configureBT");
    // The QPointer becomes null should the chooser be deleted.
    QPointer<QMserialSetup> chooser = window->serialSetup;
    QVERIFY(chooser && chooser->isVisible());
    QVERIFY(window->isVisible());
    QCOMPARE(chooser->findChild<QComboBox*>("availPorts_cmb")->currentText(), pty->slaveName);

    // QTest fails the test if either of these debug lines fails to appear.
    QTest::ignoreMessage(QtDebugMsg, "Port set");
    QTest::ignoreMessage(QtDebugMsg, "Port opened");
    QTest::mouseClick(chooser->findChild<QPushButton*>("connect_btn"), Qt::LeftButton);

    QVERIFY(window->port && window->port->isOpen());
    // The kit page comes first, then the console.
    QCOMPARE(tabLabels(), QStringList({"QVK BT", "I/O"}));
    QCOMPARE(tabs()->widget(1), static_cast<QWidget*>(window->console));
    QCOMPARE(statusText(), QStringLiteral("Connected over BT"));
    QVERIFY(!chooser->isVisible());
    QVERIFY(!window->connectionSelector->isVisible());

    // The page's first query goes out over this port, and its reply reaches
    // both the console and the page.
    QCOMPARE(pty->read(9), QByteArray("POWE:RF?$"));
    QVERIFY(pty->write("STARTF:24.1:END\r\n"));
    auto* start = tabs()->widget(0)->findChild<QLineEdit*>("startFreq_txt");
    // The reply travels through readyRead and the page, hence the wait.
    QTRY_COMPARE(start->text(), QStringLiteral("24.1"));
    QTRY_VERIFY(window->console->findChild<QTextEdit*>("receive_txt")
                    ->toPlainText()
                    .contains("STARTF:24.1:END"));
}

void BtLinkTest::failedOpenIsReportedAndRetried()
{
    // No extra ports are set, so the typed path is the only one tried.
    QMetaObject::invokeMethod(window, "configureBT");
    QMserialSetup* chooser = window->serialSetup;
    auto* ports = chooser->findChild<QComboBox*>("availPorts_cmb");
    auto* connectButton = chooser->findChild<QPushButton*>("connect_btn");

    ports->setEditText(QStringLiteral("/nonexistent/ttyQVK"));
    QTest::ignoreMessage(QtDebugMsg, "Port set");
    // The reason after the path depends on the system, so ".+" matches it.
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression("^port not opened: /nonexistent/ttyQVK: .+"));
    QTest::ignoreMessage(QtDebugMsg, "Port opened");
    QTest::mouseClick(connectButton, Qt::LeftButton);

    const QRegularExpressionMatch m = errorLine.match(statusText());
    QVERIFY2(m.hasMatch(), qPrintable(statusText()));
    QCOMPARE(m.captured(1), QStringLiteral("port not opened!"));
    // Nothing is built on failure, and both choosers stay up for another try.
    QCOMPARE(tabs()->count(), 0);
    QVERIFY(chooser->isVisible());
    QVERIFY(window->connectionSelector->isVisible());
    // Kept to see the failed port object deleted after the retry.
    QPointer<QSerialPort> failed = window->port;

    // Another try on the right port opens the link; the failed port object goes.
    ports->setEditText(pty->slaveName);
    QTest::mouseClick(connectButton, Qt::LeftButton);
    QVERIFY(window->port->isOpen());
    QCOMPARE(tabLabels(), QStringList({"QVK BT", "I/O"}));
    // The wait allows the deletion to come later from the event loop.
    QTRY_VERIFY(failed.isNull());
}

void BtLinkTest::lostPortIsReported()
{
    QMserialSetup::setExtraPorts({pty->slaveName});
    QMetaObject::invokeMethod(window, "configureBT");
    QTest::mouseClick(window->serialSetup->findChild<QPushButton*>("connect_btn"), Qt::LeftButton);
    QVERIFY(window->port->isOpen());

    // The kit goes away (the far end of the terminal closes).
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Bluetooth link lost: "));
    // Closing the test's side of the pseudo-terminal plays a kit that goes away.
    pty->close();
    // The loss is noticed through the event loop, hence the wait.
    QTRY_VERIFY(!window->port->isOpen());
    const QRegularExpressionMatch m = errorLine.match(statusText());
    QVERIFY2(m.hasMatch(), qPrintable(statusText()));
    QVERIFY(m.captured(1).startsWith(QLatin1String("Bluetooth link lost: ")));

    // Sends after that are refused with one message that keeps the reason and
    // says what to do, not written to a dead port.
    QTest::ignoreMessage(QtDebugMsg, "port not open, not sent: SWEEP:TYPE?$");
    window->sendMsg(QStringLiteral("SWEEP:TYPE?$"));
    // The refusal is the loss text with the advice appended.
    QCOMPARE(
        errorLine.match(statusText()).captured(1),
        m.captured(1)
            + QStringLiteral("; nothing can be sent. Reconnect the kit and restart the program."));
}

void BtLinkTest::lostPortStopsCollectionAndSaysItOnce()
{
    zr7710bt_tab* page = openLink();
    QVERIFY(page);
    // Asks for 2 samples per capture.
    page->findChild<QLineEdit*>("numSamples_txt")->setText(QStringLiteral("2"));
    auto* continuous = page->findChild<QPushButton*>("continuousCapture_btn");
    // Continuous mode is switched on first, so collecting starts a loop that asks again after each
    // frame.
    continuous->click();
    page->findChild<QPushButton*>("collect_btn")->click();
    QVERIFY(awaitCommand("CAPT:STRE 2$"));
    // 17 bytes: "DATA:" (5), a two-byte field, two samples of two bytes and ":END\r\n" (6).
    QVERIFY(pty->write(QByteArray("DATA:\x00\x02\x80\x00\x80\x01:END\r\n", 17)));
    // The loop asks for the next frame: that one is on the link when the kit goes.
    QVERIFY(awaitCommand("CAPT:STRE 2$"));
    // The page now waits for another 17-byte frame.
    QCOMPARE(page->awaitedReplyBytes(), 17);

    // The spy watches the status bar from here on, so the count below covers only the loss and
    // what follows.
    QSignalSpy shown(window->statusBar(), SIGNAL(messageChanged(QString)));
    pty->close();
    QTRY_VERIFY(!window->port->isOpen());
    const QRegularExpressionMatch m = errorLine.match(statusText());
    QVERIFY2(m.hasMatch() && m.captured(1).startsWith(QLatin1String("Bluetooth link lost: ")),
             qPrintable(statusText()));
    const QString loss = m.captured(1);

    // The collection stops and waits for nothing: the loss stays on show.
    QVERIFY(!continuous->isChecked());
    QCOMPARE(continuous->text(), QStringLiteral("Start Continuous Capture"));
    // After the loss, the page waits for no reply.
    QCOMPARE(page->awaitedReplyBytes(), 0);
    // The wait shows that nothing replaces the loss message.
    QTest::qWait(300);
    QCOMPARE(errorLine.match(statusText()).captured(1), loss);

    // The user tries again: one message, however many commands go; what was
    // never sent is not waited for, so no time-out is reported for it later.
    page->findChild<QPushButton*>("collect_btn")->click();
    // A refused send arms no wait for a reply.
    QCOMPARE(page->awaitedReplyBytes(), 0);
    const QString refused =
        loss + QStringLiteral("; nothing can be sent. Reconnect the kit and restart the program.");
    QCOMPARE(errorLine.match(statusText()).captured(1), refused);
    page->findChild<QPushButton*>("setFreqs_btn")->click();
    page->findChild<QPushButton*>("startCapture_btn")->click();
    // 2 * 17 * 1000 / 960 is 35 in integer arithmetic, so the wait is 35 + 2000 + 300 = 2335 ms.
    // The refusal must still be on show after it.
    QTest::qWait(int(2 * 17 * 1000 / 960 + 2000 + 300));
    QCOMPARE(errorLine.match(statusText()).captured(1), refused);
    int messages = 0;
    // Empty strings (a cleared status) are not counted.
    for (const QList<QVariant>& args : shown)
        messages += args.at(0).toString().isEmpty() ? 0 : 1;
    QCOMPARE(messages, 2); // the loss, then the one refusal
    // The refusal goes to the status bar only, not to the page's message dialog.
    QVERIFY(!page->findChild<QDialog*>("parameterDialog")->isVisible());
}

void BtLinkTest::largeCaptureArrivesWhole()
{
    // 40000 samples are 80013 bytes on the link, more than the receive
    // buffer keeps for a reply nobody waits for.
    zr7710bt_tab* page = openLink();
    QVERIFY(page);
    droppedBytes.clear();
    previousHandler = qInstallMessageHandler(countEnds);
    page->findChild<QLineEdit*>("numSamples_txt")->setText(QStringLiteral("40000"));
    page->findChild<QPushButton*>("collect_btn")->click();
    QVERIFY(awaitCommand("CAPT:STRE 40000$"));
    // Seven bytes ("DATA:" and a two-byte field), 40000 two-byte samples and the 6-byte terminator
    // make 80013 bytes.
    QByteArray frame("DATA:\x9c\x40", 7);
    // Each first byte lies from 0x40 to 0x7F. A terminator beginning on a first byte would need
    // ':' there, and one beginning on a second byte would need '\n' on a first byte. Neither can
    // occur, so the payload never forms a terminator.
    for (int i = 0; i < 40000; ++i)
        frame.append(char(0x40 + i % 64)).append(char(i & 0xff));
    frame += ":END\r\n";
    QVERIFY(pty->write(frame));
    // The 10 s limit allows for 80013 bytes to pass through the pty and be plotted.
    QTRY_COMPARE_WITH_TIMEOUT(samplesShown(page), 40000, 10000);
    qInstallMessageHandler(previousHandler);
    // An awaited large reply is kept whole, so no overflow line is logged.
    QCOMPARE(droppedBytes, QList<int>());
    QCOMPARE(page->awaitedReplyBytes(), 0);
    // No error replaced the connection message.
    QCOMPARE(statusText(), QStringLiteral("Connected over BT"));
}

void BtLinkTest::moreThanAskedIsSaidOnce()
{
    zr7710bt_tab* page = openLink();
    QVERIFY(page);
    page->findChild<QLineEdit*>("numSamples_txt")->setText(QStringLiteral("2"));
    QSignalSpy shown(window->statusBar(), SIGNAL(messageChanged(QString)));
    // Asked for 2 samples, the kit sends 40000, twice.
    QByteArray frame("DATA:\x9c\x40", 7);
    for (int i = 0; i < 40000; ++i)
        frame.append(char(0x40 + i % 64)).append(char(i & 0xff));
    frame += ":END\r\n";
    // Two rounds, each asking for 2 samples and getting a 40000-sample frame.
    for (int round = 0; round < 2; ++round) {
        page->findChild<QPushButton*>("collect_btn")->click();
        QVERIFY(awaitCommand("CAPT:STRE 2$"));
        QVERIFY(pty->write(frame));
        // Waits until the port is drained and the buffer is empty before the next round.
        QTRY_VERIFY(window->port->bytesAvailable() == 0 && window->rxBuffer.isEmpty());
    }
    QStringList messages;
    for (const QList<QVariant>& args : shown)
        messages << args.at(0).toString();
    // Two overflows give a single status message.
    QCOMPARE(messages.size(), 1);
    const QRegularExpressionMatch m = errorLine.match(messages.first());
    QVERIFY2(m.hasMatch(), qPrintable(messages.first()));
    QVERIFY2(QRegularExpression(
                 "^Bluetooth link: \\d+ received bytes dropped: more came without an end than any "
                 "reply asked for$")
                 .match(m.captured(1))
                 .hasMatch(),
             qPrintable(m.captured(1)));
    // Nothing of it shown as a capture.
    QCOMPARE(samplesShown(page), 0);
}

// QTEST_MAIN makes a QApplication, which the window and its widgets need.
QTEST_MAIN(BtLinkTest)
#include "test_btlink.moc"
