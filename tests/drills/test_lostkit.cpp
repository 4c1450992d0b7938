// Drill: a USB kit that goes away while it is collecting, through the real
// main window. The page that loses its kit goes, the window searches again
// and says that no kit is there, the files written before stay as they were,
// and once the kit is back a search finds it again and it collects as before.
#include "drillkits.h"
#include "mainwindow.h"
#include "qvkusbtab.h"
#include "samplefile.h"
#include "sessionbackend.h"
#include "usbkit/logcapture.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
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
const QString lostLine = QStringLiteral("Connection Error: Code ") + QString::number(VI_ERROR_RSRC_NFOUND);

} // namespace

class LostKitDrill : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void lostDuringContinuousCapture();
    void lostDuringTimedSeries();

private:
    QTabWidget* tabs() const { return window->findChild<QTabWidget*>(QStringLiteral("activityTabs_tab")); }
    QStringList labels() const;
    QVKUSBTab* page() const { return qobject_cast<QVKUSBTab*>(tabs()->widget(0)); }
    template <typename T>
    static T* child(QWidget* w, const char* name)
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
    QTRY_VERIFY_WITH_TIMEOUT(tab.isNull(), 20000);
    const QStringList lines = log.taken();

    // The torn frame is said as such, the next frame finds no kit, and the
    // search after it finds none either.
    const int torn = lines.indexOf(QStringLiteral("Frame holds 124 samples, 256 asked for"));
    QVERIFY2(torn >= 0, qPrintable(lines.join('\n')));
    const int lost = lines.indexOf(lostLine, torn);
    QVERIFY2(lost > torn, qPrintable(lines.join('\n')));
    QVERIFY2(lineIndex(lines, QStringLiteral("No Devices Found"), lost) > lost, qPrintable(lines.join('\n')));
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
    QVERIFY2(lineIndex(lines, QStringLiteral("No Devices Found"), lost) > lost, qPrintable(lines.join('\n')));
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

QTEST_MAIN(LostKitDrill)
#include "test_lostkit.moc"
