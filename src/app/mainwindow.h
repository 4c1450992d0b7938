#ifndef KC_APP_MAINWINDOW_H
#define KC_APP_MAINWINDOW_H

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QSerialPort>
#include <QString>

class QVKUSBTab;
class DeviceConnectionSelector;
class InteractiveSerialIO;
class QMserialSetup;
class zr7710bt_tab;

namespace Ui {
class MainWindow;
}

// The main window: the kit pages, the status line and the kit connections.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = 0);
    ~MainWindow() override;

    // Shows "[hh:mm] ERROR: <message>\n" on the status line until the next text.
    void showError(QString message);

    int deviceCount;

    // Opens the Bluetooth link over an open device: the "QVK BT" and "I/O"
    // pages, framing what the device delivers and writing what the pages
    // send. Once the chosen serial port is open, the port is that device; a
    // test may hand over any other (not owned by the window). Returns false,
    // and changes nothing, when the device is not open.
    bool attachBluetoothDevice(QIODevice* device);

signals:
    void msgReceived(QByteArray msg);
    void closing();
    // The Bluetooth port is closed for good (the device went away); nothing
    // sent from now on arrives.
    void bluetoothLinkClosed(QString reason);

private slots:
    void on_connected_devices_refresh_btn_clicked();
    void connectionLost();
    // A kit page closed the last dialog it held open: a search that waited
    // for it runs now.
    void kitDialogsClosed();
    // Errors the open Bluetooth port reports (adapter unplugged, kit gone).
    void portErrorOccurred(QSerialPort::SerialPortError error);
    // A device other than a serial port ended its read channel while open:
    // its far end went.
    void linkReadChannelFinished();

public slots:
    // Bluetooth link: frames the received bytes into messages, takes the port
    // the COM-port chooser made, and sends one text (then pauses 100 ms).
    void receiveMessage();
    void setPort(QSerialPort* p);
    void sendMsg(QString msg);
    void configureBT();
    void configureUSB();

private:
    void searchUsbKits();
    // Closes the kit pages and searches again; while a kit page holds a
    // dialog open, that waits until the dialogs are closed, so that no page
    // is deleted under a modal loop it runs.
    void closeKitPagesAndSearch();
    bool kitPageHoldsDialog() const;
    bool openBluetoothLink();
    // Widens the window to what its kit pages need, within the screen.
    void growToFitPages();
    // The open link went away: closes it and says why, once.
    void bluetoothLinkLost(const QString& reason);

    Ui::MainWindow* ui;
    QList<QVKUSBTab*> kitTabs;
    QSerialPort* port;
    // What the Bluetooth link reads and writes: `port` once it is open, or a
    // device a test handed over; null before the link is open.
    QPointer<QIODevice> link;
    QMserialSetup* serialSetup;
    InteractiveSerialIO* console;
    DeviceConnectionSelector* connectionSelector;
    QByteArray rxBuffer;
    // The "N/A" page of the last search that found nothing; the next search deletes it.
    QPointer<QWidget> placeholderPage;
    // A search waits for the kit pages' dialogs to close.
    bool searchPending = false;
    // The Bluetooth kit page: the link keeps room for the reply it waits for.
    QPointer<zr7710bt_tab> btPage;
    // Why the Bluetooth link was lost; empty while it works.
    QString btLinkLoss;
    // Bytes dropped from the receive buffer are said once on the status line.
    bool btOverflowSaid = false;

    friend class BtLinkTest;
};

#endif
