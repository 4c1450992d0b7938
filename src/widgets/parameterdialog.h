// The small modal message window through which the kit pages report a
// rejected value. The pages create one each, show it without waiting and
// reuse it for every later message.
#ifndef KC_WIDGETS_PARAMETERDIALOG_H
#define KC_WIDGETS_PARAMETERDIALOG_H

#include <QDialog>
#include <QString>

namespace Ui {
class parameterDialog;
}

class parameterDialog : public QDialog {
    Q_OBJECT
public:
    explicit parameterDialog(QWidget* parent = 0);
    ~parameterDialog() override;

    void setText(QString text);

private:
    Ui::parameterDialog* ui;
};

#endif
