// The Bluetooth kit page on its own: the commands its controls send, what each
// reply does to it, the four plot pages, the sample files and the timed
// collection. Replies are handed to parseBTmsg as the link would.
#include "app/btframing.h"
#include "btkit/btpage.h"
#include "btkit/zr7710bt_tab.h"
#include "kitsim/btfrontend.h"
#include "kitsim/kitmodel.h"
#include "widgets/parameterdialog.h"

#include "support/btdataframe.h"

#include <qcustomplot.h>

#include <QAbstractEventDispatcher>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <functional>

namespace {

// The five queries the page sends by itself after it is built, in the order they go out.
// waitForStartUp waits for exactly this list and then clears the spy, so each test sees only the
// commands its own actions cause.
const QStringList startUpQueries = {"POWE:RF?$", "SWEEP:RAMPTIME?$", "SWEEP:TYPE?$",
                                    "SWEEP:FREQSTOP?$", "SWEEP:FREQSTAR?$"};

// ADC codes of a tone of `amplitude` volts at `frequency` Hz, 20 kHz sampling.
QVector<quint16> toneCodes(int n, double frequency, double amplitude)
{
    QVector<quint16> codes(n);
    for (int i = 0; i < n; ++i) {
        // Sample 0 sits at the cosine's peak. The 20000.0 is the sampling rate named above, so
        // frequency is in Hz and i / 20000.0 is the time of sample i in seconds.
        const double v = amplitude * std::cos(2 * M_PI * frequency * i / 20000.0);
        // Maps -2.5..+2.5 V onto 0..65535, the inverse of volts(). For example, amplitude 0.5 at i
        // = 0 gives v = 0.5 and (3.0 / 5.0) * 65535 = 39321. Every use here keeps the amplitude
        // within 2.5 V, so the rounded value fits a quint16.
        codes[i] = quint16(std::lround((v + 2.5) / 5.0 * 65535.0));
    }
    return codes;
}

double volts(quint16 code)
{
    // 0 reads -2.5 V and 65535 reads +2.5 V. 0x8000 reads 32768 * 5 / 65535 - 2.5 = 3.81476e-05 V,
    // the half step above zero that the saved-file test expects.
    return code * 5.0 / 65535.0 - 2.5;
}

QStringList texts(const QSignalSpy& spy)
{
    QStringList t;
    // Each spy entry is one sendBTmsg emission and argument 0 is its command text, so the list
    // holds the commands in the order they were sent.
    for (const QList<QVariant>& args : spy)
        t << args.at(0).toString();
    return t;
}

QByteArray fileContents(const QString& path)
{
    QFile f(path);
    // Returns the marker "(missing)" instead of an empty array when the file cannot be opened. A
    // QCOMPARE then tells a missing file from an empty one, and the save test relies on that when
    // it expects an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return "(missing)";
    return f.readAll();
}

// Codes of reply `index` to a request of n samples: each reply its own.
QVector<quint16> replyCodes(int index, int n)
{
    QVector<quint16> codes(n);
    for (int i = 0; i < n; ++i)
        codes[i] = quint16(0x1000 * (index + 1) + i);
    return codes;
}

QByteArray sampleLines(const QVector<quint16>& codes)
{
    QByteArray text;
    for (quint16 c : codes)
        text += QByteArray::number(volts(c), 'g', 6) + '\n';
    return text;
}

} // namespace

// Each test gets a fresh page, a spy on its sendBTmsg and an empty temporary folder. Tests work
// the page's controls and hand replies straight to parseBTmsg, then check the commands sent, the
// widgets, the plots, the dialog and the files written.
class BtPageTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void startUpQueriesAtTheirTimes();
    void controls_data();
    void controls();

    void replies_data();
    void replies();
    void dataReplies_data();
    void dataReplies();

    void spectrumPages_data();
    void spectrumPages();
    void moverReadsAtItsSpeed_data();
    void moverReadsAtItsSpeed();
    void unusableSweepIsExplained_data();
    void unusableSweepIsExplained();
    void onlyTheVisiblePageIsComputed();
    void continuousCollection();
    void continuousCollectionNeverNestsPauses();

    void samplesPerCaptureField_data();
    void samplesPerCaptureField();
    void saveDataWritesTypedFolderAndName();
    void failedSaveIsShown();
    void cancelledFolderChoiceKeepsFolder();
    void pageGoneUnderItsFolderDialog_data();
    void pageGoneUnderItsFolderDialog();

    void tooManySamplesAreRefused_data();
    void tooManySamplesAreRefused();

    void timedFilesHoldTheirOwnReplies();
    void slowReplyLandsInItsOwnFile();
    void deadlineCountsFromItsOwnRequest();
    void oneBadReplyShiftsNoFile_data();
    void oneBadReplyShiftsNoFile();
    void slowLinkSetsThePace();
    void unansweredSeriesIsReported();
    void timedSeriesWithNoCapturesSendsNothing();
    void timedSeriesWithoutSaveWritesNothing();

    void replyTimeouts_data();
    void replyTimeouts();

private:
    void waitForStartUp();
    // The kit the page talks to: it answers the capture request number
    // `index` (from 0) for n samples with reply(index, n) after delayMs; an
    // empty reply is lost on the way.
    using Reply = std::function<QByteArray(int index, int n)>;
    // Each call adds one more connection to sendBTmsg, and every test here calls it at most once.
    void answerCaptures(const Reply& reply, int delayMs);
    QList<qint64> captureRequestedAt; // on sinceBuilt
    // Looks a child up by object name and aborts the whole run with qFatal when it is missing.
    // QVERIFY cannot be used in a function that returns a value.
    template <typename T> T* child(const char* name) const
    {
        T* w = tab->findChild<T*>(QLatin1String(name));
        if (!w)
            qFatal("no child %s", name);
        return w;
    }
    // Graph 0 of the plot at that plot_tab index. The tests use index 1 for the spectrum in Hz, 2
    // for range and 3 for velocity.
    QCPGraph* graphOf(int page) const { return tab->plotOfPage(page)->graph(0); }
    QVector<double> keys(int page) const;
    QVector<double> values(int page) const;
    // setText alone does not emit editingFinished, so the signal is emitted by hand. The page's
    // checks on these fields run on that signal, as samplesPerCaptureField shows.
    void editField(const char* name, const QString& text);
    // The label named "label" inside messageDialog holds the text of the last message the page
    // showed.
    QString dialogText() const { return tab->messageDialog->findChild<QLabel*>("label")->text(); }

    // Rebuilt by init and deleted by cleanup. pageGoneUnderItsFolderDialog deletes it early and
    // leaves nullptr.
    zr7710bt_tab* tab = nullptr;
    // Attached before the event loop runs, so it also records the start-up queries until
    // waitForStartUp clears it.
    QSignalSpy* sent = nullptr;
    QTemporaryDir* dir = nullptr;
    // Milliseconds from just before the page was built to each sendBTmsg.
    QElapsedTimer sinceBuilt;
    // Filled by the connection made in init and never cleared by waitForStartUp, so its first five
    // entries are the start-up queries' times.
    QList<qint64> sentAt;
};

void BtPageTest::init()
{
    // Both timing lists must start empty, because the object that runs the tests lives through
    // every test.
    sentAt.clear();
    captureRequestedAt.clear();
    // Started before the page exists, so times count from before its constructor starts the
    // start-up timers.
    sinceBuilt.start();
    tab = new zr7710bt_tab(nullptr);
    // The spy and the timing connection are both made before control returns to the event loop, so
    // no start-up query, the earliest due at 100 ms, escapes them.
    sent = new QSignalSpy(tab, SIGNAL(sendBTmsg(QString)));
    // The lambda ignores the text and only stamps the time; the spy keeps the text.
    connect(tab, &zr7710bt_tab::sendBTmsg, this, [this] { sentAt << sinceBuilt.elapsed(); });
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
}

void BtPageTest::cleanup()
{
    // Deleting nullptr does nothing, so this also holds when a test has already removed the page
    // and the spy.
    delete sent;
    delete tab;
    tab = nullptr;
    // Deleting the QTemporaryDir removes the folder along with every file the test wrote there.
    delete dir;
}

void BtPageTest::waitForStartUp()
{
    // QTRY_COMPARE runs the event loop and polls, for up to its default five seconds, until all
    // five queries have gone out in this order. The last one is due about 1100 ms after the page
    // is built.
    QTRY_COMPARE(texts(*sent), startUpQueries);
    sent->clear();
}

void BtPageTest::answerCaptures(const Reply& reply, int delayMs)
{
    // Runs for every command. For "CAPT:STRE 1024$", mid(10) gives "1024$", and chopping the '$'
    // leaves 1024. index is the number of capture requests seen so far, so the first one is 0.
    connect(tab, &zr7710bt_tab::sendBTmsg, this, [this, reply, delayMs](const QString& text) {
        if (!text.startsWith("CAPT:STRE "))
            return;
        const int index = captureRequestedAt.size();
        captureRequestedAt << sinceBuilt.elapsed();
        const QByteArray frame = reply(index, text.mid(10).chopped(1).toInt());
        // An empty reply starts no timer, which stands for a frame lost on the link. With tab as
        // the context object, the timer is dropped if the page is deleted first.
        if (!frame.isEmpty())
            QTimer::singleShot(delayMs, tab, [this, frame] { tab->parseBTmsg(frame); });
    });
}

QVector<double> BtPageTest::keys(int page) const
{
    // Walks the graph's data in key order. graphOf is looked up again each round for the end
    // iterator.
    QVector<double> k;
    for (auto it = graphOf(page)->data()->constBegin(); it != graphOf(page)->data()->constEnd();
         ++it)
        k << it->key;
    return k;
}

QVector<double> BtPageTest::values(int page) const
{
    QVector<double> v;
    for (auto it = graphOf(page)->data()->constBegin(); it != graphOf(page)->data()->constEnd();
         ++it)
        v << it->value;
    return v;
}

void BtPageTest::editField(const char* name, const QString& text)
{
    auto* field = child<QLineEdit>(name);
    field->setText(text);
    emit field->editingFinished();
}

void BtPageTest::startUpQueriesAtTheirTimes()
{
    // The single-shot timers the constructor starts, as the event dispatcher
    // holds them: one each for the RF state (100 ms), ramp time (300 ms),
    // sweep type (400 ms), frequencies (1000 ms) and tune (1500 ms).
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    QList<int> intervals;
    {
        // The page made in init already exists, so its timers are already in `before`. Only timers
        // created by other's constructor count, and they are read while other is still alive,
        // before the block ends and destroys it.
        const QObjectList before = dispatcher->children();
        zr7710bt_tab other(nullptr);
        for (QObject* timer : dispatcher->children()) {
            if (before.contains(timer)
                || qstrcmp(timer->metaObject()->className(), "QSingleShotTimer") != 0)
                continue;
            for (const QAbstractEventDispatcher::TimerInfo& info :
                 dispatcher->registeredTimers(timer))
                intervals << info.interval;
        }
    }
    // Sorted so the comparison does not depend on the order in which the dispatcher lists its
    // children.
    std::sort(intervals.begin(), intervals.end());
    QCOMPARE(intervals, (QList<int>{100, 300, 400, 1000, 1500}));

    // RF state first, then ramp time, sweep type and the two frequencies, each
    // when its timer fires; the start frequency follows its stop frequency
    // after the pause.
    waitForStartUp();
    // Expected send times in ms after construction. Each query may come no earlier than its time
    // and less than 250 ms after it; for example, the ramp time query passes anywhere in [300,
    // 550).
    const QList<qint64> due{100, 300, 400, 1000, 1100};
    QCOMPARE(sentAt.size(), due.size());
    for (int i = 0; i < due.size(); ++i)
        QVERIFY2(sentAt[i] >= due[i] && sentAt[i] < due[i] + 250,
                 qPrintable(QString("%1 at %2 ms, due at %3 ms")
                                .arg(startUpQueries[i])
                                .arg(sentAt[i])
                                .arg(due[i])));
    // qMax keeps the wait at zero if 1700 ms have already passed.
    QTest::qWait(qMax(0, int(1700 - sinceBuilt.elapsed()))); // tune() at 1500 ms sends nothing
    QCOMPARE(texts(*sent), QStringList());
}

void BtPageTest::controls_data()
{
    // action picks a branch in controls(). commands is every sendBTmsg the action causes, in
    // order.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("commands");

    // controls() types "24.05", "24.15 " and "2.5" first. The trailing space of the stop frequency
    // reaches the command unchanged, and the set commands are followed by read-backs, stop first.
    QTest::newRow("Set frequencies")
        << "setFreqs"
        << QStringList{"SWEEP:FREQSTAR 24.05$", "SWEEP:FREQSTOP 24.15 $", "SWEEP:FREQSTOP?$",
                       "SWEEP:FREQSTAR?$"};
    QTest::newRow("Return in the stop frequency")
        << "returnInStop"
        << QStringList{"SWEEP:FREQSTAR 24.05$", "SWEEP:FREQSTOP 24.15 $", "SWEEP:FREQSTOP?$",
                       "SWEEP:FREQSTAR?$"};
    QTest::newRow("Set ramp time")
        << "setRamp" << QStringList{"SWEEP:RAMPTIME 2.5$", "SWEEP:RAMPTIME?$"};
    // The RF button toggles from the last state the kit reported. With no reply yet it switches
    // on, after "RFPOW:1" it switches off, and either way it then asks for the state again.
    QTest::newRow("RF before any reply switches on")
        << "rf" << QStringList{"POWE:RF 1$", "POWE:RF?$"};
    QTest::newRow("RF when the kit said on switches off")
        << "rfAfterOn" << QStringList{"POWE:RF 0$", "POWE:RF?$"};
    // A sweep type click sends that type's number and then a start. These rows give 3 for
    // continuous wave, 2 for two-way continuous and 0 for one-way single.
    QTest::newRow("Continuous Wave click") << "cw" << QStringList{"SWEEP:TYPE 3$", "SWEEP:START$"};
    QTest::newRow("click on the selected type sends again")
        << "sameType" << QStringList{"SWEEP:TYPE 2$", "SWEEP:START$"};
    QTest::newRow("1 way single click") << "oneWay" << QStringList{"SWEEP:TYPE 0$", "SWEEP:START$"};
    QTest::newRow("Start Sweep") << "start" << QStringList{"SWEEP:START$"};
    QTest::newRow("Stop Sweep") << "stop" << QStringList{"SWEEP:STOP$"};
    QTest::newRow("Collect") << "collect" << QStringList{"CAPT:STRE 1024$"};
    QTest::newRow("Return in the sample count")
        << "returnInSamples" << QStringList{"CAPT:STRE 256$"};
    // A count that is not a number goes out as 0; it is not refused.
    QTest::newRow("Collect with a count that is no number")
        << "collectText" << QStringList{"CAPT:STRE 0$"};
    // Switching continuous capture on sends nothing by itself. The first request follows the next
    // data reply, as continuousCollection shows.
    QTest::newRow("continuous capture on sends nothing") << "continuousOn" << QStringList{};
}

void BtPageTest::controls()
{
    QFETCH(QString, action);
    QFETCH(QStringList, commands);

    // Waiting and clearing first keeps the start-up queries, due up to 1100 ms after construction,
    // out of the commands under test.
    waitForStartUp();
    child<QLineEdit>("startFreq_txt")->setText("24.05");
    child<QLineEdit>("stopFreq_txt")->setText("24.15 ");
    child<QLineEdit>("ramptime_txt")->setText("2.5");

    if (action == "setFreqs") {
        QTest::mouseClick(child<QPushButton>("setFreqs_btn"), Qt::LeftButton);
    } else if (action == "returnInStop") {
        QTest::keyClick(child<QLineEdit>("stopFreq_txt"), Qt::Key_Return);
    } else if (action == "setRamp") {
        QTest::mouseClick(child<QPushButton>("setRamp_btn"), Qt::LeftButton);
    } else if (action == "rf") {
        QTest::mouseClick(child<QPushButton>("rf_power_btn"), Qt::LeftButton);
    } else if (action == "rfAfterOn") {
        // Stands for the kit reporting RF on, so the click that follows switches it off.
        tab->parseBTmsg("RFPOW:1:END\r\n");
        QTest::mouseClick(child<QPushButton>("rf_power_btn"), Qt::LeftButton);
    } else if (action == "cw") {
        QTest::mouseClick(child<QRadioButton>("continuousWave_rdbtn"), Qt::LeftButton);
    } else if (action == "sameType") {
        QTest::mouseClick(child<QRadioButton>("twoWayCont_rdbtn"), Qt::LeftButton);
    } else if (action == "oneWay") {
        QTest::mouseClick(child<QRadioButton>("oneWaySingle_rdbtn"), Qt::LeftButton);
    } else if (action == "start") {
        QTest::mouseClick(child<QPushButton>("start_btn"), Qt::LeftButton);
    } else if (action == "stop") {
        QTest::mouseClick(child<QPushButton>("stop_btn"), Qt::LeftButton);
    } else if (action == "collect") {
        QTest::mouseClick(child<QPushButton>("collect_btn"), Qt::LeftButton);
    } else if (action == "returnInSamples") {
        child<QLineEdit>("numSamples_txt")->setText("256");
        QTest::keyClick(child<QLineEdit>("numSamples_txt"), Qt::Key_Return);
    } else if (action == "collectText") {
        child<QLineEdit>("numSamples_txt")->setText("lots");
        QTest::mouseClick(child<QPushButton>("collect_btn"), Qt::LeftButton);
    } else if (action == "continuousOn") {
        QTest::mouseClick(child<QPushButton>("continuousCapture_btn"), Qt::LeftButton);
        QCOMPARE(child<QPushButton>("continuousCapture_btn")->text(),
                 QStringLiteral("Stop Capture"));
    } else {
        QFAIL("unknown action");
    }
    // Compared right after the action with no event loop run, so each expected command must go out
    // during the click or key press itself.
    QCOMPARE(texts(*sent), commands);
}

void BtPageTest::replies_data()
{
    // Each frame is handed to parseBTmsg on its own. The rows show that the keyword is matched
    // anywhere in the text before the first colon ("xSTOPFy"), that RAMP is tested before TYPE
    // ("RAMPTYPE" counts as a ramp reply), that the second field is shown as text, and that
    // matching is case-sensitive.
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QStringList>("fields"); // start, stop, ramp afterwards
    QTest::addColumn<QString>("checked");    // the sweep button checked afterwards
    QTest::addColumn<int>("rf");             // -1: no rf_on; else its argument
    QTest::addColumn<QString>("log");        // a diagnostic line expected, or empty

    const QStringList before{"1", "2", "3"};
    QTest::newRow("STARTF") << QByteArray("STARTF:5.8:END\r\n") << QStringList{"5.8", "2", "3"}
                            << "twoWayCont_rdbtn" << -1 << "";
    QTest::newRow("STOPF anywhere in field 0")
        << QByteArray("xSTOPFy:24.25:END\r\n") << QStringList{"1", "24.25", "3"}
        << "twoWayCont_rdbtn" << -1 << "";
    QTest::newRow("RAMP before TYPE")
        << QByteArray("RAMPTYPE:0.5:END\r\n") << QStringList{"1", "2", "0.5"} << "twoWayCont_rdbtn"
        << -1 << "";
    QTest::newRow("value shown as received")
        << QByteArray("STARTF: 24.0 GHz:END\r\n") << QStringList{" 24.0 GHz", "2", "3"}
        << "twoWayCont_rdbtn" << -1 << "";
    QTest::newRow("TYPE 3") << QByteArray("TYPE:3:END\r\n") << before << "continuousWave_rdbtn"
                            << -1 << "";
    QTest::newRow("TYPE 0") << QByteArray("TYPE:0:END\r\n") << before << "oneWaySingle_rdbtn" << -1
                            << "";
    QTest::newRow("TYPE 1") << QByteArray("TYPE:1:END\r\n") << before << "twoWaySingle_rdbtn" << -1
                            << "";
    // A type outside 0..3 leaves the checked button as it was and only logs the debug line.
    QTest::newRow("TYPE 7 changes nothing")
        << QByteArray("TYPE:7:END\r\n") << before << "twoWayCont_rdbtn" << -1
        << "sweepTypeCheck: bad return value";
    QTest::newRow("RFPOW 1") << QByteArray("RFPOW:1:END\r\n") << before << "twoWayCont_rdbtn" << 1
                             << "";
    QTest::newRow("RFPOW 0") << QByteArray("RFPOW:0:END\r\n") << before << "twoWayCont_rdbtn" << 0
                             << "";
    QTest::newRow("RFPOW 2") << QByteArray("RFPOW:2:END\r\n") << before << "twoWayCont_rdbtn" << -1
                             << "rfPowerCheck: bad return value";
    // A value that is not a number reads as 0. RF then shows off, rf_on(false) is emitted and the
    // style turns red; the TYPE row below likewise checks one-way single.
    QTest::newRow("RFPOW not a number reads as off")
        << QByteArray("RFPOW:on:END\r\n") << before << "twoWayCont_rdbtn" << 0
        << "rfPowerCheck: not a number, read as 0: \"on\"";
    QTest::newRow("TYPE not a number reads as 0")
        << QByteArray("TYPE:cw:END\r\n") << before << "oneWaySingle_rdbtn" << -1
        << "sweepTypeCheck: not a number, read as 0: \"cw\"";
    // LOCK and FREQ replies, unknown keywords and text with no colon all leave every field, button
    // and style untouched.
    QTest::newRow("LOCK ignored") << QByteArray("LOCK:1:END\r\n") << before << "twoWayCont_rdbtn"
                                  << -1 << "";
    QTest::newRow("FREQ ignored") << QByteArray("FREQ:24:END\r\n") << before << "twoWayCont_rdbtn"
                                  << -1 << "";
    QTest::newRow("unknown keyword ignored")
        << QByteArray("HELLO:24:END\r\n") << before << "twoWayCont_rdbtn" << -1 << "";
    QTest::newRow("no colon at all")
        << QByteArray("garbage\r\n") << before << "twoWayCont_rdbtn" << -1 << "";
    QTest::newRow("keywords are case-sensitive")
        << QByteArray("startf:9:END\r\n") << before << "twoWayCont_rdbtn" << -1 << "";
}

void BtPageTest::replies()
{
    QFETCH(QByteArray, frame);
    QFETCH(QStringList, fields);
    QFETCH(QString, checked);
    QFETCH(int, rf);
    QFETCH(QString, log);

    // Known starting values that no row's reply contains, so a field the reply leaves alone still
    // reads "1", "2" or "3".
    child<QLineEdit>("startFreq_txt")->setText("1");
    child<QLineEdit>("stopFreq_txt")->setText("2");
    child<QLineEdit>("ramptime_txt")->setText("3");
    QSignalSpy rfSpy(tab, SIGNAL(rf_on(bool)));
    // Every parseBTmsg logs "received: " followed by the frame's byte count. ignoreMessage hides
    // that line and also fails the test if it is not logged.
    QTest::ignoreMessage(QtDebugMsg, qPrintable("received: " + QString::number(frame.size())));
    if (!log.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, qPrintable(log));

    tab->parseBTmsg(frame);

    QCOMPARE((QStringList{child<QLineEdit>("startFreq_txt")->text(),
                          child<QLineEdit>("stopFreq_txt")->text(),
                          child<QLineEdit>("ramptime_txt")->text()}),
             fields);
    QVERIFY(child<QRadioButton>(qPrintable(checked))->isChecked());
    // rf_on is emitted once for a value read as 0 or 1 and never for any other reply. The button's
    // style stays empty until then.
    QCOMPARE(rfSpy.size(), rf < 0 ? 0 : 1);
    const QString style = child<QPushButton>("rf_power_btn")->styleSheet();
    if (rf < 0) {
        QCOMPARE(style, QString());
    } else {
        QCOMPARE(rfSpy.at(0).at(0).toBool(), rf == 1);
        QCOMPARE(style,
                 rf == 1 ? QStringLiteral("*{background-color:green}")
                         : QStringLiteral("*{background-color:red}"));
        QCOMPARE(tab->rfOn, rf == 1);
    }
    // A reply never talks back to the kit.
    QTest::qWait(0);
    QVERIFY(!texts(*sent).contains("SWEEP:TYPE 3$"));
    QVERIFY(!texts(*sent).contains("SWEEP:START$"));
}

void BtPageTest::dataReplies_data()
{
    // A data frame is "DATA:", two count bytes, big-endian 16-bit codes and ":END\r\n", so 13
    // bytes of framing. The 16-byte row has 3 payload bytes: 0x1234 is its one sample and the lone
    // 0x56 is dropped.
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QVector<double>>("samples");

    QTest::newRow("full scale and mid scale")
        << dataFrame({0x0000, 0xFFFF, 0x8000})
        << QVector<double>{-2.5, 2.5, 5.0 * 32768 / 65535 - 2.5};
    // Codes whose bytes are ':' or CR LF stay samples, so the payload is read by position, not by
    // searching for delimiters.
    QTest::newRow("bytes that look like colons stay samples")
        << dataFrame({0x3A3A, 0x0D0A}) << QVector<double>{volts(0x3A3A), volts(0x0D0A)};
    QTest::newRow("odd trailing byte ignored")
        << QByteArray("DATA:\x00\x01\x12\x34\x56:END\r\n", 16) << QVector<double>{volts(0x1234)};
    QTest::newRow("13 bytes: no samples")
        << QByteArray("DATA:\x00\x00:END\r\n", 13) << QVector<double>{};
    // "DATA:END\r\n" is 10 bytes, less than the 13 bytes of framing, and gives no samples.
    QTest::newRow("shorter than a header") << QByteArray("DATA:END\r\n") << QVector<double>{};
}

void BtPageTest::dataReplies()
{
    QFETCH(QByteArray, frame);
    QFETCH(QVector<double>, samples);

    tab->parseBTmsg(frame);
    // samples holds volts, converted as volts() does.
    QCOMPARE(tab->samples, samples);
    if (samples.isEmpty())
        return;
    // The raw page (on show) draws them over time, 50 us apart.
    QCOMPARE(values(btpage::RawPage), samples);
    const QVector<double> x = keys(btpage::RawPage);
    QCOMPARE(x.size(), samples.size());
    for (int i = 0; i < x.size(); ++i)
        QCOMPARE(x[i], i * 5e-5);
}

void BtPageTest::spectrumPages_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("sweep"); // start GHz, stop GHz, ramp ms
    QTest::addColumn<double>("peakAt");     // where a 1000 Hz beat must show
    QTest::addColumn<double>("step");       // abscissa per bin
    QTest::addColumn<QString>("xLabel");

    // The bin width: 1024 samples padded to 7N = 7168 points at 20 kHz gives 20000 / 7168 ≈ 2.790
    // Hz, and 7168 / 2 = 3584 bins are drawn. step is this width in the page's unit, and peakAt is
    // the 1000 Hz tone in that unit.
    const double df = 20000.0 / 7168;
    QTest::newRow("spectrum in Hz")
        << 1 << QStringList{"24", "24.2", "1"} << 1000.0 << df << "Frequency (Hz)";
    // Slope 0.2 GHz per ms: 1000 Hz is 1000 * 3e8 / (2 * 2e11) = 0.75 m.
    QTest::newRow("range 24 to 24.2 GHz in 1 ms")
        << 2 << QStringList{"24", "24.2", "1"} << 0.75 << df * 0.75 / 1000 << "Range (m)";
    // A downward sweep gives the same ranges.
    QTest::newRow("range of a falling sweep")
        << 2 << QStringList{"24.25", "24", "1"} << 0.6 << df * 0.6 / 1000 << "Range (m)";
    // Velocity: a 1000 Hz shift at 24 GHz is a mover at 6.25 m/s (2 v f0 / c).
    QTest::newRow("velocity at 24 GHz")
        << 3 << QStringList{"24", "", ""} << 6.25 << df * 6.25 / 1000 << "Velocity (m/s)";
}

void BtPageTest::spectrumPages()
{
    QFETCH(int, page);
    QFETCH(QStringList, sweep);
    QFETCH(double, peakAt);
    QFETCH(double, step);
    QFETCH(QString, xLabel);

    child<QLineEdit>("startFreq_txt")->setText(sweep[0]);
    child<QLineEdit>("stopFreq_txt")->setText(sweep[1]);
    child<QLineEdit>("ramptime_txt")->setText(sweep[2]);
    // The page is on show before the frame arrives, because only the page on show is computed.
    child<QTabWidget>("plot_tab")->setCurrentIndex(page);

    // 1000 Hz is not on a bin (1000 / df = 358.4); the peak is the nearest bin.
    const double amplitude = 0.5;
    tab->parseBTmsg(dataFrame(toneCodes(1024, 1000.0, amplitude)));

    const QVector<double> x = keys(page);
    const QVector<double> y = values(page);
    QCOMPARE(x.size(), 3584);
    QCOMPARE(y.size(), 3584);
    QCOMPARE(x[0], 0.0);
    QVERIFY(std::fabs(x[1] - step) < 1e-9 * step);
    QCOMPARE(y[0], y[1]);
    const int peak = int(std::max_element(y.begin(), y.end()) - y.begin());
    // 1000 / 2.790 = 358.4, so bin 358, at 358 * 20000 / 7168 ≈ 998.9 Hz, is the nearest bin.
    QCOMPARE(peak, 358);
    QVERIFY2(std::fabs(x[peak] - peakAt) <= step, qPrintable(QString::number(x[peak])));
    QCOMPARE(tab->plotOfPage(page)->xAxis->label(), xLabel);
    // A one-line title means no explanatory note. An unusable sweep adds a second line, as
    // unusableSweepIsExplained shows.
    QCOMPARE(tab->plotTitles[page]->text().count('\n'), 0);

    // Level against a direct DFT of the mean-removed samples at the peak's
    // frequency, normalised by the padded length 7N.
    double re = 0, im = 0, mean = 0;
    const QVector<quint16> codes = toneCodes(1024, 1000.0, amplitude);
    for (quint16 c : codes)
        mean += volts(c) / 1024;
    // The peak bin's own frequency, about 998.9 Hz, not 1000 Hz, so the reference samples the same
    // point of the spectrum the page drew.
    const double f = peak * 20000.0 / 7168;
    for (int i = 0; i < 1024; ++i) {
        re += (volts(codes[i]) - mean) * std::cos(2 * M_PI * f * i / 20000.0);
        im -= (volts(codes[i]) - mean) * std::sin(2 * M_PI * f * i / 20000.0);
    }
    // The magnitude is divided by the padded length 7168, taken as 20 log10 and raised by 3 dB.
    // The page's level at the peak must match this within 0.01 dB.
    const double reference = 20 * std::log10(std::hypot(re, im) / 7168) + 3;
    QVERIFY2(std::fabs(y[peak] - reference) < 0.01,
             qPrintable(QString("%1 vs %2").arg(y[peak]).arg(reference)));
}

void BtPageTest::moverReadsAtItsSpeed_data()
{
    // The signs cover a mover going away and one closing in.
    QTest::addColumn<double>("speed"); // m/s, positive away from the kit
    QTest::newRow("0.4 m/s away") << 0.4;
    QTest::newRow("1.5 m/s away") << 1.5;
    QTest::newRow("2.2 m/s closing") << -2.2;
}

void BtPageTest::moverReadsAtItsSpeed()
{
    QFETCH(double, speed);
    // The simulated kit on a continuous wave at 24 GHz: the mover's echo comes
    // back shifted by 2 v f0 / c, its radial speed v.
    kitsim::KitModel model(QStringLiteral("QVKBT0001"), QStringLiteral("1.0.0"), 1);
    // Only the one mover is left in the scene, so its echo gives the strongest bin.
    model.clearTargets();
    model.addTarget(kitsim::Target::mover(3.0, 0.8, speed, 0.5, 10.0));
    QVERIFY(model.setSweepType(kitsim::KitModel::ContinuousWave));
    // On the velocity page the start frequency is f0 = 24 GHz.
    child<QLineEdit>("startFreq_txt")->setText("24");
    child<QTabWidget>("plot_tab")->setCurrentIndex(btpage::DopplerPage);
    tab->parseBTmsg(dataFrame(model.captureFrame(1024)));

    const QVector<double> x = keys(btpage::DopplerPage);
    const QVector<double> y = values(btpage::DopplerPage);
    QCOMPARE(x.size(), 3584);
    // The search starts at bin 1, so bin 0 at zero speed can never win.
    const int peak = int(std::max_element(y.begin() + 1, y.end()) - y.begin());
    const double bin = x[1] - x[0];
    // The axis runs from zero upward, so a closing mover at -2.2 m/s is compared by its magnitude.
    // One bin is 2.790 * 3e8 / (2 * 24e9) ≈ 0.0174 m/s.
    QVERIFY2(std::fabs(x[peak] - std::fabs(speed)) <= bin,
             qPrintable(QStringLiteral("reads %1 m/s (one bin %2 m/s)").arg(x[peak]).arg(bin)));
}

void BtPageTest::unusableSweepIsExplained_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("sweep");

    // Empty fields stand for the state before any reply. The other rows give equal frequencies (no
    // slope), zero ramp time, and a velocity page with no start frequency. Each leaves the graph
    // empty, logs a debug line that starts with the page's name and adds a second line to the
    // title.
    QTest::newRow("range before the kit reported") << 2 << QStringList{"", "", ""};
    QTest::newRow("range with equal frequencies") << 2 << QStringList{"24", "24", "1"};
    QTest::newRow("range with zero ramp time") << 2 << QStringList{"24", "24.2", "0"};
    QTest::newRow("velocity without a start frequency") << 3 << QStringList{"", "24.2", "1"};
}

void BtPageTest::unusableSweepIsExplained()
{
    QFETCH(int, page);
    QFETCH(QStringList, sweep);

    child<QLineEdit>("startFreq_txt")->setText(sweep[0]);
    child<QLineEdit>("stopFreq_txt")->setText(sweep[1]);
    child<QLineEdit>("ramptime_txt")->setText(sweep[2]);
    child<QTabWidget>("plot_tab")->setCurrentIndex(page);
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression(page == 2 ? "^Range Plot: .+" : "^Doppler Plot: .+"));
    tab->parseBTmsg(dataFrame(toneCodes(256, 1000.0, 0.5)));

    QCOMPARE(graphOf(page)->dataCount(), 0);
    QCOMPARE(tab->plotTitles[page]->text().count('\n'), 1);

    // Once the kit has reported a usable sweep, the note goes.
    child<QLineEdit>("startFreq_txt")->setText("24");
    child<QLineEdit>("stopFreq_txt")->setText("24.2");
    child<QLineEdit>("ramptime_txt")->setText("1");
    tab->parseBTmsg(dataFrame(toneCodes(256, 1000.0, 0.5)));
    // With a usable sweep, the same 256-sample frame fills 7 * 256 / 2 = 896 points and the title
    // is one line again.
    QCOMPARE(graphOf(page)->dataCount(), 7 * 256 / 2);
    QCOMPARE(tab->plotTitles[page]->text().count('\n'), 0);
}

void BtPageTest::onlyTheVisiblePageIsComputed()
{
    child<QLineEdit>("startFreq_txt")->setText("24");
    tab->parseBTmsg(dataFrame(toneCodes(100, 1000.0, 0.5)));
    // The raw page is on show after construction, so a frame with a start frequency set still
    // fills only the raw graph.
    QCOMPARE(graphOf(btpage::RawPage)->dataCount(), 100);
    QCOMPARE(graphOf(btpage::SpectrumPage)->dataCount(), 0);
    QCOMPARE(graphOf(btpage::DopplerPage)->dataCount(), 0);

    // Turning to a page draws the current capture there.
    child<QTabWidget>("plot_tab")->setCurrentIndex(btpage::DopplerPage);
    // Turning to the page draws the stored capture there: 7 * 100 / 2 = 350 points, while the page
    // not visited stays empty.
    QCOMPARE(graphOf(btpage::DopplerPage)->dataCount(), 350);
    QCOMPARE(graphOf(btpage::SpectrumPage)->dataCount(), 0);
}

void BtPageTest::continuousCollection()
{
    waitForStartUp();
    auto* button = child<QPushButton>("continuousCapture_btn");
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(tab->continuousMode);

    // Each processed capture asks for the next one.
    QTest::ignoreMessage(QtDebugMsg, "plotting finished");
    tab->parseBTmsg(dataFrame(toneCodes(64, 1000.0, 0.5)));
    // A data reply in continuous mode leads to one request at the numSamples_txt count, which is
    // 1024 unless edited. QTRY is used because the request may wait for the event loop.
    QTRY_COMPARE(texts(*sent), QStringList{"CAPT:STRE 1024$"});

    // An empty capture does not.
    sent->clear();
    // The 13-byte frame has no samples, and no request follows it. The qWait(50) gives a deferred
    // request time to show up.
    tab->parseBTmsg(QByteArray("DATA:\x00\x00:END\r\n", 13));
    QTest::qWait(50);
    QCOMPARE(texts(*sent), QStringList());

    // Switched off, the next capture is the last.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(button->text(), QStringLiteral("Start Continuous Capture"));
    QVERIFY(!tab->continuousMode);
    // With the mode off, the frame is still drawn but nothing more is asked for.
    tab->parseBTmsg(dataFrame(toneCodes(64, 1000.0, 0.5)));
    QTest::qWait(50);
    QCOMPARE(texts(*sent), QStringList());
}

void BtPageTest::continuousCollectionNeverNestsPauses()
{
    // The simulated kit answers each command from the event loop, as the link
    // hands on a reply: inside the pause that follows the request. The next
    // Collect must still not open a pause inside that one; nested, every frame
    // went one pause deeper until the stack ran out.
    kitsim::KitModel model(QStringLiteral("QVKBT0001"), QStringLiteral("1.0.0"), 1);
    // BtFrontEnd turns each command's text into the bytes the modelled kit sends back. rxBuffer is
    // handed to every takeMessages call, which splits those bytes into the messages parseBTmsg is
    // given.
    kitsim::BtFrontEnd kit(model);
    QByteArray rxBuffer;
    int frames = 0;
    int deepest = 0;
    QStringList nested; // commands sent while a pause was open
    auto* button = child<QPushButton>("continuousCapture_btn");
    // tab is the context object and the lambda runs for every command, start-up queries included,
    // so the model also answers those and fills the fields. pauseDepth is sampled at each send and
    // before each frame is handled.
    connect(tab, &zr7710bt_tab::sendBTmsg, tab, [&](const QString& text) {
        deepest = qMax(deepest, tab->pauseDepth);
        if (tab->pauseDepth > 0 && text.startsWith("CAPT:STRE"))
            nested << text;
        const QByteArray reply = kit.receive(text.toUtf8());
        if (reply.isEmpty())
            return;
        // The reply is handed back from the event loop, not from inside sendBTmsg, the way the
        // link delivers replies.
        QTimer::singleShot(0, tab, [&, reply] {
            for (const QByteArray& frame : btframing::takeMessages(rxBuffer, reply).messages) {
                deepest = qMax(deepest, tab->pauseDepth);
                const bool data = frame.startsWith("DATA:");
                tab->parseBTmsg(frame);
                // frames counts data frames only. The 30th turns continuous capture off, and the
                // request already out is still answered, so 30 or 31 frames arrive in all.
                if (data && ++frames == 30)
                    button->click(); // off: the reply to the request in flight is the last
            }
        });
    });
    waitForStartUp();
    // "24" comes from the model's answer to the start-up query, which proves the kit answers
    // before the loop starts. deepest is then reset so start-up does not count.
    QTRY_COMPARE(child<QLineEdit>("startFreq_txt")->text(), QStringLiteral("24"));
    sent->clear();
    deepest = 0;

    button->click();
    // Continuous mode is on first, so Collect's request starts the chain, and each data reply asks
    // for the next.
    QTest::mouseClick(child<QPushButton>("collect_btn"), Qt::LeftButton);
    // Twenty seconds are allowed for about thirty round trips. The qWait(300) that follows lets
    // any late request or reply show up before counting.
    QTRY_VERIFY_WITH_TIMEOUT(!tab->continuousMode && tab->pauseDepth == 0 && frames >= 30, 20000);
    QTest::qWait(300);

    QVERIFY2(deepest <= 1, qPrintable(QString("pauses nested %1 deep").arg(deepest)));
    QVERIFY2(nested.isEmpty(), qPrintable(nested.join(", ")));
    // One request per frame, each answered, the last frame on show.
    QCOMPARE(frames, texts(*sent).size());
    QVERIFY(frames >= 30 && frames <= 31);
    QCOMPARE(texts(*sent).filter("CAPT:STRE 1024$").size(), frames);
    QVERIFY(!tab->captureInFlight);
    QCOMPARE(graphOf(btpage::RawPage)->dataCount(), 1024);
}

void BtPageTest::samplesPerCaptureField_data()
{
    // typed is the text entered, shown is the field's text afterwards, captureSamples is the value
    // stored, and message says whether the dialog appears. A fraction is rounded for display with
    // halves going up (12.7 to 13, -2.5 to -2) but stored as 0. A negative whole number is kept
    // and refused, and text shows 0.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("captureSamples");
    QTest::addColumn<bool>("message");

    QTest::newRow("whole number") << "2048"
                                  << "2048" << 2048 << false;
    QTest::newRow("leading zeros") << "0512"
                                   << "512" << 512 << false;
    QTest::newRow("fraction") << "12.7"
                              << "13" << 0 << true;
    QTest::newRow("half rounds up") << "2.5"
                                    << "3" << 0 << true;
    QTest::newRow("negative half rounds up") << "-2.5"
                                             << "-2" << 0 << true;
    QTest::newRow("negative") << "-5"
                              << "-5" << -5 << true;
    QTest::newRow("zero") << "0"
                          << "0" << 0 << true;
    QTest::newRow("text") << "many"
                          << "0" << 0 << true;
}

void BtPageTest::samplesPerCaptureField()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, captureSamples);
    QFETCH(bool, message);

    // editField emits editingFinished, and the check runs on that signal.
    editField("numSampleCapture_txt", typed);
    QCOMPARE(child<QLineEdit>("numSampleCapture_txt")->text(), shown);
    QCOMPARE(tab->captureSamples, captureSamples);
    QCOMPARE(tab->messageDialog->isVisible(), message);
    if (message)
        QCOMPARE(dialogText(),
                 QStringLiteral("Number of samples must be an integer greater than zero"));
}

void BtPageTest::saveDataWritesTypedFolderAndName()
{
    tab->parseBTmsg(dataFrame({0x0000, 0xFFFF, 0x8000, 0x7FFF}));
    editField("saveLoc_txt", dir->path());
    editField("save_fileName_txt", "frame.txt");
    QTest::mouseClick(child<QPushButton>("save_btn"), Qt::LeftButton);
    // 0x0000 gives -2.5, 0xFFFF gives 2.5, 0x8000 gives 3.81476e-05 and 0x7FFF gives 32767 * 5 /
    // 65535 - 2.5 = -3.81476e-05, one per line.
    QCOMPARE(fileContents(dir->filePath("frame.txt")),
             QByteArray("-2.5\n2.5\n3.81476e-05\n-3.81476e-05\n"));
    QVERIFY(!tab->messageDialog->isVisible());

    // Saving again replaces the file; with no samples it is empty.
    tab->parseBTmsg(QByteArray("DATA:\x00\x00:END\r\n", 13));
    QTest::mouseClick(child<QPushButton>("save_btn"), Qt::LeftButton);
    QCOMPARE(fileContents(dir->filePath("frame.txt")), QByteArray());
}

void BtPageTest::failedSaveIsShown()
{
    tab->parseBTmsg(dataFrame({0x1234}));
    // This folder does not exist and saving does not create it. With the file name field left as
    // it is, the name is data.txt; two debug lines are logged and the dialog names the full path.
    const QString folder = dir->filePath("no/such/folder");
    editField("saveLoc_txt", folder);
    QTest::ignoreMessage(QtDebugMsg, "error opening save file");
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression("^Cannot write .*no/such/folder/data.txt: .+"));
    QTest::mouseClick(child<QPushButton>("save_btn"), Qt::LeftButton);

    QVERIFY(tab->messageDialog->isVisible());
    QVERIFY2(dialogText().contains(folder + "/data.txt"), qPrintable(dialogText()));
    QVERIFY(!QFileInfo::exists(folder));
}

void BtPageTest::cancelledFolderChoiceKeepsFolder()
{
    editField("saveLoc_txt", dir->path());
    editField("saveFolderCapture_txt", dir->path() + "/series");
    for (const char* button : {"browse_btn", "browsCollection_btn"}) {
        // Queued before the click. The folder dialog's own modal loop runs the timer, which closes
        // the dialog and so cancels the choice. The page then logs the empty answer as "\"\"".
        QTimer::singleShot(0, [] {
            if (QWidget* dialog = QApplication::activeModalWidget())
                dialog->close();
        });
        QTest::ignoreMessage(QtDebugMsg, "\"\"");
        QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton);
    }
    // After both cancels, the save location, its field and the capture folder still hold what was
    // typed.
    QCOMPARE(tab->saveLocation, dir->path());
    QCOMPARE(child<QLineEdit>("saveLoc_txt")->text(), dir->path());
    QCOMPARE(tab->captureFolder, dir->path() + "/series");
}

void BtPageTest::tooManySamplesAreRefused_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("action");
    QTest::newRow("Collect") << "numSamples_txt"
                             << "collect_btn";
    QTest::newRow("continuous capture") << "numSamples_txt"
                                        << "continuousCapture_btn";
    QTest::newRow("timed collection") << "numSampleCapture_txt"
                                      << "startCapture_btn";
}

void BtPageTest::tooManySamplesAreRefused()
{
    // Counts the spectrum pages cannot take (7N above 524288 points) are
    // refused before anything goes to the kit; the field then offers the
    // largest count there is.
    QFETCH(QString, field);
    QFETCH(QString, action);
    waitForStartUp();
    editField("numCaptures_txt", "1");
    editField("captureInterval_txt", "0");
    // 7 * 74899 = 524293 is above 524288, while 7 * 74898 = 524286 fits. For the timed row, the
    // check already runs on editing and corrects the field, so no button is clicked before the
    // assertions. The one capture and zero interval keep that series short.
    editField(qPrintable(field), "74899");
    if (action == "continuousCapture_btn") {
        QTest::mouseClick(child<QPushButton>("continuousCapture_btn"), Qt::LeftButton);
        // In continuous mode the count is checked when a data reply leads to the next request. The
        // refusal also turns the mode off.
        tab->parseBTmsg(dataFrame({1, 2})); // the loop asks for its next frame
        QTRY_VERIFY(!tab->continuousMode);
        QCOMPARE(child<QPushButton>("continuousCapture_btn")->text(),
                 QStringLiteral("Start Continuous Capture"));
    } else if (action == "collect_btn") {
        QTest::mouseClick(child<QPushButton>(qPrintable(action)), Qt::LeftButton);
    }
    QVERIFY(tab->messageDialog->isVisible());
    QCOMPARE(dialogText(), QStringLiteral("Number of samples must be at most 74898"));
    QCOMPARE(child<QLineEdit>(qPrintable(field))->text(), QStringLiteral("74898"));

    // The largest count itself goes out, and its reply is awaited whole.
    if (action == "startCapture_btn") {
        QCOMPARE(tab->captureSamples, 74898);
        // The corrected count is accepted and goes out unchanged.
        QTest::mouseClick(child<QPushButton>(qPrintable(action)), Qt::LeftButton);
    }
    QTest::qWait(50);
    QCOMPARE(texts(*sent),
             action == "startCapture_btn" ? QStringList{"CAPT:STRE 74898$"} : QStringList());
    // 13 bytes of framing plus 2 * 74898 code bytes = 149809 bytes awaited. Collect and continuous
    // capture sent nothing, so nothing is awaited for them.
    QCOMPARE(tab->awaitedReplyBytes(), action == "startCapture_btn" ? 13 + 2 * 74898 : 0);
}

void BtPageTest::pageGoneUnderItsFolderDialog_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("Save Location") << "browse_btn";
    QTest::newRow("Data Collection folder") << "browsCollection_btn";
}

void BtPageTest::pageGoneUnderItsFolderDialog()
{
    // The page is deleted while its own folder dialog is open (the dialog goes
    // with it): the program lives on and the dialog's answer goes nowhere.
    QFETCH(QString, button);
    QPointer<zr7710bt_tab> page = tab;
    QPointer<QWidget> dialogSeen;
    bool opened = false;
    // Runs inside the folder dialog's modal loop. It records the active modal widget, checks that
    // its parent is the page, then deletes the page, and the dialog goes with it.
    QTimer::singleShot(100, this, [&] {
        dialogSeen = QApplication::activeModalWidget();
        opened = dialogSeen && dialogSeen->parentWidget() == page;
        delete tab;
        tab = nullptr;
    });
    // The spy is removed and nulled first, so cleanup finds both pointers null.
    delete sent;
    sent = nullptr;
    // click() does not return until the dialog's loop ends. That happens only after the timer
    // above has deleted the page.
    child<QPushButton>(qPrintable(button))->click();
    QVERIFY(opened);
    QVERIFY(!page);
    QVERIFY(dialogSeen.isNull());
    // Lets any events left from the dialog's end run while the page is gone.
    QTest::qWait(50);
}

void BtPageTest::timedFilesHoldTheirOwnReplies()
{
    waitForStartUp();
    editField("saveFolderCapture_txt", dir->path());
    editField("saveNameCapture_txt", "run.dat");
    editField("numCaptures_txt", "3");
    editField("numSampleCapture_txt", "2");
    editField("captureInterval_txt", "0");
    // Each capture request is answered 300 ms later with its own codes: index 0 gets 0x1000..,
    // index 1 gets 0x2000.., and so on.
    answerCaptures([](int index, int n) { return dataFrame(replyCodes(index, n)); }, 300);

    // A Collect still waiting for its reply when the series starts: one
    // request is in flight at a time, so the series' first waits for it.
    QTest::mouseClick(child<QPushButton>("collect_btn"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>("startCapture_btn"), Qt::LeftButton);
    // Right after both clicks, only Collect's 1024-sample request is out. The series holds its
    // first request until that reply arrives.
    QCOMPARE(texts(*sent), QStringList{"CAPT:STRE 1024$"});
    // Nothing is written before the replies are in.
    QVERIFY(QDir(dir->path()).entryList(QDir::Files).isEmpty());

    // Collect's reply took index 0, so run0.dat to run2.dat hold replies 1 to 3. The capture
    // number goes in before the ".dat" suffix.
    QTRY_COMPARE_WITH_TIMEOUT(QDir(dir->path()).entryList(QDir::Files),
                              (QStringList{"run0.dat", "run1.dat", "run2.dat"}), 5000);
    // captureCount reaches 0 once every request of the series has been sent.
    QTRY_COMPARE(tab->captureCount, 0);
    QCOMPARE(texts(*sent),
             (QStringList{"CAPT:STRE 1024$", "CAPT:STRE 2$", "CAPT:STRE 2$", "CAPT:STRE 2$"}));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(fileContents(dir->filePath(QString("run%1.dat").arg(i))),
                 sampleLines(replyCodes(i + 1, 2)));
    // Each request went after the reply before it.
    for (int i = 1; i < captureRequestedAt.size(); ++i)
        QVERIFY2(captureRequestedAt[i] - captureRequestedAt[i - 1] >= 300,
                 qPrintable(QString("request %1 %2 ms after the one before")
                                .arg(i)
                                .arg(captureRequestedAt[i] - captureRequestedAt[i - 1])));
    QVERIFY(!tab->messageDialog->isVisible());

    // A later frame nobody asked for is shown, not written.
    QTest::ignoreMessage(QtDebugMsg, "DATA reply with no capture waiting for it: shown, not saved");
    // The frame is taken as the samples on show, but no fourth file appears.
    tab->parseBTmsg(dataFrame({7, 8}));
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files).size(), 3);
    QCOMPARE(tab->samples, (QVector<double>{volts(7), volts(8)}));
}

void BtPageTest::slowReplyLandsInItsOwnFile()
{
    // At 9600 baud a 1024-sample frame takes about 2.15 s, longer than the
    // default 2 s interval: the reply to one series can come after the next
    // series has been started. The next series' request waits for it.
    waitForStartUp();
    editField("saveFolderCapture_txt", dir->path());
    editField("numCaptures_txt", "1");
    editField("saveNameCapture_txt", "first.txt");
    // Default sample count of 1024 and default interval. Nothing answers, so the single request
    // stays unanswered while captureCount drops to 0.
    QTest::mouseClick(child<QPushButton>("startCapture_btn"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(tab->captureCount, 0, 3000);

    editField("saveNameCapture_txt", "second.txt");
    QTest::mouseClick(child<QPushButton>("startCapture_btn"), Qt::LeftButton);
    QTest::qWait(150);
    // 150 ms after the second start, only the first series' request is out. The second waits for
    // the first series' reply.
    QCOMPARE(texts(*sent), QStringList{"CAPT:STRE 1024$"});
    const QVector<quint16> first = toneCodes(1024, 1000.0, 0.5);
    const QVector<quint16> second = toneCodes(1024, 2000.0, 0.5);
    // This reply belongs to the first series and releases the second series' request. The next
    // frame then answers that request.
    tab->parseBTmsg(dataFrame(first));
    QTRY_COMPARE(texts(*sent), (QStringList{"CAPT:STRE 1024$", "CAPT:STRE 1024$"}));
    tab->parseBTmsg(dataFrame(second));

    QCOMPARE(QDir(dir->path()).entryList(QDir::Files), (QStringList{"first0.txt", "second0.txt"}));
    QCOMPARE(fileContents(dir->filePath("first0.txt")), sampleLines(first));
    QCOMPARE(fileContents(dir->filePath("second0.txt")), sampleLines(second));
    // Not this series' link being slow: nothing to say.
    QVERIFY(!tab->messageDialog->isVisible());
}

void BtPageTest::deadlineCountsFromItsOwnRequest()
{
    // A reply just within its request's time-out is its own; the next
    // request's time-out starts at that request, not at the reply before.
    waitForStartUp();
    editField("saveFolderCapture_txt", dir->path());
    editField("numCaptures_txt", "2");
    editField("numSampleCapture_txt", "2");
    editField("captureInterval_txt", "0");
    // For 2 samples the time-out is 2 * 17 / 960 s + 2 s ≈ 2035 ms, so the first reply comes about
    // 300 ms before it would run out, and the second request gets no reply at all.
    const int timeout = int(btpage::replyTimeoutMs(2));
    answerCaptures(
        [](int index, int n) {
            return index == 0 ? dataFrame(replyCodes(index, n)) : QByteArray();
        },
        timeout - 300);
    QTest::mouseClick(child<QPushButton>("startCapture_btn"), Qt::LeftButton);

    QTRY_COMPARE_WITH_TIMEOUT(QDir(dir->path()).entryList(QDir::Files), QStringList{"data0.txt"},
                              timeout);
    QCOMPARE(fileContents(dir->filePath("data0.txt")), sampleLines(replyCodes(0, 2)));
    // With a zero interval, the second request follows the first reply at once.
    QTRY_COMPARE(captureRequestedAt.size(), 2);
    QVERIFY(!tab->messageDialog->isVisible());

    // The second is given up one time-out after it was sent, and said under its own name.
    const QString lost =
        QString("No samples came back for %1/data1.txt; not written.").arg(dir->path());
    QTRY_VERIFY_WITH_TIMEOUT(tab->messageDialog->isVisible(), 2 * timeout);
    // Measured from the second request itself. The message must come at least one time-out later
    // and less than 300 ms after that.
    const qint64 givenUpAfter = sinceBuilt.elapsed() - captureRequestedAt[1];
    QVERIFY2(givenUpAfter >= timeout && givenUpAfter < timeout + 300,
             qPrintable(QString::number(givenUpAfter)));
    QCOMPARE(dialogText(), lost);
    // Once given up, no request counts as in flight.
    QVERIFY(!tab->captureInFlight);

    // Its reply, should it still come, is shown and not written.
    QTest::ignoreMessage(QtDebugMsg, "DATA reply with no capture waiting for it: shown, not saved");
    tab->parseBTmsg(dataFrame(replyCodes(1, 2)));
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList{"data0.txt"});
}

void BtPageTest::oneBadReplyShiftsNoFile_data()
{
    // The second request's reply is lost (-1), or carries 4 or 1 samples instead of 2. message is
    // filled in with the folder.
    QTest::addColumn<int>("replySamples"); // of the reply to the second request; -1: lost
    QTest::addColumn<QString>("message");  // %1: the folder

    QTest::newRow("lost") << -1 << "No samples came back for %1/data1.txt; not written.";
    QTest::newRow("run into the next (more samples)")
        << 4
        << "4 samples came back where 2 were asked for; "
           "%1/data1.txt not written.";
    QTest::newRow("cut short (fewer samples)") << 1
                                               << "1 samples came back where 2 were asked for; "
                                                  "%1/data1.txt not written.";
}

void BtPageTest::oneBadReplyShiftsNoFile()
{
    // One reply of a series goes wrong: every other file still holds the
    // reply to its own request, and the one that went wrong is said by name.
    QFETCH(int, replySamples);
    QFETCH(QString, message);
    waitForStartUp();
    editField("saveFolderCapture_txt", dir->path());
    editField("numCaptures_txt", "4");
    editField("numSampleCapture_txt", "2");
    editField("captureInterval_txt", "0.1");
    // Only reply index 1 goes wrong. All others come 30 ms after their request, each with its own
    // codes.
    answerCaptures(
        [replySamples](int index, int n) {
            if (index != 1)
                return dataFrame(replyCodes(index, n));
            return replySamples < 0 ? QByteArray() : dataFrame(replyCodes(index, replySamples));
        },
        30);
    QTest::mouseClick(child<QPushButton>("startCapture_btn"), Qt::LeftButton);

    const QStringList files{"data0.txt", "data2.txt", "data3.txt"};
    // data1.txt is missing, and data2.txt and data3.txt hold replies 2 and 3, not moved up by one.
    QTRY_COMPARE_WITH_TIMEOUT(QDir(dir->path()).entryList(QDir::Files), files, 5000);
    QTRY_COMPARE(tab->captureCount, 0);
    QCOMPARE(captureRequestedAt.size(), 4);
    for (int i : {0, 2, 3})
        QCOMPARE(fileContents(dir->filePath(QString("data%1.txt").arg(i))),
                 sampleLines(replyCodes(i, 2)));
    QVERIFY(tab->messageDialog->isVisible());
    QCOMPARE(dialogText(), message.arg(dir->path()));
}

void BtPageTest::slowLinkSetsThePace()
{
    // Each reply takes longer than the interval: the series waits for each
    // before it asks again, says so once, and every file is its own.
    waitForStartUp();
    editField("saveFolderCapture_txt", dir->path());
    editField("numCaptures_txt", "3");
    editField("numSampleCapture_txt", "2");
    editField("captureInterval_txt", "0.05");
    // Replies take 250 ms against a 50 ms interval, so the link, not the interval, sets the pace.
    answerCaptures([](int index, int n) { return dataFrame(replyCodes(index, n)); }, 250);
    QTest::mouseClick(child<QPushButton>("startCapture_btn"), Qt::LeftButton);

    QTRY_COMPARE_WITH_TIMEOUT(QDir(dir->path()).entryList(QDir::Files),
                              (QStringList{"data0.txt", "data1.txt", "data2.txt"}), 5000);
    QTRY_COMPARE(tab->captureCount, 0);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(fileContents(dir->filePath(QString("data%1.txt").arg(i))),
                 sampleLines(replyCodes(i, 2)));
    QCOMPARE(captureRequestedAt.size(), 3);
    // Each request waits for the reply before it, so requests are at least 250 ms apart.
    for (int i = 1; i < 3; ++i)
        QVERIFY(captureRequestedAt[i] - captureRequestedAt[i - 1] >= 250);
    QVERIFY(tab->messageDialog->isVisible());
    // The slow link is reported once, in the dialog.
    QCOMPARE(dialogText(),
             QStringLiteral("The Bluetooth link takes longer than the collection interval for a "
                            "capture: the captures follow one another as fast as the link "
                            "carries them."));
}

void BtPageTest::unansweredSeriesIsReported()
{
    waitForStartUp();
    editField("saveFolderCapture_txt", dir->path());
    editField("numCaptures_txt", "1");
    editField("numSampleCapture_txt", "2");
    editField("captureInterval_txt", "0");
    // ≈2035 ms for 2 samples. Nothing answers this series.
    const int timeout = int(btpage::replyTimeoutMs(2));
    QTest::mouseClick(child<QPushButton>("startCapture_btn"), Qt::LeftButton);
    QTRY_COMPARE(tab->captureCount, 0);

    // Not given up while the reply may still come ...
    QTest::qWait(timeout - 300);
    QVERIFY(!tab->messageDialog->isVisible());

    // ... and then said, naming the file that is not written.
    const QString lost =
        QString("No samples came back for %1/data0.txt; not written.").arg(dir->path());
    const QByteArray expired =
        "no reply to \"CAPT:STRE 2$\" within " + QByteArray::number(timeout) + " ms";
    QTest::ignoreMessage(QtDebugMsg, expired.constData());
    QTest::ignoreMessage(QtDebugMsg, qPrintable(lost));
    // The message must come within 1.5 s more, along with the two expected debug lines.
    QTRY_VERIFY_WITH_TIMEOUT(tab->messageDialog->isVisible(), 1500);
    QCOMPARE(dialogText(), lost);
    QVERIFY(!tab->captureInFlight);

    // The next series' reply goes to the next series' file, not the lost one.
    editField("saveNameCapture_txt", "next.txt");
    QTest::mouseClick(child<QPushButton>("startCapture_btn"), Qt::LeftButton);
    QTRY_COMPARE(tab->captureCount, 0);
    // This hand-fed reply now answers the new series' request and is written as next0.txt, not as
    // the lost data0.txt.
    tab->parseBTmsg(dataFrame({1, 2}));
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList{"next0.txt"});
    QCOMPARE(fileContents(dir->filePath("next0.txt")), sampleLines({1, 2}));
}

void BtPageTest::timedSeriesWithNoCapturesSendsNothing()
{
    waitForStartUp();
    editField("numCaptures_txt", "none");
    // Text that is not a number becomes "0", and a series of zero captures sends nothing.
    QCOMPARE(child<QLineEdit>("numCaptures_txt")->text(), QStringLiteral("0"));
    QTest::mouseClick(child<QPushButton>("startCapture_btn"), Qt::LeftButton);
    QTest::qWait(50);
    QCOMPARE(texts(*sent), QStringList());
    QCOMPARE(tab->captureCount, 0);
}

void BtPageTest::timedSeriesWithoutSaveWritesNothing()
{
    waitForStartUp();
    editField("saveFolderCapture_txt", dir->path());
    editField("numCaptures_txt", "2");
    editField("numSampleCapture_txt", "2");
    editField("captureInterval_txt", "0");
    // Clicking the box unchecks it and clears saveCaptures. The series then runs without writing.
    QTest::mouseClick(child<QCheckBox>("saveData_ckbx"), Qt::LeftButton);
    QVERIFY(!child<QCheckBox>("saveData_ckbx")->isChecked());
    QVERIFY(!tab->saveCaptures);
    answerCaptures([](int index, int n) { return dataFrame(replyCodes(index, n)); }, 20);

    QTest::mouseClick(child<QPushButton>("startCapture_btn"), Qt::LeftButton);
    // Both requests go out and are answered 20 ms after each.
    QTRY_VERIFY(tab->captureCount == 0 && !tab->captureInFlight && texts(*sent).size() == 2);
    QCOMPARE(texts(*sent), (QStringList{"CAPT:STRE 2$", "CAPT:STRE 2$"}));

    // Shown, not written, and nothing reported lost.
    QTRY_COMPARE(tab->samples,
                 (QVector<double>{volts(replyCodes(1, 2)[0]), volts(replyCodes(1, 2)[1])}));
    QVERIFY(QDir(dir->path()).entryList(QDir::Files).isEmpty());
    QVERIFY(!tab->captureInFlight);
    QVERIFY(!tab->messageDialog->isVisible());
}

void BtPageTest::replyTimeouts_data()
{
    QTest::addColumn<int>("samples");
    QTest::addColumn<double>("seconds");

    // Twice the frame's time at 960 bytes a second, and two seconds more.
    QTest::newRow("1024 samples") << 1024 << 2 * 2061 / 960.0 + 2;
    QTest::newRow("largest frame") << 4096 << 2 * 8205 / 960.0 + 2;
    QTest::newRow("two samples") << 2 << 2 * 17 / 960.0 + 2;
    QTest::newRow("none") << 0 << 2 * 13 / 960.0 + 2;
}

void BtPageTest::replyTimeouts()
{
    QFETCH(int, samples);
    QFETCH(double, seconds);
    const qint64 ms = btpage::replyTimeoutMs(samples);
    // The value may be up to 2 ms above the exact figure but never below it; for 1024 samples,
    // 6294 or 6295 ms pass.
    QVERIFY2(ms >= seconds * 1000 && ms <= seconds * 1000 + 2, qPrintable(QString::number(ms)));
}

// Builds the application object and runs each private slot as a test, with init before it and
// cleanup after it.
QTEST_MAIN(BtPageTest)
#include "test_btpage.moc"
