#ifndef KC_WIDGETS_FILEDIALOGS_H
#define KC_WIDGETS_FILEDIALOGS_H

// The file dialogs a kit page asks, replaceable so that a page can be driven
// without a user.

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace widgets {

struct FileDialogs {
    // The chosen files, empty when cancelled.
    std::function<QStringList(QWidget* parent, const QString& caption)> chooseLoadFiles;
    // The chosen folder, empty when cancelled.
    std::function<QString(QWidget* parent, const QString& caption)> chooseFolder;
};

// The real dialogs. Each is made on the heap as a child of `parent`, not on
// the caller's stack: should the page go while its dialog is open, the dialog
// goes with it, exec() returns, and the answer is empty.
FileDialogs realFileDialogs();

// Asks `choose` on behalf of `page`. A copy of the chooser is called, since
// the page's member goes with the page should the page go meanwhile. Returns
// false when the page went while the dialog was open: the answer has nowhere
// to go and is dropped.
template <typename Answer>
bool askOnBehalf(QWidget* page, const std::function<Answer(QWidget*, const QString&)>& choose,
                 const QString& caption, Answer* answer)
{
    const QPointer<QWidget> alive(page);
    const auto copy = choose;
    Answer chosen = copy(page, caption);
    if (!alive)
        return false;
    *answer = std::move(chosen);
    return true;
}

} // namespace widgets

#endif
