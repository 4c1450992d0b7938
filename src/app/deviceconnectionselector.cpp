/*
 * Builds the connection chooser from its designer form and turns each button's click into a
 * signal, so the window listening decides what follows for USB or Bluetooth.
 */
#include "app/deviceconnectionselector.h"

#include "ui_deviceconnectionselector.h"

DeviceConnectionSelector::DeviceConnectionSelector(QWidget* parent)
    : QWidget(parent), ui(new Ui::DeviceConnectionSelector)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("Connection Setup"));
}

DeviceConnectionSelector::~DeviceConnectionSelector()
{
    delete ui;
}

void DeviceConnectionSelector::on_bluetooth_btn_clicked()
{
    emit bluetoothClicked();
}

void DeviceConnectionSelector::on_usb_btn_clicked()
{
    emit usbClicked();
}
