#include "app/interactiveserialio.h"
#include "ui_interactiveserialio.h"

#include <QTextCursor>

InteractiveSerialIO::InteractiveSerialIO(QWidget* parent)
    : QWidget(parent), ui(new Ui::InteractiveSerialIO)
{
    ui->setupUi(this);
}

InteractiveSerialIO::~InteractiveSerialIO()
{
    delete ui;
}

void InteractiveSerialIO::on_send_btn_clicked()
{
    // Sent exactly as typed and left in the line, so it can be sent again.
    emit sendMsg(ui->send_txt->text());
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): a fixed signature
void InteractiveSerialIO::showReceivedText(QByteArray msg)
{
    // Shown as text up to the first zero byte; binary sample data is not
    // meant to be read here.
    const QString text = QString::fromUtf8(msg.constData());

    // Always append at the end of the document. Inserting at the widget's own
    // cursor would put replies out of order after a click into the text, and
    // would overwrite whatever the user had selected.
    QTextCursor end(ui->receive_txt->document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);

    QTextCursor cursor = ui->receive_txt->textCursor();
    cursor.movePosition(QTextCursor::End);
    ui->receive_txt->setTextCursor(cursor);
}
