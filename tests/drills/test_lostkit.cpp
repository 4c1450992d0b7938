// Drill: a USB kit that goes away while it is collecting, or while a dialog
// of its page is open, through the real main window. The page that loses its
// kit goes (once its dialogs are closed), the window searches again and says
// that no kit is there, the files written before stay as they were, and once
// the kit is back a search finds it again and it collects as before.
#include "app/mainwindow.h"
#include "drillkits.h"
#include "dsp/samplefile.h"
#include "usbkit/logcapture.h"
#include "usbkit/qvkusbtab.h"
#include "visa/sessionbackend.h"
#include "widgets/parameterdialog.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Index of the first line that starts with prefix at or after from; -1 if none.
int lineIndex(const QStringList& lines, const QString& prefix, int from = 0)
{
    for (int i = qMax(from, 0); i < lines.size(); ++i) {
        if (lines[i].startsWith(prefix))
            return i;
    }
    return -1;
}

// What viOpen answers for a kit that is not there, as the page reports it.
const QString lostLine =
    QStringLiteral("Connection Error: Code ") + QString::number(VI_ERROR_RSRC_NFOUND);

} // namespace

class LostKitDrill : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void lostDuringContinuousCapture();
    void lostDuringTimedSeries();
    void lostWhileADialogIsOpen_data();
    void lostWhileADialogIsOpen();

private:
    QTabWidget* tabs() const
    {
        return window->findChild<QTabWidget*>(QStringLiteral("activityTabs_tab"));
    }
    QStringList labels() const;
    QVKUSBTab* page() const { return qobject_cast<QVKUSBTab*>(tabs()->widget(0)); }
    template <typename T> static T* child(QWidget* w, const char* name)
    {
        return w->findChild<T*>(QLatin1String(name));
    }
    // The window after the loss: only the page that says there is no kit.
    void checkNoKitShown();
    // The kit is plugged in again and the user searches: one page, collecting.
    void plugInAndFindAgain();

    std::shared_ptr<drill::UnpluggableKits> kits;
    MainWindow* window = nullptr;
    QTemporaryDir* dir = nullptr;
};

void LostKitDrill::init()
{
    kits = std::make_shared<drill::UnpluggableKits>();
    visa::setBackend(std::make_unique<visa::SessionBackend>(kits));
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    window = new MainWindow;
    QMetaObject::invokeMethod(window, "configureUSB");
    QCOMPARE(labels(), QStringList{QStringLiteral("SN:QVK00123")});
}

void LostKitDrill::cleanup()
{
    delete window;
    window = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    visa::setBackend(nullptr);
    kits.reset();
    delete dir;
    dir = nullptr;
}

QStringList LostKitDrill::labels() const
{
    QStringList l;
    for (int i = 0; i < tabs()->count(); ++i)
        l << tabs()->tabText(i);
    return l;
}

void LostKitDrill::checkNoKitShown()
{
    QCOMPARE(labels(), QStringList{QStringLiteral("N/A")});
    auto* label = qobject_cast<QLabel*>(tabs()->currentWidget());
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("No devices were found"));
}

void LostKitDrill::plugInAndFindAgain()
{
    kits->present = true;
    kits->unplugAfterFrames = -1;
    kits->unplugInFrame = -1;
    child<QPushButton>(window, "connected_devices_refresh_btn")->click();
    QCOMPARE(labels(), QStringList{QStringLiteral("SN:QVK00123")});
    QVKUSBTab* again = page();
    QVERIFY(again);
    QCOMPARE(again->resourceName, kits->resourceName());
    child<QLineEdit>(again, "numSamples_txt")->setText(QStringLiteral("256"));
    child<QPushButton>(again, "collect_btn")->click();
    QCOMPARE(again->samples.size(), 256);
    QVERIFY(!again->busy);
}

void LostKitDrill::lostDuringContinuousCapture()
{
    QPointer<QVKUSBTab> tab = page();
    QVERIFY(tab);
    child<QLineEdit>(tab, "numSamples_txt")->setText(QStringLiteral("256"));
    child<QPushButton>(tab, "collect_btn")->click();
    QCOMPARE(tab->samples.size(), 256);

    // A frame saved before the kit goes.
    tab->saveLocation = dir->path();
    child<QPushButton>(tab, "save_btn")->click();
    const QString saved = dir->filePath(QStringLiteral("data.txt"));
    const QByteArray before = contents(saved);
    QCOMPARE(readSampleFile(saved).samples.size(), 256);

    // The cable is pulled in the third frame of the loop, after four of its
    // nine replies.
    kits->unplugInFrame = kits->framesArmed + 3;
    kits->unplugAfterReplies = 4;
    LogCapture log;
    child<QPushButton>(tab, "continuousCapture_btn")->click();
    // The torn frame ends the loop, and says so.
    QTRY_VERIFY_WITH_TIMEOUT(tab && tab->messageDialog->isVisible(), 20000);
    const int armed = kits->framesArmed;
    auto* label = tab->messageDialog->findChild<QLabel*>(QStringLiteral("label"));
    QCOMPARE(label->text(),
             QStringLiteral("Frame incomplete: 124 of 256 samples, then no reply (Code %1). "
                            "Continuous capture stopped.")
                 .arg(VI_ERROR_CONN_LOST));
    QVERIFY(!child<QPushButton>(tab, "continuousCapture_btn")->isChecked());

    // Polling finds no kit; the page and its message stay until the message
    // is closed, and only then does the window search again.
    QStringList lines;
    QTRY_VERIFY_WITH_TIMEOUT((lines << log.taken()).contains(lostLine), 5000);
    QTest::qWait(200);
    QVERIFY(tab);
    QVERIFY(tab->messageDialog->isVisible());
    QCOMPARE(labels(), QStringList{QStringLiteral("SN:QVK00123")});
    QCOMPARE(kits->framesArmed, armed);
    tab->messageDialog->accept();
    QTRY_VERIFY_WITH_TIMEOUT(tab.isNull(), 5000);
    lines << log.taken();

    // The torn frame is said as such, the page finds no kit, and the search
    // after it finds none either.
    const int torn = lines.indexOf(QStringLiteral("Frame holds 124 samples, 256 asked for"));
    QVERIFY2(torn >= 0, qPrintable(lines.join('\n')));
    const int lost = lines.indexOf(lostLine, torn);
    QVERIFY2(lost > torn, qPrintable(lines.join('\n')));
    QVERIFY2(lineIndex(lines, QStringLiteral("No Devices Found"), lost) > lost,
             qPrintable(lines.join('\n')));
    QCOMPARE(lines.count(lostLine), 1);
    checkNoKitShown();

    QCOMPARE(contents(saved), before);
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("data.txt")});
    plugInAndFindAgain();
    QCOMPARE(contents(saved), before);
}

void LostKitDrill::lostDuringTimedSeries()
{
    QPointer<QVKUSBTab> tab = page();
    QVERIFY(tab);
    tab->captureFolder = dir->path();
    tab->captureFileName = QStringLiteral("series.txt");
    tab->numCaptures = 5;
    tab->captureSamples = 64;
    tab->captureInterval = 0.05;
    tab->saveCaptures = true;

    // Two frames arrive; the kit is gone when the third step opens it.
    kits->unplugAfterFrames = kits->framesArmed + 2;
    LogCapture log;
    child<QPushButton>(tab, "startCapture_btn")->click();
    QTRY_VERIFY_WITH_TIMEOUT(tab.isNull(), 20000);
    const QStringList lines = log.taken();
    const int lost = lines.indexOf(lostLine);
    QVERIFY2(lost >= 0, qPrintable(lines.join('\n')));
    QVERIFY2(lineIndex(lines, QStringLiteral("No Devices Found"), lost) > lost,
             qPrintable(lines.join('\n')));
    checkNoKitShown();

    // The two frames taken are there in full; the series went no further.
    const QStringList written{QStringLiteral("series0.txt"), QStringLiteral("series1.txt")};
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files, QDir::Name), written);
    QByteArray before[2];
    for (int i = 0; i < 2; ++i) {
        const SampleFileContents file = readSampleFile(dir->filePath(written[i]));
        QCOMPARE(file.samples.size(), 64);
        QVERIFY(file.unreadableLines.isEmpty());
        before[i] = contents(dir->filePath(written[i]));
    }
    QTest::qWait(200);
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files, QDir::Name), written);

    // Back again: a new series on the new page leaves the old files alone.
    plugInAndFindAgain();
    QVKUSBTab* again = page();
    again->captureFolder = dir->path();
    again->captureFileName = QStringLiteral("again.txt");
    again->numCaptures = 2;
    again->captureSamples = 64;
    again->captureInterval = 0.01;
    child<QPushButton>(again, "startCapture_btn")->click();
    QTRY_COMPARE(QDir(dir->path()).entryList(QDir::Files, QDir::Name),
                 (QStringList{QStringLiteral("again0.txt"), QStringLiteral("again1.txt"),
                              QStringLiteral("series0.txt"), QStringLiteral("series1.txt")}));
    for (int i = 0; i < 2; ++i)
        QCOMPARE(contents(dir->filePath(written[i])), before[i]);
}

void LostKitDrill::lostWhileADialogIsOpen_data()
{
    QTest::addColumn<QString>("control");  // what opens the dialog
    QTest::addColumn<QString>("activity"); // what runs on and meets the lost kit
    QTest::newRow("Load Data, polling") << "load_btn"
                                        << "polling";
    QTest::newRow("Load Data, continuous capture") << "load_btn"
                                                   << "continuous";
    QTest::newRow("Save Data folder, polling") << "browse_btn"
                                               << "polling";
    QTest::newRow("Data Collection folder, timed series") << "browsCollection_btn"
                                                          << "series";
    QTest::newRow("frequency message box, timed series") << "setFreqs_btn"
                                                         << "series";
    QTest::newRow("ramp time message box, continuous capture") << "setRamp_btn"
                                                               << "continuous";
    QTest::newRow("sample count message, polling") << "numSampleCapture_txt"
                                                   << "polling";
}

void LostKitDrill::lostWhileADialogIsOpen()
{
    // The real dialogs, run by the page as a user meets them. Once one is
    // open the cable is pulled; what runs on inside its event loop (polling,
    // continuous capture, a timed series) meets the lost kit. The page and
    // its dialog must stay until the dialog is answered; the answer is then
    // dropped, and the window searches again.
    QFETCH(QString, control);
    QFETCH(QString, activity);
    QPointer<QVKUSBTab> tab = page();
    QVERIFY(tab);
    child<QLineEdit>(tab, "numSamples_txt")->setText(QStringLiteral("64"));
    child<QPushButton>(tab, "collect_btn")->click();
    QCOMPARE(tab->samples.size(), 64);
    const QString answerFile = dir->filePath(QStringLiteral("answer.txt"));
    QVERIFY(writeSampleFile(answerFile, QVector<double>(16, 0.5)));
    const QString answerFolder = QDir(dir->path()).absolutePath();

    if (activity == QLatin1String("continuous")) {
        child<QPushButton>(tab, "continuousCapture_btn")->click();
    } else if (activity == QLatin1String("series")) {
        tab->numCaptures = 1000;
        tab->captureSamples = 64;
        tab->captureInterval = 0.05;
        tab->saveCaptures = false;
        child<QPushButton>(tab, "startCapture_btn")->click();
    }
    QVERIFY(activity != QLatin1String("polling") || tab->refreshTimer->isActive());

    QSignalSpy lost(tab.data(), SIGNAL(connectionLost()));
    QPointer<parameterDialog> message = tab->messageDialog;
    // The open dialog, or null.
    auto openDialog = [&]() -> QWidget* {
        if (control == QLatin1String("numSampleCapture_txt"))
            return message && message->isVisible() ? message.data() : nullptr;
        return QApplication::activeModalWidget();
    };
    enum Phase { Opening, Pulled, Answered };
    Phase phase = Opening;
    bool heldOpen = false;
    QString dialogClass;
    QElapsedTimer sinceLoss;
    QTimer driver;
    connect(&driver, &QTimer::timeout, this, [&] {
        QWidget* open = openDialog();
        if (phase == Opening) {
            if (open) {
                dialogClass = QString::fromLatin1(open->metaObject()->className());
                kits->present = false;
                phase = Pulled;
            }
            return;
        }
        if (phase != Pulled || lost.isEmpty())
            return;
        if (!sinceLoss.isValid())
            sinceLoss.start();
        // Time for a deletion the loss may have set off.
        if (sinceLoss.elapsed() < 300)
            return;
        heldOpen = open && tab && labels() == QStringList{QStringLiteral("SN:QVK00123")};
        phase = Answered;
        if (auto* files = qobject_cast<QFileDialog*>(open)) {
            // The answer as typed into the dialog's name field.
            if (control == QLatin1String("load_btn")) {
                files->setDirectory(answerFolder);
                if (auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    name->setText(QFileInfo(answerFile).fileName());
            } else {
                files->setDirectory(answerFolder);
            }
            // As the Open or Choose button would, without its own checks.
            static_cast<QDialog*>(files)->done(QDialog::Accepted);
        } else if (auto* box = qobject_cast<QMessageBox*>(open)) {
            box->done(QMessageBox::Ok);
        } else if (auto* dialog = qobject_cast<QDialog*>(open)) {
            dialog->accept();
        }
    });
    driver.start(20);

    LogCapture log;
    if (control == QLatin1String("setFreqs_btn"))
        child<QLineEdit>(tab, "startFreq_txt")->setText(QStringLiteral("abc"));
    if (control == QLatin1String("setRamp_btn"))
        child<QLineEdit>(tab, "ramptime_txt")->setText(QStringLiteral("1.5"));
    if (control == QLatin1String("numSampleCapture_txt")) {
        auto* field = child<QLineEdit>(tab, "numSampleCapture_txt");
        field->setText(QStringLiteral("0"));
        emit field->editingFinished();
    } else {
        child<QPushButton>(tab, qPrintable(control))->click();
    }
    QTRY_COMPARE_WITH_TIMEOUT(int(phase), int(Answered), 10000);
    driver.stop();
    QVERIFY2(heldOpen, qPrintable(dialogClass));
    const QString expectedClass = control.endsWith(QLatin1String("_txt"))
        ? QStringLiteral("parameterDialog")
        : control.startsWith(QLatin1String("set")) ? QStringLiteral("QMessageBox")
                                                   : QStringLiteral("QFileDialog");
    QCOMPARE(dialogClass, expectedClass);

    // Answered, the page goes and the search finds no kit.
    QTRY_VERIFY_WITH_TIMEOUT(tab.isNull(), 5000);
    checkNoKitShown();
    QCOMPARE(lost.count(), 1);
    const QStringList lines = log.taken();
    QCOMPARE(lines.count(lostLine), 1);
    // The answer came for a page whose kit was gone: it was not taken.
    QVERIFY2(lineIndex(lines, answerFile + QStringLiteral(": ")) < 0, qPrintable(lines.join('\n')));
    QVERIFY2(!lines.contains(answerFolder), qPrintable(lines.join('\n')));
    plugInAndFindAgain();
}

QTEST_MAIN(LostKitDrill)
#include "test_lostkit.moc"
