// The Bluetooth link: the COM-port chooser, opening the port, the "QVK BT" and
// "I/O" pages, and the transport (messages framed on ":END\r\n" one way, text
// commands with a pause after each the other way).
#include "app/mainwindow.h"

#include "app/btframing.h"
#include "app/interactiveserialio.h"
#include "app/qmserialsetup.h"
#include "btkit/zr7710bt_tab.h"
#include "ui_mainwindow.h"

#include "app/deviceconnectionselector.h"

#include <QDebug>
#include <QStatusBar>
#include <QThread>

void MainWindow::configureBT()
{
    show();
    if (port && port->isOpen()) {
        // One link per run: a second chooser could only replace a working port.
        qDebug().noquote() << QStringLiteral("Bluetooth link already open on ") + port->portName();
        return;
    }
    if (serialSetup)
        serialSetup->deleteLater();
    serialSetup = new QMserialSetup(0);
    connect(serialSetup, SIGNAL(portReady(QSerialPort*)), this, SLOT(setPort(QSerialPort*)));
    serialSetup->show();
}

void MainWindow::setPort(QSerialPort* p)
{
    if (port && port->isOpen() && port != p) {
        qDebug().noquote() << QStringLiteral("Bluetooth link already open on ") + port->portName()
                + QStringLiteral("; ") + (p ? p->portName() : QString())
                + QStringLiteral(" not used");
        if (p)
            p->deleteLater();
        return;
    }
    // The port of an earlier Connect that did not open is of no further use.
    if (port && port != p)
        port->deleteLater();
    port = p;
    qDebug() << "Port set";
    openBluetoothLink();
    qDebug() << "Port opened";
}

bool MainWindow::openBluetoothLink()
{
    if (port)
        port->open(QIODevice::ReadWrite);
    if (!port || !port->isOpen()) {
        if (port) {
            qDebug().noquote() << QStringLiteral("port not opened: ") + port->portName()
                    + QStringLiteral(": ") + port->errorString();
        }
        showError(QStringLiteral("port not opened!"));
        return false;
    }
    return attachBluetoothDevice(port);
}

bool MainWindow::attachBluetoothDevice(QIODevice* device)
{
    if (!device || !device->isOpen())
        return false;
    link = device;

    zr7710bt_tab* tab = new zr7710bt_tab(0);
    ui->activityTabs_tab->addTab(tab, QStringLiteral("QVK BT"));
    connect(this, SIGNAL(msgReceived(QByteArray)), tab, SLOT(parseBTmsg(QByteArray)));
    connect(tab, SIGNAL(sendBTmsg(QString)), this, SLOT(sendMsg(QString)));
    connect(this, SIGNAL(bluetoothLinkClosed(QString)), tab, SLOT(linkClosed(QString)));
    btPage = tab;
    btLinkLoss.clear();
    btOverflowSaid = false;
    ui->activityTabs_tab->addTab(console, QStringLiteral("I/O"));
    statusBar()->showMessage(QStringLiteral("Connected over BT"), 0);
    growToFitPages();
    if (serialSetup)
        serialSetup->close();
    connect(device, SIGNAL(readyRead()), this, SLOT(receiveMessage()));
    if (qobject_cast<QSerialPort*>(device)) {
        connect(device, SIGNAL(errorOccurred(QSerialPort::SerialPortError)), this,
                SLOT(portErrorOccurred(QSerialPort::SerialPortError)));
    } else {
        // A serial port says its loss as an error; another device by ending
        // its read channel.
        connect(device, SIGNAL(readChannelFinished()), this, SLOT(linkReadChannelFinished()));
    }
    connectionSelector->close();
    return true;
}

void MainWindow::receiveMessage()
{
    if (!link)
        return;
    const QByteArray received = link->read(link->bytesAvailable());
    // Every message is taken out of rxBuffer before any is handed on, so a
    // receiver that runs the event loop cannot see the buffer half cut.
    // Room for the whole reply the page waits for, however many samples it asked for.
    const qint64 awaited = btPage ? btPage->awaitedReplyBytes() : 0;
    const btframing::Result result = btframing::takeMessages(
        rxBuffer, received, btframing::limitFor(awaited), btframing::largestFrameFor(awaited));
    qDebug().noquote() << btframing::endsFoundDiagnostic(result.messages.size());
    if (result.dropped > 0) {
        qDebug().noquote() << btframing::droppedDiagnostic(result.dropped);
        // More came than any reply asked for: a kit sending more than asked,
        // or bytes that are no reply at all. Said once, not for every read.
        if (!btOverflowSaid) {
            btOverflowSaid = true;
            showError(btframing::droppedMessage(result.dropped));
        }
    }
    for (const QByteArray& msg : result.messages)
        emit msgReceived(msg);
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): a fixed signature
void MainWindow::sendMsg(QString msg)
{
    if (!link || !link->isOpen()) {
        qDebug().noquote() << QStringLiteral("port not open, not sent: ") + msg;
        // One message, however many commands an operation tries to send, and
        // the reason the link went stays in it.
        const QString text =
            (btLinkLoss.isEmpty() ? QStringLiteral("Bluetooth port not open")
                                  : QStringLiteral("Bluetooth link lost: ") + btLinkLoss)
            + QStringLiteral("; nothing can be sent. Reconnect the kit and restart the program.");
        if (!statusBar()->currentMessage().endsWith(QStringLiteral("ERROR: ") + text
                                                    + QLatin1Char('\n')))
            showError(text);
        emit bluetoothLinkClosed(btLinkLoss.isEmpty() ? QStringLiteral("port not open")
                                                      : btLinkLoss);
        return;
    }
    const QByteArray bytes = msg.toUtf8();
    // Up to the first zero byte, as a C string.
    link->write(bytes.constData());
    // The port writes from the event loop; hand the bytes to the driver now,
    // so that the pause below is the kit's time to act on them.
    if (auto* serial = qobject_cast<QSerialPort*>(link.data()))
        serial->flush();
    QThread::msleep(100);
}

void MainWindow::portErrorOccurred(QSerialPort::SerialPortError error)
{
    QSerialPort* p = qobject_cast<QSerialPort*>(sender());
    if (error == QSerialPort::NoError || !p || !p->isOpen())
        return;
    const QString reason = p->errorString();
    switch (error) {
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
        // The device is gone (adapter unplugged, kit out of range): it would
        // go on failing every read, so the port is closed.
        qDebug().noquote() << QStringLiteral("Bluetooth link lost: ") + p->portName()
                + QStringLiteral(": ") + reason;
        p->close();
        bluetoothLinkLost(reason);
        break;
    default:
        qDebug().noquote() << QStringLiteral("Bluetooth link error: ") + p->portName()
                + QStringLiteral(": ") + reason;
        showError(QStringLiteral("Bluetooth link error: ") + reason);
        break;
    }
}

void MainWindow::linkReadChannelFinished()
{
    QIODevice* device = qobject_cast<QIODevice*>(sender());
    if (!device || device != link || !device->isOpen())
        return;
    const QString reason =
        device->errorString().isEmpty() || device->errorString() == QLatin1String("Unknown error")
        ? QStringLiteral("the link closed")
        : device->errorString();
    qDebug().noquote() << QStringLiteral("Bluetooth link lost: ") + reason;
    bluetoothLinkLost(reason);
}

void MainWindow::bluetoothLinkLost(const QString& reason)
{
    if (link)
        link->close();
    btLinkLoss = reason;
    showError(QStringLiteral("Bluetooth link lost: ") + reason);
    emit bluetoothLinkClosed(reason);
}
