/*
 * Wraps the designer form of the message dialog. The constructor builds the form and sets its
 * title, and setText fills the label.
 */
#include "widgets/parameterdialog.h"
#include "ui_parameterdialog.h"

parameterDialog::parameterDialog(QWidget* parent) : QDialog(parent), ui(new Ui::parameterDialog)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("!!"));
}

parameterDialog::~parameterDialog()
{
    delete ui;
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): a fixed signature
void parameterDialog::setText(QString text)
{
    ui->label->setText(text);
}
