// The raw serial console of the Bluetooth link: the user types a command
// text, which goes out unchanged, and every framed reply is appended below.
#ifndef KC_APP_INTERACTIVESERIALIO_H
#define KC_APP_INTERACTIVESERIALIO_H

#include <QByteArray>
#include <QString>
#include <QWidget>

namespace Ui {
class InteractiveSerialIO;
}

class InteractiveSerialIO : public QWidget {
    Q_OBJECT
public:
    explicit InteractiveSerialIO(QWidget* parent = 0);
    ~InteractiveSerialIO() override;

signals:
    void sendMsg(QString msg);

public slots:
    void showReceivedText(QByteArray msg);

private slots:
    void on_send_btn_clicked();

private:
    Ui::InteractiveSerialIO* ui;
};

#endif
