// The USB kit page against a scripted kit: what goes over the wire for each
// control, the settings refresh and its failures, the one-exchange-at-a-time
// rule, and a kit that goes away.
#include "usbtabfixture.h"
#include "widgets/parameterdialog.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>

using namespace usbtabtest;

namespace {
// VISA statuses as the kit tests see them: 0xBFFF0015 and 0xBFFF0011 as signed 32-bit.
const QString timeoutCode = QStringLiteral("-1073807339");
const QString notFoundCode = QStringLiteral("-1073807343");
} // namespace

// QtTest runs each private slot below as a test, in declaration order. A slot ending in _data
// supplies the rows for the test of the same name. Each test builds its own Kit, so no page or
// backend state carries from one test to the next.
class UsbTabTest : public QObject {
    Q_OBJECT
private slots:
    void newPageIsQuiet();
    void samplePeriodFollowsFirmware_data();
    void samplePeriodFollowsFirmware();

    void refreshReadsEverySetting();
    void refreshFailures_data();
    void refreshFailures();
    void pollingFollowsThePageOnShow();
    void editingPausesTheRefresh_data();
    void editingPausesTheRefresh();

    void setFrequencies();
    void setRampTimeByReturn();
    void unreadableFieldsSendNothing_data();
    void unreadableFieldsSendNothing();
    void sweepTypeClick_data();
    void sweepTypeClick();
    void sweepStartStop();
    void rfPowerFollowsTheKit();

    void busyHoldsEveryRequest();
    void requestsDuringARefreshRunAfterIt();
    void captureGoesBeforeCollect();
    void requestsSurviveAFailedRefresh_data();
    void requestsSurviveAFailedRefresh();

    void roundTripWithTheSimulatedKit();

    void kitGoesAway_data();
    void kitGoesAway();
    void lostKitClosesThePage();

    void sampleCountField_data();
    void sampleCountField();
    void otherCaptureFields();
    void closeTabDeletesThePage();
};

void UsbTabTest::newPageIsQuiet()
{
    // A fresh Kit has made no backend calls, so everything checked here is the page's state
    // straight after construction.
    Kit kit;
    QVERIFY(!kit.tab->refreshTimer->isActive());
    // Polling runs on a single-shot one-second timer, so each pass has to arm it again; the
    // refresh tests below find it active once a pass completes.
    QCOMPARE(kit.tab->refreshTimer->interval(), 1000);
    QVERIFY(kit.tab->refreshTimer->isSingleShot());
    QVERIFY(kit.calls().isEmpty());
    QVERIFY(!kit.tab->busy);
    QVERIFY(!kit.tab->capturePending);
    QVERIFY(!kit.tab->collectPending);
    QVERIFY(kit.tab->commandQueue.isEmpty());
    // The history holds one zeroed frame per capture, sized by the defaults checked next: 10
    // frames of 1024 samples, matching numCaptures and captureSamples.
    QCOMPARE(kit.tab->captureHistory.size(), 10);
    for (const QVector<double>& frame : kit.tab->captureHistory)
        QCOMPARE(frame, QVector<double>(1024, 0.0));
    QCOMPARE(kit.tab->numCaptures, 10);
    QCOMPARE(kit.tab->captureSamples, 1024);
    QCOMPARE(kit.tab->captureInterval, 2.0);
    QVERIFY(kit.tab->saveCaptures);
    // Both save locations default to the process's current directory, in the members and in the
    // fields that show them.
    QCOMPARE(kit.tab->saveLocation, QDir::currentPath());
    QCOMPARE(kit.tab->captureFolder, QDir::currentPath());
    QCOMPARE(kit.child<QLineEdit>("saveLoc_txt")->text(), QDir::currentPath());
    QCOMPARE(kit.child<QLineEdit>("saveFolderCapture_txt")->text(), QDir::currentPath());
    QCOMPARE(kit.tab->saveFileName, QString("data.txt"));
    QCOMPARE(kit.child<QLineEdit>("save_fileName_txt")->text(), QString("data.txt"));
    QVERIFY(kit.tab->processor);
    QVERIFY(kit.tab->messageDialog);
    // The message dialog is a child of the page, so Qt's parent ownership deletes it along with
    // the page.
    QCOMPARE(kit.tab->messageDialog->parent(), static_cast<QObject*>(kit.tab.data()));
    QVERIFY(!kit.tab->messageDialog->isVisible());

    // Until started, even a shown page stays silent.
    kit.tab->show();
    // Showing the page alone does not arm the timer; only restartRefreshTimer or a tabsChanged on
    // a visible page does, as later tests show.
    QVERIFY(!kit.tab->refreshTimer->isActive());
}

void UsbTabTest::samplePeriodFollowsFirmware_data()
{
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<double>("period");
    QTest::addColumn<double>("rate");
    // A 1.1.0 firmware string takes the shorter period, even with a prefix and a suffix; other
    // strings, including an empty one, take 5e-5. Each row's rate is the reciprocal of its period:
    // 1/5e-5 = 20000, and 1/4.505e-5 ≈ 22197.558.
    QTest::newRow("1.1.0") << "1.1.0" << 4.505e-5 << 22197.558;
    QTest::newRow("v1.1.0b") << "v1.1.0b" << 4.505e-5 << 22197.558;
    QTest::newRow("1.10") << "1.10" << 5e-5 << 20000.0;
    QTest::newRow("empty") << "" << 5e-5 << 20000.0;
}

void UsbTabTest::samplePeriodFollowsFirmware()
{
    QFETCH(QString, firmware);
    QFETCH(double, period);
    QFETCH(double, rate);
    Kit kit(firmware);
    QCOMPARE(kit.tab->samplePeriod, period);
    // The rate is compared within 1e-3 rather than exactly, because the reciprocal of 4.505e-5 is
    // not exact in a double.
    QVERIFY(qAbs(kit.tab->sampleRate - rate) < 1e-3);
}

void UsbTabTest::refreshReadsEverySetting()
{
    Kit kit;
    KitState s;
    // These replies carry stray spaces and newlines, and the stop value has more digits than the
    // field shows; the page trims them and shows 24.2500001 as 24.25. A type reply of "3.0" still
    // selects continuous wave, while "1.5" is refused in refreshFailures.
    s.rf = " 1 \n";
    s.stop = "24.2500001\n";
    s.start = "24.125\n";
    s.ramp = "1.5\n";
    s.type = "3.0\n";
    kit.answer(s);
    // The spy is attached before the refresh, so it counts the single rf_on emission of this pass.
    QSignalSpy rf(kit.tab.data(), SIGNAL(rf_on(bool)));

    kit.refresh();

    // refreshCalls() is the full record of one successful pass, from the session's open to its
    // close.
    QCOMPARE(kit.calls(), refreshCalls());
    QCOMPARE(rf.count(), 1);
    QCOMPARE(rf.at(0).at(0).toBool(), true);
    QCOMPARE(kit.child<QLineEdit>("stopFreq_txt")->text(), QString("24.25"));
    QCOMPARE(kit.child<QLineEdit>("startFreq_txt")->text(), QString("24.125"));
    QCOMPARE(kit.child<QLineEdit>("ramptime_txt")->text(), QString("1.5"));
    QVERIFY(kit.child<QRadioButton>("continuousWave_rdbtn")->isChecked());
    QVERIFY(!kit.child<QRadioButton>("twoWayCont_rdbtn")->isChecked());
    QVERIFY(kit.tab->rfOn);
    // Polling goes on; the checked radio button sent nothing back.
    QVERIFY(kit.tab->refreshTimer->isActive());
    QVERIFY(!kit.tab->busy);

    // Every code checks its own button.
    const QList<QPair<QByteArray, const char*>> types = {
        {"0\n", "oneWaySingle_rdbtn"}, {"1", "twoWaySingle_rdbtn"}, {"2.0", "twoWayCont_rdbtn"}};
    // Every pass reuses s, so only the type reply changes between passes.
    for (const auto& t : types) {
        s.type = t.first;
        kit.answer(s);
        kit.refresh();
        QVERIFY2(kit.child<QRadioButton>(t.second)->isChecked(), t.second);
    }
    // Over the whole record of these passes, a button checked from a reply must never be echoed
    // back to the kit as a SWEEP:TYPE command.
    for (const QString& c : kit.calls())
        QVERIFY2(!c.startsWith("viPrintf SWEEP:TYPE "), qPrintable(c));

    // And the page's own timer runs the refresh.
    kit.forget();
    // The record was emptied first, so the comparison sees exactly one pass. The timer fires after
    // its 1000 ms, well inside QTRY_COMPARE's default wait.
    kit.tab->restartRefreshTimer();
    QTRY_COMPARE(kit.calls(), refreshCalls());
}

void UsbTabTest::refreshFailures_data()
{
    QTest::addColumn<QString>("query");    // the query whose reply fails
    QTest::addColumn<QByteArray>("reply"); // empty: no reply at all (time-out)
    QTest::addColumn<QString>("diagnostic");
    QTest::addColumn<int>("queries"); // queries sent before the pass stopped

    // A row's queries value is the failing query's place in the pass: rf first, then stop, start,
    // ramp and type. Text that is not a number gives an Unrecognized diagnostic, and so does "1.0"
    // for rf. A number out of range, such as rf 2, ramp -1 or type 4, gives Bad.
    QTest::newRow("rf letters") << "POWE:RF?\n"
                                << QByteArray("abc\n") << "Unrecognized POWE:RF response" << 1;
    QTest::newRow("rf 2") << "POWE:RF?\n" << QByteArray("2\n") << "Bad POWE:RF response" << 1;
    QTest::newRow("rf 1.0") << "POWE:RF?\n"
                            << QByteArray("1.0") << "Unrecognized POWE:RF response" << 1;
    // With no reply at all the read times out, and the page logs the time-out status as a
    // read-error code.
    QTest::newRow("rf silent") << "POWE:RF?\n"
                               << QByteArray() << "Read Error: Code " + timeoutCode << 1;
    QTest::newRow("stop letters") << "SWEEP:FREQSTOP?\n"
                                  << QByteArray("x") << "Unrecognized SWEEP:FREQSTOP response" << 2;
    QTest::newRow("start blank") << "SWEEP:FREQSTAR?\n"
                                 << QByteArray("\n") << "Unrecognized SWEEP:FREQSTAR response" << 3;
    QTest::newRow("ramp letters") << "SWEEP:RAMPTIME?\n"
                                  << QByteArray("ms") << "Unrecognized SWEEP:RAMPTIME response"
                                  << 4;
    QTest::newRow("ramp negative") << "SWEEP:RAMPTIME?\n"
                                   << QByteArray("-1\n") << "Bad SWEEP:RAMPTIME response" << 4;
    QTest::newRow("type letters") << "SWEEP:TYPE?\n"
                                  << QByteArray("CW") << "Unrecognized SWEEP:TYPE response" << 5;
    QTest::newRow("type 1.5") << "SWEEP:TYPE?\n"
                              << QByteArray("1.5\n") << "Bad SWEEEP:TYPE response" << 5;
    QTest::newRow("type 4") << "SWEEP:TYPE?\n"
                            << QByteArray("4") << "Bad SWEEEP:TYPE response" << 5;
    QTest::newRow("type silent") << "SWEEP:TYPE?\n"
                                 << QByteArray() << "Read Error: Code " + timeoutCode << 5;
}

void UsbTabTest::refreshFailures()
{
    QFETCH(QString, query);
    QFETCH(QByteArray, reply);
    QFETCH(QString, diagnostic);
    QFETCH(int, queries);

    Kit kit;
    // Fields from an earlier refresh, which a failed pass must not lose.
    KitState before;
    before.stop = "24.5";
    before.start = "24.1";
    before.ramp = "3";
    before.type = "0";
    kit.answer(before);
    kit.refresh();
    // The record is emptied after the first pass, so the next comparison holds only the failing
    // pass.
    kit.forget();

    KitState now; // differs from before in every field
    kit.answer(now);
    // An empty reply column removes the query from the device's table so it gets no answer at all;
    // any other reply replaces the good one as a one-element list.
    if (reply.isEmpty())
        kit.device->replies.remove(query.toLatin1());
    else
        kit.device->replies[query.toLatin1()] = {reply};

    // ignoreMessage silences the expected debug line, and the test fails if that line never
    // appears.
    QTest::ignoreMessage(QtDebugMsg, qPrintable(diagnostic));
    kit.refresh();

    const QStringList all = refreshCalls();
    // The pass stops at the failing reply and closes its session. The record keeps the first entry
    // plus two per query sent, then viClose: with queries = 5 that is the first 11 entries of
    // refreshCalls().
    const QStringList expected = all.mid(0, 1 + 2 * queries) + QStringList{"viClose"};
    QCOMPARE(kit.calls(), expected);
    QVERIFY(!kit.tab->busy);
    // A failed pass leaves polling stopped, unlike the successful pass in
    // refreshReadsEverySetting.
    QVERIFY(!kit.tab->refreshTimer->isActive());

    // Steps before the failure show the kit's new values, later ones keep theirs.
    QCOMPARE(kit.child<QLineEdit>("stopFreq_txt")->text(), QString(queries > 2 ? "24.25" : "24.5"));
    QCOMPARE(kit.child<QLineEdit>("startFreq_txt")->text(),
             QString(queries > 3 ? "24.125" : "24.1"));
    QCOMPARE(kit.child<QLineEdit>("ramptime_txt")->text(), QString(queries > 4 ? "2" : "3"));
    QVERIFY(kit.child<QRadioButton>("oneWaySingle_rdbtn")->isChecked());
}

void UsbTabTest::pollingFollowsThePageOnShow()
{
    // Both pages share one resource manager. The second page is created bare, and the test owns
    // it.
    Kit first;
    auto* second = new QVKUSBTab(first.rm, kitResource, "1.0", "VRM47250", "K2", 0);
    QTabWidget pages;
    pages.addTab(first.tab, "SN:K1");
    pages.addTab(second, "SN:K2");
    // Each page's tabsChanged is wired to the tab switch, so each page decides for itself whether
    // to poll.
    connect(&pages, SIGNAL(currentChanged(int)), first.tab, SLOT(tabsChanged()));
    connect(&pages, SIGNAL(currentChanged(int)), second, SLOT(tabsChanged()));
    pages.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pages));
    // Only the first page polls before the switches. Becoming the current page arms a page's
    // timer, and being switched away from stops it.
    first.tab->restartRefreshTimer();

    pages.setCurrentIndex(1);
    QVERIFY(!first.tab->refreshTimer->isActive());
    QVERIFY(second->refreshTimer->isActive());

    pages.setCurrentIndex(0);
    QVERIFY(first.tab->refreshTimer->isActive());
    QVERIFY(!second->refreshTimer->isActive());

    // A hidden page never polls, whatever tells it to check.
    pages.hide();
    // Once the window is hidden, even a direct tabsChanged leaves the first page's timer stopped.
    QMetaObject::invokeMethod(first.tab, "tabsChanged");
    QVERIFY(!first.tab->refreshTimer->isActive());
    // removeTab does not delete the page or change its parent. The first page is therefore
    // unparented, so the tab widget's destructor at the end of this scope does not delete a page
    // the Kit still refers to.
    pages.removeTab(1);
    delete second;
    pages.removeTab(0);
    first.tab->setParent(nullptr);
}

void UsbTabTest::editingPausesTheRefresh_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("pauses");
    // Editing the fields in the first loop pauses polling; the three capture-setting fields in the
    // second loop never touch the timer.
    for (const char* f :
         {"startFreq_txt", "stopFreq_txt", "ramptime_txt", "numSamples_txt", "saveLoc_txt",
          "saveFolderCapture_txt", "save_fileName_txt", "saveNameCapture_txt"})
        QTest::newRow(f) << f << true;
    for (const char* f : {"numCaptures_txt", "numSampleCapture_txt", "captureInterval_txt"})
        QTest::newRow(f) << f << false;
}

void UsbTabTest::editingPausesTheRefresh()
{
    QFETCH(QString, field);
    QFETCH(bool, pauses);
    Kit kit;
    // QVERIFY catches a field whose object name no longer matches before the pointer is used.
    auto* edit = kit.tab->findChild<QLineEdit*>(field);
    QVERIFY(edit);

    // Typing.
    kit.tab->restartRefreshTimer();
    // A single keystroke in a pausing field is enough to stop the timer.
    QTest::keyClick(edit, Qt::Key_5);
    QCOMPARE(kit.tab->refreshTimer->isActive(), !pauses);

    // Selecting.
    kit.tab->restartRefreshTimer();
    edit->selectAll();
    QCOMPARE(kit.tab->refreshTimer->isActive(), !pauses);

    // Finishing the edit (leaving the field) resumes; the capture fields leave
    // the timer alone either way.
    kit.tab->refreshTimer->stop();
    QSignalSpy stored(kit.tab.data(), SIGNAL(editingFinished()));
    // invokeMethod emits the field's own signal directly, so no shown window or focus change is
    // needed.
    QMetaObject::invokeMethod(edit, "editingFinished");
    QCOMPARE(kit.tab->refreshTimer->isActive(), pauses);
    // Resuming sends nothing by itself; the next refresh waits for the timer.
    QVERIFY(kit.calls().isEmpty());

    // The two name fields store the name and say so.
    const bool nameField = field == "save_fileName_txt" || field == "saveNameCapture_txt";
    // Only the two name fields emit the page's editingFinished, and the spy was attached before
    // the emission.
    QCOMPARE(stored.count(), nameField ? 1 : 0);
    if (field == "save_fileName_txt")
        QCOMPARE(kit.tab->saveFileName, edit->text());
    if (field == "saveNameCapture_txt")
        QCOMPARE(kit.tab->captureFileName, edit->text());
}

void UsbTabTest::setFrequencies()
{
    Kit kit;
    // 24.1234567 goes out rounded to 24.1235, six significant digits. " 24.0 " is trimmed and sent
    // as 24, with no trailing zero.
    kit.child<QLineEdit>("startFreq_txt")->setText("24.1234567");
    kit.child<QLineEdit>("stopFreq_txt")->setText(" 24.0 ");
    // Polling is running before the click, and it is expected to be running again after the send.
    kit.tab->restartRefreshTimer();

    QTest::mouseClick(kit.child<QPushButton>("setFreqs_btn"), Qt::LeftButton);

    QCOMPARE(kit.calls(), sendCalls({"SWEEP:FREQSTAR 24.1235\n", "SWEEP:FREQSTOP 24\n"}));
    // Each command gets its pause before the next one.
    QVERIFY(kit.backend->calls[2].ms - kit.backend->calls[1].ms >= 100.0);
    QVERIFY(kit.backend->calls[3].ms - kit.backend->calls[2].ms >= 100.0);
    QVERIFY(kit.tab->commandQueue.isEmpty());
    QVERIFY(kit.tab->refreshTimer->isActive());

    // Return in either frequency field is the same as "Set".
    for (const char* field : {"startFreq_txt", "stopFreq_txt"}) {
        // The field texts are still as set above, so each Return resends the same rounded pair.
        kit.forget();
        QTest::keyClick(kit.child<QLineEdit>(field), Qt::Key_Return);
        QCOMPARE(kit.calls(), sendCalls({"SWEEP:FREQSTAR 24.1235\n", "SWEEP:FREQSTOP 24\n"}));
    }
}

void UsbTabTest::setRampTimeByReturn()
{
    Kit kit;
    auto* ramp = kit.child<QLineEdit>("ramptime_txt");
    ramp->setText("10");
    QTest::keyClick(ramp, Qt::Key_Return);
    // The ramp time goes out as its integer text, and polling resumes afterwards.
    QCOMPARE(kit.calls(), sendCalls({"SWEEP:RAMPTIME 10\n"}));
    QVERIFY(kit.tab->refreshTimer->isActive());

    kit.forget();
    // A negative integer is sent as typed. The send path refuses only text that is not an integer,
    // such as 1.5, an empty field or 5ms in the rows below.
    ramp->setText("-3");
    QTest::mouseClick(kit.child<QPushButton>("setRamp_btn"), Qt::LeftButton);
    QCOMPARE(kit.calls(), sendCalls({"SWEEP:RAMPTIME -3\n"}));
}

void UsbTabTest::unreadableFieldsSendNothing_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("stop");
    QTest::addColumn<QString>("ramp");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("message");
    // Each row makes one field unreadable and clicks the button that reads it. The message names
    // the first field that fails: with both frequencies unreadable only the start message appears.
    // A comma decimal such as 24,2 is not accepted.
    QTest::newRow("start letters") << "abc"
                                   << "24.2"
                                   << "1"
                                   << "setFreqs_btn"
                                   << "Start Frequency Not Recognized";
    QTest::newRow("start empty") << ""
                                 << "24.2"
                                 << "1"
                                 << "setFreqs_btn"
                                 << "Start Frequency Not Recognized";
    QTest::newRow("stop comma") << "24"
                                << "24,2"
                                << "1"
                                << "setFreqs_btn"
                                << "Stop Frequency Not Recognized";
    QTest::newRow("both letters") << "a"
                                  << "b"
                                  << "1"
                                  << "setFreqs_btn"
                                  << "Start Frequency Not Recognized";
    QTest::newRow("ramp fraction") << "24"
                                   << "24.2"
                                   << "1.5"
                                   << "setRamp_btn"
                                   << "Ramp Time Not Recognized";
    QTest::newRow("ramp empty") << "24"
                                << "24.2"
                                << ""
                                << "setRamp_btn"
                                << "Ramp Time Not Recognized";
    QTest::newRow("ramp unit") << "24"
                               << "24.2"
                               << "5ms"
                               << "setRamp_btn"
                               << "Ramp Time Not Recognized";
}

void UsbTabTest::unreadableFieldsSendNothing()
{
    QFETCH(QString, start);
    QFETCH(QString, stop);
    QFETCH(QString, ramp);
    QFETCH(QString, button);
    QFETCH(QString, message);
    Kit kit;
    kit.child<QLineEdit>("startFreq_txt")->setText(start);
    kit.child<QLineEdit>("stopFreq_txt")->setText(stop);
    kit.child<QLineEdit>("ramptime_txt")->setText(ramp);
    kit.tab->restartRefreshTimer();

    // The closer is in place before the click because the box opens during the click. Its texts
    // list what each box showed.
    ModalBoxCloser closer;
    kit.tab->findChild<QPushButton*>(button)->click();

    QCOMPARE(closer.texts, QStringList{message});
    // A refused field sends nothing and queues nothing. Polling stays stopped even though it was
    // running before the click.
    QVERIFY(kit.calls().isEmpty());
    QVERIFY(kit.tab->commandQueue.isEmpty());
    QVERIFY(!kit.tab->refreshTimer->isActive());
    // The box is gone with its answer.
    QVERIFY(kit.tab->findChildren<QMessageBox*>().isEmpty());
}

void UsbTabTest::sweepTypeClick_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("type");
    // These codes are the same ones the refresh maps back to buttons, so a click and a later
    // refresh agree on which button is checked.
    QTest::newRow("1 way single") << "oneWaySingle_rdbtn"
                                  << "SWEEP:TYPE 0\n";
    QTest::newRow("2 way single") << "twoWaySingle_rdbtn"
                                  << "SWEEP:TYPE 1\n";
    QTest::newRow("2 way continuous") << "twoWayCont_rdbtn"
                                      << "SWEEP:TYPE 2\n";
    QTest::newRow("continuous wave") << "continuousWave_rdbtn"
                                     << "SWEEP:TYPE 3\n";
}

void UsbTabTest::sweepTypeClick()
{
    QFETCH(QString, button);
    QFETCH(QString, type);
    Kit kit;
    auto* radio = kit.tab->findChild<QRadioButton*>(button);
    QTest::mouseClick(radio, Qt::LeftButton);

    // Two sessions: the type on its own, then the start.
    QCOMPARE(kit.calls(), sendCalls({type}) + sendCalls({"SWEEP:START\n"}));
    // Entries 1 and 4 of the record, the type command and the start command, must be at least 100
    // ms apart. The second session therefore waits out the pause after the first command.
    const QList<RecordingBackend::Call>& c = kit.backend->calls;
    QVERIFY2(c[4].ms - c[1].ms >= 100.0, qPrintable(QString::number(c[4].ms - c[1].ms)));
    QVERIFY(radio->isChecked());
    QVERIFY(kit.tab->refreshTimer->isActive());
}

void UsbTabTest::sweepStartStop()
{
    Kit kit;
    QTest::mouseClick(kit.child<QPushButton>("start_btn"), Qt::LeftButton);
    // Each button sends its own command in its own session, in click order.
    QTest::mouseClick(kit.child<QPushButton>("stop_btn"), Qt::LeftButton);
    QCOMPARE(kit.calls(), sendCalls({"SWEEP:START\n"}) + sendCalls({"SWEEP:STOP\n"}));

    // A button whose text names no sweep type still starts the sweep.
    kit.forget();
    auto* radio = kit.child<QRadioButton>("continuousWave_rdbtn");
    // A button whose text names no sweep type makes the page log "btn not recognized" and skip the
    // type command. The sweep still starts.
    radio->setText("Pulsed");
    QTest::ignoreMessage(QtDebugMsg, "btn not recognized");
    radio->click();
    QCOMPARE(kit.calls(), sendCalls({"SWEEP:START\n"}));
}

void UsbTabTest::rfPowerFollowsTheKit()
{
    Kit kit;
    auto* rf = kit.child<QPushButton>("rf_power_btn");

    // Before any refresh: off as far as the page knows, default look.
    QTest::mouseClick(rf, Qt::LeftButton);
    QCOMPARE(kit.calls(), sendCalls({"POWE:RF 1\n"}));
    QCOMPARE(rf->styleSheet(), QString());
    QVERIFY(!kit.tab->rfOn);

    // The colour and the next argument change only when the kit reports back.
    KitState on;
    // After a refresh reads 1 the button turns green and rfOn becomes true, so the next click
    // sends 0. The button stays green until a later refresh reads the new state.
    on.rf = "1\n";
    kit.answer(on);
    kit.refresh();
    QCOMPARE(rf->styleSheet(), QString("*{background-color:green}"));
    kit.forget();
    QTest::mouseClick(rf, Qt::LeftButton);
    QCOMPARE(kit.calls(), sendCalls({"POWE:RF 0\n"}));
    QCOMPARE(rf->styleSheet(), QString("*{background-color:green}"));

    KitState off;
    // " 0 " with spaces around it still reads as off: red, and rfOn false.
    off.rf = " 0 ";
    kit.answer(off);
    kit.refresh();
    QCOMPARE(rf->styleSheet(), QString("*{background-color:red}"));
    QVERIFY(!kit.tab->rfOn);
    kit.forget();
    QTest::mouseClick(rf, Qt::LeftButton);
    QCOMPARE(kit.calls(), sendCalls({"POWE:RF 1\n"}));
}

void UsbTabTest::busyHoldsEveryRequest()
{
    Kit kit;
    // busy is set by hand as if an exchange were running, so every request path below must hold
    // back without touching the backend.
    kit.tab->busy = true;
    kit.tab->restartRefreshTimer();

    kit.refresh();
    // Calling the slot by name shows that sendVisaMessages also sends nothing while busy is set.
    QMetaObject::invokeMethod(kit.tab, "sendVisaMessages");
    QTest::mouseClick(kit.child<QPushButton>("start_btn"), Qt::LeftButton);
    QTest::mouseClick(kit.child<QPushButton>("collect_btn"), Qt::LeftButton);
    QTest::mouseClick(kit.child<QPushButton>("startCapture_btn"), Qt::LeftButton);

    QVERIFY(kit.calls().isEmpty());
    // Each request is held in its own way. The command joins commandQueue, Collect and Capture
    // only raise their pending flags, and the refresh does not run at all. The timer, armed
    // before, ends up stopped.
    QCOMPARE(kit.tab->commandQueue, QStringList{"SWEEP:START\n"});
    QVERIFY(kit.tab->collectPending);
    QVERIFY(kit.tab->capturePending);
    QVERIFY(!kit.tab->refreshTimer->isActive());
    // busy is cleared again before the Kit is destroyed.
    kit.tab->busy = false;
}

namespace {
// A kit whose answer to one query also makes the page act, as a user's click
// arriving while the exchange runs would.
void actDuringQuery(Kit& kit, const QByteArray& query, std::function<void()> act,
                    const KitState& state = KitState())
{
    // These answers replace the device's reply table for the rest of the Kit's life. A query not
    // listed gets an empty QByteArray from value().
    QHash<QByteArray, QByteArray> answers = {
        {"POWE:RF?\n", state.rf},           {"SWEEP:FREQSTOP?\n", state.stop},
        {"SWEEP:FREQSTAR?\n", state.start}, {"SWEEP:RAMPTIME?\n", state.ramp},
        {"SWEEP:TYPE?\n", state.type},      {"CAPT:FRAM?\n", "8000FFFF0000\n"}};
    // The lambda captures by value and is not mutable, so a plain bool could not be set inside it.
    // The shared flag makes act run only the first time the query is seen, not on later passes.
    auto done = std::make_shared<bool>(false);
    kit.device->responder = [=](const QByteArray& last) {
        if (last == query && !*done) {
            *done = true;
            // act runs before the reply is returned, so the page is still inside its exchange with
            // busy set, as the first case below checks.
            act();
        }
        return answers.value(last);
    };
}
} // namespace

void UsbTabTest::requestsDuringARefreshRunAfterIt()
{
    // A command asked for during a refresh waits for it, then goes out on its own session.
    {
        Kit kit;
        QPushButton* start = kit.child<QPushButton>("start_btn");
        // The click lands on the third query, the start frequency, in the middle of the pass.
        actDuringQuery(kit, "SWEEP:FREQSTAR?\n", [&] {
            start->click();
            QVERIFY(kit.tab->busy);
            QCOMPARE(kit.tab->commandQueue, QStringList{"SWEEP:START\n"});
        });
        kit.refresh();
        // The refresh finishes whole. The queued start then goes out in a new session, and the
        // timer is armed again afterwards.
        QCOMPARE(kit.calls(), refreshCalls() + sendCalls({"SWEEP:START\n"}));
        QVERIFY(kit.tab->commandQueue.isEmpty());
        QVERIFY(kit.tab->refreshTimer->isActive());
    }
    // A Collect asked for during a refresh runs right after it.
    {
        Kit kit;
        // With 31 samples, the expected Collect sends CAPT:FRAM 31 and then reads CAPT:FRAM? twice
        // before closing.
        kit.child<QLineEdit>("numSamples_txt")->setText("31");
        actDuringQuery(kit, "SWEEP:TYPE?\n",
                       [&] { kit.child<QPushButton>("collect_btn")->click(); });
        kit.refresh();
        QStringList collect{"viOpen " + kitResource, "viPrintf CAPT:FRAM 31\n"};
        collect << query("CAPT:FRAM?\n") << query("CAPT:FRAM?\n") << "viClose";
        QCOMPARE(kit.calls(), refreshCalls() + collect);
        // Once the Collect has run, its pending flag and busy are both clear, and polling is on
        // again.
        QVERIFY(!kit.tab->collectPending);
        QVERIFY(!kit.tab->busy);
        QCOMPARE(kit.tab->samples.size(), 6);
        QVERIFY(kit.tab->refreshTimer->isActive());
    }
}

void UsbTabTest::captureGoesBeforeCollect()
{
    Kit kit;
    // A one-frame, three-sample, unsaved series keeps the capture exchange short: one CAPT:FRAM 3
    // and a single read.
    kit.tab->numCaptures = 1;
    kit.tab->captureSamples = 3;
    kit.tab->saveCaptures = false;
    // Both clicks land during the first query, Collect before Capture, yet the capture session is
    // the one that follows the refresh.
    actDuringQuery(kit, "POWE:RF?\n", [&] {
        kit.child<QPushButton>("collect_btn")->click();
        kit.child<QPushButton>("startCapture_btn")->click();
    });
    kit.refresh();
    QStringList capture{"viOpen " + kitResource, "viPrintf CAPT:FRAM 3\n"};
    capture << query("CAPT:FRAM?\n") << "viClose";
    QCOMPARE(kit.calls(), refreshCalls() + capture);
    QVERIFY(!kit.tab->capturePending);
    QCOMPARE(kit.tab->captureCount, 1);
    // The Collect waits for the next exchange's end.
    QVERIFY(kit.tab->collectPending);
    QVERIFY(!kit.tab->busy);
}

void UsbTabTest::requestsSurviveAFailedRefresh_data()
{
    // What the user asks for during a refresh that then fails still runs;
    // only polling stays as the request leaves it.
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("after"); // the calls after the failed pass
    QTest::addColumn<bool>("polling");

    // Each row is a button clicked during the failing pass, the record expected after that pass's
    // close, and whether polling is on at the end.
    QTest::newRow("command") << "stop_btn" << sendCalls({"SWEEP:STOP\n"}) << true;
    QStringList collect{"viOpen " + kitResource, "viPrintf CAPT:FRAM 31\n"};
    collect << query("CAPT:FRAM?\n") << query("CAPT:FRAM?\n") << "viClose";
    QTest::newRow("collect") << "collect_btn" << collect << true;
    // A series frame that is not saved leaves polling stopped.
    QStringList capture{"viOpen " + kitResource, "viPrintf CAPT:FRAM 3\n"};
    capture << query("CAPT:FRAM?\n") << "viClose";
    QTest::newRow("capture") << "startCapture_btn" << capture << false;
}

void UsbTabTest::requestsSurviveAFailedRefresh()
{
    QFETCH(QString, button);
    QFETCH(QStringList, after);
    QFETCH(bool, polling);
    Kit kit;
    kit.child<QLineEdit>("numSamples_txt")->setText("31");
    kit.tab->numCaptures = 1;
    kit.tab->captureSamples = 3;
    kit.tab->saveCaptures = false;
    KitState bad;
    bad.ramp = "-1\n";
    actDuringQuery(
        kit, "POWE:RF?\n", [&] { kit.tab->findChild<QPushButton*>(button)->click(); }, bad);
    QTest::ignoreMessage(QtDebugMsg, "Bad SWEEP:RAMPTIME response");
    kit.refresh();
    // The negative ramp reply fails the pass at query 4, so the failed part of the record is its
    // first 1 + 2 × 4 = 9 entries, then viClose.
    QStringList failed = refreshCalls().mid(0, 9);
    failed << "viClose";
    // The request made during the failed pass still runs after that close, in its own session. Its
    // queue entry or pending flag is cleared afterwards.
    QCOMPARE(kit.calls(), failed + after);
    QVERIFY(kit.tab->commandQueue.isEmpty());
    QVERIFY(!kit.tab->collectPending);
    QVERIFY(!kit.tab->capturePending);
    QVERIFY(!kit.tab->busy);
    QCOMPARE(kit.tab->refreshTimer->isActive(), polling);
    kit.tab->numCaptures = 0; // no further series frames
}

void UsbTabTest::roundTripWithTheSimulatedKit()
{
    // What the page sets is what its next refresh reads back from the kit.
    SimulatedKit sim;
    // SimulatedKit answers from its own settings, so whatever is set here is what a later refresh
    // reads back.
    auto* rf = sim.child<QPushButton>("rf_power_btn");
    auto* start = sim.child<QLineEdit>("startFreq_txt");
    auto* stop = sim.child<QLineEdit>("stopFreq_txt");
    auto* ramp = sim.child<QLineEdit>("ramptime_txt");

    // The kit's power-up settings.
    sim.refresh();
    // The simulated kit has its own resource, so each expected record is built with sim.resource.
    QCOMPARE(sim.calls(), refreshCalls(sim.resource));
    QCOMPARE(start->text(), QString("24"));
    QCOMPARE(stop->text(), QString("24.2"));
    QCOMPARE(ramp->text(), QString("1"));
    QVERIFY(sim.child<QRadioButton>("twoWayCont_rdbtn")->isChecked());
    QCOMPARE(rf->styleSheet(), QString("*{background-color:green}"));

    // Frequencies, rounded to six digits on the way out.
    start->setText("24.1234567");
    stop->setText("24.25");
    sim.forget();
    sim.child<QPushButton>("setFreqs_btn")->click();
    QCOMPARE(sim.calls(),
             sendCalls({"SWEEP:FREQSTAR 24.1235\n", "SWEEP:FREQSTOP 24.25\n"}, sim.resource));
    // Putting ? in the fields before refreshing proves the values shown next came from the kit,
    // not from text left in the field.
    start->setText("?");
    stop->setText("?");
    sim.refresh();
    QCOMPARE(start->text(), QString("24.1235"));
    QCOMPARE(stop->text(), QString("24.25"));

    // Ramp time.
    ramp->setText("3");
    sim.child<QPushButton>("setRamp_btn")->click();
    ramp->setText("?");
    sim.refresh();
    QCOMPARE(ramp->text(), QString("3"));

    // A sweep type click is read back as the checked button, whatever the
    // page shows meanwhile.
    auto* cw = sim.child<QRadioButton>("continuousWave_rdbtn");
    sim.forget();
    QTest::mouseClick(cw, Qt::LeftButton);
    QCOMPARE(sim.calls(),
             sendCalls({"SWEEP:TYPE 3\n"}, sim.resource)
                 + sendCalls({"SWEEP:START\n"}, sim.resource));
    // Checking another button by hand first proves the refresh restores continuous wave from the
    // kit's setting.
    sim.child<QRadioButton>("oneWaySingle_rdbtn")->setChecked(true);
    sim.refresh();
    QVERIFY(cw->isChecked());

    // RF power: off, then on again, each colour only after the next refresh.
    sim.forget();
    rf->click();
    QCOMPARE(sim.calls(), sendCalls({"POWE:RF 0\n"}, sim.resource));
    // The colour lags the click: the button stays green until the refresh reads 0, then turns red.
    QCOMPARE(rf->styleSheet(), QString("*{background-color:green}"));
    sim.refresh();
    QCOMPARE(rf->styleSheet(), QString("*{background-color:red}"));
    sim.forget();
    rf->click();
    QCOMPARE(sim.calls(), sendCalls({"POWE:RF 1\n"}, sim.resource));
    QCOMPARE(rf->styleSheet(), QString("*{background-color:red}"));
    sim.refresh();
    QCOMPARE(rf->styleSheet(), QString("*{background-color:green}"));
}

void UsbTabTest::kitGoesAway_data()
{
    QTest::addColumn<QString>("trigger");
    // There is one row for each way the page opens a session: polling, a command button, Collect,
    // a series capture and a sweep-type click.
    QTest::newRow("refresh") << "refresh";
    QTest::newRow("command") << "start_btn";
    QTest::newRow("collect") << "collect_btn";
    QTest::newRow("series") << "startCapture_btn";
    QTest::newRow("sweep type") << "continuousWave_rdbtn";
}

void UsbTabTest::kitGoesAway()
{
    QFETCH(QString, trigger);
    Kit kit;
    // A good pass first shows the kit was reachable before it went away.
    kit.refresh();
    QCOMPARE(kit.calls(), refreshCalls());
    kit.forget();

    // From here on, every open fails with the not-found status, and the page logs it as a
    // connection-error code.
    kit.device->openStatus = VI_ERROR_RSRC_NFOUND;
    QSignalSpy lost(kit.tab.data(), SIGNAL(connectionLost()));
    QTest::ignoreMessage(QtDebugMsg, qPrintable("Connection Error: Code " + notFoundCode));
    if (trigger == "refresh") {
        // In the refresh row the failure comes only when the timer fires, hence QTRY_COMPARE. A
        // click fails before it returns.
        kit.tab->restartRefreshTimer();
        QTRY_COMPARE(lost.count(), 1);
    } else {
        kit.tab->findChild<QAbstractButton*>(trigger)->click();
    }

    // Said once: the window closes the page and searches again for each one.
    QCOMPARE(lost.count(), 1);
    // Only the failed open is recorded. busy is clear again, and polling is stopped.
    QCOMPARE(kit.calls(), QStringList{"viOpen " + kitResource});
    QVERIFY(!kit.tab->busy);
    QVERIFY(!kit.tab->refreshTimer->isActive());
    // A command the kit never got is still waiting, not dropped.
    if (trigger == "start_btn")
        QCOMPARE(kit.tab->commandQueue, QStringList{"SWEEP:START\n"});
    if (trigger == "continuousWave_rdbtn")
        QCOMPARE(kit.tab->commandQueue, (QStringList{"SWEEP:TYPE 3\n", "SWEEP:START\n"}));
}

void UsbTabTest::lostKitClosesThePage()
{
    // As the main window does it: a lost kit closes its page.
    Kit kit;
    // With WA_DeleteOnClose set, the closeTab reached through connectionLost leads to the page's
    // deletion. QTRY_VERIFY runs the event loop until kit.tab turns null, through the timer firing
    // and the deferred delete.
    kit.tab->setAttribute(Qt::WA_DeleteOnClose);
    connect(kit.tab.data(), SIGNAL(connectionLost()), kit.tab.data(), SLOT(closeTab()));
    kit.tab->show();
    kit.tab->restartRefreshTimer();
    kit.device->openStatus = VI_ERROR_RSRC_NFOUND;
    QTest::ignoreMessage(QtDebugMsg, qPrintable("Connection Error: Code " + notFoundCode));
    QTRY_VERIFY(kit.tab.isNull());
}

void UsbTabTest::sampleCountField_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("message");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("samples");
    // Integers from 1 to 4096 are stored and shown cleaned of spaces and leading zeros. Any other
    // integer is stored as typed and raises the message. Text that is not an integer stores 0 and
    // raises the message, while the field shows a rounded, clamped number: 12.6 shows 13, 1e30
    // shows 2147483647, and letters show 0.
    QTest::newRow("1") << "1" << false << "1" << 1;
    QTest::newRow("4096") << "4096" << false << "4096" << 4096;
    QTest::newRow("padded") << " 0512 " << false << "512" << 512;
    QTest::newRow("0") << "0" << true << "0" << 0;
    QTest::newRow("4097") << "4097" << true << "4097" << 4097;
    QTest::newRow("5000") << "5000" << true << "5000" << 5000;
    QTest::newRow("-3") << "-3" << true << "-3" << -3;
    QTest::newRow("12.6") << "12.6" << true << "13" << 0;
    QTest::newRow("letters") << "many" << true << "0" << 0;
    QTest::newRow("huge") << "1e30" << true << "2147483647" << 0;
    QTest::newRow("hugely negative") << "-1e30" << true << "-2147483647" << 0;
}

void UsbTabTest::sampleCountField()
{
    QFETCH(QString, typed);
    QFETCH(bool, message);
    QFETCH(QString, shown);
    QFETCH(int, samples);
    Kit kit;
    auto* field = kit.child<QLineEdit>("numSampleCapture_txt");
    field->setText(typed);
    // Emitting the field's signal runs the check that leaving the field would run.
    QMetaObject::invokeMethod(field, "editingFinished");

    QCOMPARE(field->text(), shown);
    QCOMPARE(kit.tab->captureSamples, samples);
    // The dialog is shown only for a refused value, and its label holds the fixed rule text.
    QCOMPARE(kit.tab->messageDialog->isVisible(), message);
    if (message) {
        auto* label = kit.tab->messageDialog->findChild<QLabel*>("label");
        QCOMPARE(
            label->text(),
            QString("Number of samples must be an integer greater than zero and less than 4097"));
    }
    // The capture settings never reach the kit.
    QVERIFY(kit.calls().isEmpty());
}

void UsbTabTest::otherCaptureFields()
{
    Kit kit;
    auto* captures = kit.child<QLineEdit>("numCaptures_txt");
    // A leading space is accepted. "seven" then stores 0, and the field is rewritten to show 0.
    captures->setText(" 7");
    QMetaObject::invokeMethod(captures, "editingFinished");
    QCOMPARE(kit.tab->numCaptures, 7);
    QCOMPARE(captures->text(), QString("7"));
    captures->setText("seven");
    QMetaObject::invokeMethod(captures, "editingFinished");
    QCOMPARE(kit.tab->numCaptures, 0);
    QCOMPARE(captures->text(), QString("0"));

    // The interval follows every keystroke.
    auto* interval = kit.child<QLineEdit>("captureInterval_txt");
    interval->clear();
    // keyClicks types one character at a time, and the member follows each edit: after "0.5" it is
    // 0.5, and Backspace leaves "0.", which reads as 0.0.
    QTest::keyClicks(interval, "0.5");
    QCOMPARE(kit.tab->captureInterval, 0.5);
    QTest::keyClick(interval, Qt::Key_Backspace);
    QCOMPARE(kit.tab->captureInterval, 0.0);

    // Pointers to bool members let one loop check that each box flips only its own member and that
    // a second click flips it back.
    const QList<QPair<const char*, bool QVKUSBTab::*>> boxes = {
        {"saveData_ckbx", &QVKUSBTab::saveCaptures},
        {"twoPulseCancellation_btn", &QVKUSBTab::twoPulseCancellation},
        {"capAverage_btn", &QVKUSBTab::captureAverage},
        {"subtractAverage_ckbx", &QVKUSBTab::subtractAverage}};
    for (const auto& b : boxes) {
        auto* box = kit.tab->findChild<QAbstractButton*>(b.first);
        const bool before = kit.tab->*b.second;
        box->click();
        QCOMPARE(kit.tab->*b.second, !before);
        box->click();
        QCOMPARE(kit.tab->*b.second, before);
    }
    QVERIFY(kit.calls().isEmpty());
}

void UsbTabTest::closeTabDeletesThePage()
{
    Kit kit;
    kit.tab->restartRefreshTimer();
    // closeTab stops polling at once but defers the deletion.
    QMetaObject::invokeMethod(kit.tab, "closeTab");
    QVERIFY(!kit.tab.isNull()); // not while a slot of it may still run
    QVERIFY(!kit.tab->refreshTimer->isActive());
    // Sending the posted DeferredDelete events runs the pending deletion, so kit.tab turns null
    // and no kit call was made on the way.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(kit.tab.isNull());
    QVERIFY(kit.calls().isEmpty());
}

// QTEST_MAIN supplies a main that creates the application object the widgets need. The moc include
// is required because this .cpp file declares a Q_OBJECT class.
QTEST_MAIN(UsbTabTest)
#include "test_usbtab.moc"
