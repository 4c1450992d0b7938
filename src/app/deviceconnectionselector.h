#ifndef KC_APP_DEVICECONNECTIONSELECTOR_H
#define KC_APP_DEVICECONNECTIONSELECTOR_H

#include <QWidget>

namespace Ui {
class DeviceConnectionSelector;
}

// The first window: asks whether the kit is reached over USB or Bluetooth.
class DeviceConnectionSelector : public QWidget {
    Q_OBJECT
public:
    explicit DeviceConnectionSelector(QWidget* parent = 0);
    ~DeviceConnectionSelector() override;

signals:
    void bluetoothClicked();
    void usbClicked();

private slots:
    void on_bluetooth_btn_clicked();
    void on_usb_btn_clicked();

private:
    Ui::DeviceConnectionSelector* ui;
};

#endif
