// The COM-port chooser of the Bluetooth link: lists the serial ports present
// when it opens, lets the user pick one (or type one that is not listed, such
// as a device path) and hands a port object, set up for the kit, to whoever
// opens it.
#ifndef KC_APP_QMSERIALSETUP_H
#define KC_APP_QMSERIALSETUP_H

#include <QStringList>
#include <QWidget>

class QSerialPort;

namespace Ui {
class QMserialSetup;
}

class QMserialSetup : public QWidget {
    Q_OBJECT
public:
    explicit QMserialSetup(QWidget* parent = 0);
    ~QMserialSetup() override;

    // Creates a port object, without parent, for the name shown in the port
    // list and keeps it in `port`; false when there is none.
    bool createPort();

    // Ports the system's port list does not show (a simulated kit on a
    // pseudo-terminal); they are listed first in every chooser opened later.
    static void setExtraPorts(const QStringList& names);
    static QStringList extraPorts();

    // The port made by the last Connect; the receiver of portReady owns it.
    QSerialPort* port;

signals:
    void portReady(QSerialPort* p);

private slots:
    void on_connect_btn_clicked();

private:
    Ui::QMserialSetup* ui;
};

#endif
