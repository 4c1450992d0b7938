#include "widgets/filedialogs.h"

#include <QFileDialog>

namespace widgets {

namespace {

// Runs a dialog made on the heap under parent; the chosen paths, none when
// cancelled or when the dialog went with its parent.
QStringList runDialog(QWidget* parent, const QString& caption, QFileDialog::FileMode mode)
{
    QPointer<QFileDialog> dialog = new QFileDialog(parent, caption);
    dialog->setFileMode(mode);
    if (mode == QFileDialog::Directory)
        dialog->setOption(QFileDialog::ShowDirsOnly);
    const int answer = dialog->exec();
    QStringList chosen;
    if (dialog && answer == QDialog::Accepted)
        chosen = dialog->selectedFiles();
    delete dialog.data();
    return chosen;
}

} // namespace

FileDialogs realFileDialogs()
{
    FileDialogs dialogs;
    dialogs.chooseLoadFiles = [](QWidget* parent, const QString& caption) {
        return runDialog(parent, caption, QFileDialog::ExistingFiles);
    };
    dialogs.chooseFolder = [](QWidget* parent, const QString& caption) {
        return runDialog(parent, caption, QFileDialog::Directory).value(0);
    };
    return dialogs;
}

} // namespace widgets
