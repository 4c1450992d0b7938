// The kit pages' file dialogs: the real ones are children of the page that
// asks, and an answer for a page that went meanwhile is dropped.
#include "widgets/filedialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

class FileDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void realDialogAnswersItsPage_data();
    void realDialogAnswersItsPage();
    void replacedDialogIsCalledWithThePage();
};

// Six rows, folder or files crossed with accepted, cancelled and page gone, named like "files page
// gone".
void FileDialogsTest::realDialogAnswersItsPage_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("action");
    for (bool folder : {true, false}) {
        const char* kind = folder ? "folder" : "files";
        QTest::addRow("%s accepted", kind) << folder << QStringLiteral("accept");
        QTest::addRow("%s cancelled", kind) << folder << QStringLiteral("cancel");
        QTest::addRow("%s page gone", kind) << folder << QStringLiteral("page gone");
    }
}

// askOnBehalf blocks while the dialog runs, so a 20 ms timer looks for the dialog among the page's
// children until it is visible, checks that it is the page's modal child, and then answers as the
// row says.
void FileDialogsTest::realDialogAnswersItsPage()
{
    QFETCH(bool, folder);
    QFETCH(QString, action);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("data3.txt"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

    // QPointer goes null when the page is deleted, so the timer and the final delete both see a
    // page that is already gone.
    QPointer<QWidget> page = new QWidget;
    page->show();
    const widgets::FileDialogs dialogs = widgets::realFileDialogs();
    bool seenAsChild = false;
    QPointer<QFileDialog> seen;
    QTimer driver;
    connect(&driver, &QTimer::timeout, this, [&] {
        // Ticks pass until a visible dialog exists; page is null after the page-gone row has
        // deleted it.
        QFileDialog* dialog = page ? page->findChild<QFileDialog*>() : nullptr;
        if (!dialog || !dialog->isVisible())
            return;
        // Stopped first so a later tick cannot act on the same dialog again.
        driver.stop();
        seenAsChild = dialog->parentWidget() == page && dialog->isModal();
        seen = dialog;
        if (action == QLatin1String("page gone")) {
            // Deleting the page takes its child dialog with it while the question is still open.
            delete page.data();
            return;
        }
        if (action == QLatin1String("cancel")) {
            dialog->reject();
            return;
        }
        // The answer must come from the temporary folder; for a folder question that folder is the
        // answer.
        dialog->setDirectory(dir.path());
        // The name as typed into the dialog's name field.
        if (!folder) {
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (name)
                name->setText(QFileInfo(file).fileName());
        }
        // As the Open or Choose button would, without its own checks.
        static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
    });
    driver.start(20);

    bool answered = false;
    QString answer = QStringLiteral("unchanged");
    if (folder) {
        answered = widgets::askOnBehalf(page.data(), dialogs.chooseFolder,
                                        QStringLiteral("Save in..."), &answer);
    } else {
        // Seeded with "unchanged" so an answer that was left untouched stays visible.
        QStringList files{QStringLiteral("unchanged")};
        answered = widgets::askOnBehalf(page.data(), dialogs.chooseLoadFiles,
                                        QStringLiteral("Load Data..."), &files);
        // Joined with '|' so the list compares as one string; a cancelled question gives an empty
        // list and so an empty string.
        answer = files.join(QLatin1Char('|'));
    }
    QVERIFY(seenAsChild);
    // The dialog never outlives the question.
    QVERIFY(seen.isNull());

    if (action == QLatin1String("page gone")) {
        QVERIFY(!answered);
        QCOMPARE(answer, QStringLiteral("unchanged"));
        return;
    }
    QVERIFY(answered);
    // Canonical paths on both sides let a temporary folder reached through a symbolic link still
    // compare equal; a cancel expects the empty string.
    const QString expected = action == QLatin1String("cancel")
        ? QString()
        : QFileInfo(folder ? dir.path() : file).canonicalFilePath();
    QCOMPARE(answer.isEmpty() ? answer : QFileInfo(answer).canonicalFilePath(), expected);
    // In the accept and cancel rows the page is still alive and is deleted here.
    delete page.data();
}

void FileDialogsTest::replacedDialogIsCalledWithThePage()
{
    QWidget page;
    widgets::FileDialogs dialogs;
    QList<QWidget*> parents;
    QStringList captions;
    // The replacement records its parent and caption, then clears the member it was passed from
    // while it is still running.
    dialogs.chooseFolder = [&](QWidget* parent, const QString& caption) {
        parents << parent;
        captions << caption;
        // The page's member may be replaced while the dialog runs; the copy
        // being called must stay valid.
        dialogs.chooseFolder = nullptr;
        return QStringLiteral("/chosen");
    };
    QString folder;
    QVERIFY(
        widgets::askOnBehalf(&page, dialogs.chooseFolder, QStringLiteral("Save in..."), &folder));
    // Its answer comes through unchanged, and it was called once, with the page as parent.
    QCOMPARE(folder, QStringLiteral("/chosen"));
    QCOMPARE(parents, QList<QWidget*>{&page});
    QCOMPARE(captions, QStringList{QStringLiteral("Save in...")});
}

QTEST_MAIN(FileDialogsTest)
#include "test_filedialogs.moc"
