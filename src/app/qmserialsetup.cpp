/*
 * Keeps one list of extra port names, shared by every chooser, that setExtraPorts must fill before
 * a chooser is built. The constructor lists those names first, then adds each system port not
 * already listed. Connect makes a port for the shown name, sets it to 9600 baud, 8 data bits, no
 * parity, one stop bit and hardware flow control, and emits portReady with it.
 */
#include "app/qmserialsetup.h"
#include "ui_qmserialsetup.h"

#include <QDebug>
#include <QSerialPort>
#include <QSerialPortInfo>

namespace {
QStringList& extraPortList()
{
    // A function-local static is built on first use and then shared by all choosers.
    static QStringList names;
    return names;
}
} // namespace

void QMserialSetup::setExtraPorts(const QStringList& names)
{
    extraPortList() = names;
}

QStringList QMserialSetup::extraPorts()
{
    return extraPortList();
}

QMserialSetup::QMserialSetup(QWidget* parent)
    : QWidget(parent), port(nullptr), ui(new Ui::QMserialSetup)
{
    QStringList names = extraPortList();
    const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : infos) {
        qDebug() << info.description();
        // A system port that is also an extra name keeps its earlier place and is listed once.
        if (!names.contains(info.portName()))
            names << info.portName();
    }
    qDebug() << names;
    ui->setupUi(this);
    ui->availPorts_cmb->addItems(names);
}

QMserialSetup::~QMserialSetup()
{
    delete ui;
}

bool QMserialSetup::createPort()
{
    // A typed name may carry stray blanks from a paste; no port name has any.
    port = new QSerialPort(ui->availPorts_cmb->currentText().trimmed());
    return port != nullptr;
}

void QMserialSetup::on_connect_btn_clicked()
{
    if (!createPort()) {
        qDebug() << "create port failed";
        return;
    }
    port->setBaudRate(QSerialPort::Baud9600, QSerialPort::AllDirections);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::HardwareControl);
    emit portReady(port);
}
