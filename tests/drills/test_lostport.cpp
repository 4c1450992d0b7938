// Drill: the Bluetooth kit goes away while the page collects, through the real
// main window, the real serial port and the simulated kit on a pseudo-terminal.
// The loss is said on the status line, the collection stops instead of
// writing into a dead port for ever, the frame on show stays whole, and the
// files written before stay as they were, with no file for a frame that never
// came.
#include "app/mainwindow.h"
#include "app/qmserialsetup.h"
#include "btkit/zr7710bt_tab.h"
#include "dsp/samplefile.h"
#include "kitsim/btpty.h"
#include "usbkit/logcapture.h"

#include <qcustomplot.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The status line saying the link is lost, and nothing after it.
const QRegularExpression& lossLine()
{
    static const QRegularExpression line(
        QStringLiteral("^\\[\\d\\d:\\d\\d\\] ERROR: Bluetooth link lost: [^;]*\n$"));
    return line;
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

} // namespace

class LostPortDrill : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void lostDuringContinuousCollection();
    void lostDuringTimedCollection();
    void lostWhileADialogIsOpen_data();
    void lostWhileADialogIsOpen();

private:
    QWidget* page() const
    {
        return window->findChild<QTabWidget*>(QStringLiteral("activityTabs_tab"))->widget(0);
    }
    void edit(const char* field, const QString& text);
    void click(const char* button);
    int dataFrames() const;
    // Points of the curve on the "Raw Data" page: the samples on show.
    int samplesShown() const;
    QString statusText() const { return window->statusBar()->currentMessage(); }
    // The status line says the link is gone (and nothing else went wrong).
    void checkLossReported();

    std::unique_ptr<kitsim::BtPtyServer> kit;
    MainWindow* window = nullptr;
    std::unique_ptr<QSignalSpy> received;
    std::unique_ptr<QTemporaryDir> dir;
};

void LostPortDrill::init()
{
    kit = std::make_unique<kitsim::BtPtyServer>();
    if (!kit->start())
        QSKIP(qPrintable(QStringLiteral("no pseudo-terminal: ") + kit->error()));
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    QMserialSetup::setExtraPorts({kit->portName()});
    window = new MainWindow;
    QMetaObject::invokeMethod(window, "configureBT");
    QPushButton* connect = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* b = w->findChild<QPushButton*>(QStringLiteral("connect_btn")))
            connect = b;
    }
    QVERIFY(connect);
    connect->click();
    QCOMPARE(statusText(), QStringLiteral("Connected over BT"));
    QVERIFY(qobject_cast<zr7710bt_tab*>(page()));
    received = std::make_unique<QSignalSpy>(window, SIGNAL(msgReceived(QByteArray)));
    // The start-up queries are answered before the drill begins.
    QTest::qWait(1300);
    edit("numSamples_txt", QStringLiteral("256"));
}

void LostPortDrill::cleanup()
{
    received.reset();
    delete window;
    window = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QMserialSetup::setExtraPorts({});
    kit.reset();
    dir.reset();
}

void LostPortDrill::edit(const char* field, const QString& text)
{
    auto* line = page()->findChild<QLineEdit*>(QLatin1String(field));
    QVERIFY(line);
    line->setText(text);
    emit line->editingFinished();
}

void LostPortDrill::click(const char* button)
{
    auto* b = page()->findChild<QPushButton*>(QLatin1String(button));
    QVERIFY(b);
    b->click();
}

int LostPortDrill::dataFrames() const
{
    int n = 0;
    for (const QList<QVariant>& args : *received)
        n += args.at(0).toByteArray().startsWith("DATA:") ? 1 : 0;
    return n;
}

int LostPortDrill::samplesShown() const
{
    auto* plot = page()->findChild<QCustomPlot*>(QStringLiteral("rawPlot_wdgt"));
    return plot && plot->graphCount() > 0 ? plot->graph(0)->dataCount() : -1;
}

void LostPortDrill::checkLossReported()
{
    QTRY_VERIFY2_WITH_TIMEOUT(lossLine().match(statusText()).hasMatch(), qPrintable(statusText()),
                              5000);
    // It stays on show: nothing the page did by itself tried to send after it.
    QTest::qWait(300);
    QVERIFY2(lossLine().match(statusText()).hasMatch(), qPrintable(statusText()));
}

void LostPortDrill::lostDuringContinuousCollection()
{
    edit("saveLoc_txt", dir->path());
    click("collect_btn");
    QTRY_COMPARE(dataFrames(), 1);
    click("save_btn");
    const QString saved = dir->filePath(QStringLiteral("data.txt"));
    const QByteArray before = contents(saved);
    QCOMPARE(readSampleFile(saved).samples.size(), 256);

    LogCapture log;
    // Switching on sends nothing; the loop runs from the next frame.
    click("continuousCapture_btn");
    click("collect_btn");
    QTRY_VERIFY_WITH_TIMEOUT(dataFrames() >= 4, 10000);
    kit->stop();
    checkLossReported();

    // The loop ends: without replies nothing asks for the next frame.
    QTest::qWait(500);
    const int frames = dataFrames();
    QTest::qWait(1000);
    QCOMPARE(dataFrames(), frames);
    QCOMPARE(samplesShown(), 256);
    const QStringList lines = log.taken();
    QVERIFY2(lines.filter(QStringLiteral("port not open, not sent: ")).isEmpty(),
             qPrintable(lines.join('\n')));

    QCOMPARE(contents(saved), before);
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("data.txt")});
}

void LostPortDrill::lostDuringTimedCollection()
{
    edit("saveFolderCapture_txt", dir->path());
    edit("saveNameCapture_txt", QStringLiteral("series.txt"));
    edit("numSampleCapture_txt", QStringLiteral("256"));
    edit("numCaptures_txt", QStringLiteral("5"));
    edit("captureInterval_txt", QStringLiteral("0.6"));
    const QStringList written{QStringLiteral("series0.txt"), QStringLiteral("series1.txt")};

    click("startCapture_btn");
    QTRY_COMPARE_WITH_TIMEOUT(QDir(dir->path()).entryList(QDir::Files, QDir::Name), written, 5000);
    // The port fails between two requests of the series.
    kit->stop();
    QByteArray before[2];
    for (int i = 0; i < 2; ++i)
        before[i] = contents(dir->filePath(written[i]));
    checkLossReported();

    // The rest of the series finds the link gone; it writes nothing in place
    // of the frames that never came, and the files before stay whole.
    QTest::qWait(2500);
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files, QDir::Name), written);
    for (int i = 0; i < 2; ++i) {
        const SampleFileContents file = readSampleFile(dir->filePath(written[i]));
        QCOMPARE(file.samples.size(), 256);
        QVERIFY(file.unreadableLines.isEmpty());
        QCOMPARE(contents(dir->filePath(written[i])), before[i]);
    }
    QCOMPARE(samplesShown(), 256);
    // The page says the collection stopped, once; nothing waits for the
    // captures that could not be asked for, so no time-out follows.
    auto* dialog = page()->findChild<QDialog*>(QStringLiteral("parameterDialog"));
    QVERIFY(dialog->isVisible());
    const QString said = dialog->findChild<QLabel*>(QStringLiteral("label"))->text();
    QVERIFY2(said.startsWith(QLatin1String("Bluetooth link lost: timed collection stopped")),
             qPrintable(said));
    QVERIFY2(!said.contains(QLatin1String("No samples came back")), qPrintable(said));
    QVERIFY(!page()->findChild<QPushButton*>(QStringLiteral("startCapture_btn"))->isDown());
}

void LostPortDrill::lostWhileADialogIsOpen_data()
{
    QTest::addColumn<QString>("opener"); // what opens the dialog
    QTest::newRow("Save Location folder") << "browse_btn";
    QTest::newRow("Data Collection folder") << "browsCollection_btn";
    QTest::newRow("sample count message") << "numSampleCapture_txt";
}

void LostPortDrill::lostWhileADialogIsOpen()
{
    // Continuous collection runs; a dialog of the page is open when the port
    // fails. The program lives on, the page with it, the loss is said, and
    // the dialog's answer still reaches the page.
    QFETCH(QString, opener);
    QPointer<zr7710bt_tab> bt = qobject_cast<zr7710bt_tab*>(page());
    click("continuousCapture_btn");
    click("collect_btn");
    QTRY_VERIFY_WITH_TIMEOUT(dataFrames() >= 2, 10000);

    const QString chosen = dir->filePath(QStringLiteral("chosen"));
    QVERIFY(QDir().mkpath(chosen));
    bool lossSeenInDialog = false;
    const QRegularExpression& lost = lossLine();
    // A real folder dialog on the page, modal, as the user gets it.
    bt->fileDialogs.chooseFolder = [&](QWidget* parent, const QString& caption) {
        QFileDialog dialog(parent, caption);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        QTimer::singleShot(50, [&] { kit->stop(); });
        QTimer poll;
        connect(&poll, &QTimer::timeout, &dialog, [&] {
            if (lost.match(statusText()).hasMatch()) {
                lossSeenInDialog = true;
                QTimer::singleShot(300, &dialog,
                                   [&] { static_cast<QDialog&>(dialog).done(QDialog::Accepted); });
                poll.stop();
            }
        });
        poll.start(20);
        const int answer = dialog.exec();
        return answer == QDialog::Accepted ? chosen : QString();
    };

    if (opener == "numSampleCapture_txt") {
        edit("numSampleCapture_txt", QStringLiteral("0"));
        auto* dialog = bt->findChild<QDialog*>(QStringLiteral("parameterDialog"));
        QVERIFY(dialog->isVisible() && dialog->isModal());
        kit->stop();
        QTRY_VERIFY_WITH_TIMEOUT(lost.match(statusText()).hasMatch(), 5000);
        lossSeenInDialog = dialog->isVisible();
        // The message the user has not answered yet stays.
        QVERIFY(
            dialog->findChild<QLabel*>(QStringLiteral("label"))
                ->text()
                .contains(QLatin1String("Number of samples must be an integer greater than zero")));
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        QVERIFY(!dialog->isVisible());
    } else {
        click(qPrintable(opener));
        QVERIFY(bt);
        const char* field = opener == "browse_btn" ? "saveLoc_txt" : "saveFolderCapture_txt";
        QCOMPARE(bt->findChild<QLineEdit*>(QLatin1String(field))->text(), chosen);
    }
    QVERIFY(lossSeenInDialog);
    QVERIFY(bt);
    QCOMPARE(page(), static_cast<QWidget*>(bt.data()));
    QVERIFY(lost.match(statusText()).hasMatch());
    // The collection stopped with the link, and the page still answers.
    auto* continuous = bt->findChild<QPushButton*>(QStringLiteral("continuousCapture_btn"));
    QVERIFY(!continuous->isChecked());
    QCOMPARE(bt->awaitedReplyBytes(), 0);
    QTest::qWait(200);
    QCOMPARE(samplesShown(), 256);
}

QTEST_MAIN(LostPortDrill)
#include "test_lostport.moc"
