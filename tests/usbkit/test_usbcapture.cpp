// The USB kit page's captures against a scripted kit: what Collect, the
// continuous loop and the timed series send and read, what they make of the
// replies, and how each one ends.
#include "dsp/samplefile.h"
#include "framekit.h"
#include "logcapture.h"
#include "widgets/parameterdialog.h"

#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace usbtabtest;

namespace {

// The calls of a Collect or series frame of n samples read with `queries` replies.
QStringList frameCalls(int n, int queries)
{
    QStringList calls{"viOpen " + kitResource, "viPrintf CAPT:FRAM " + QString::number(n) + "\n"};
    for (int i = 0; i < queries; ++i)
        calls << query("CAPT:FRAM?\n");
    return calls << "viClose";
}

// Code of sample i of frame f: distinct for every sample of the first frames.
quint16 marked(int f, int i)
{
    return quint16(1000 * f + i);
}

double volts(int code)
{
    return -2.5 + 5.0 * code / 65535.0;
}

void collect(Kit& kit)
{
    kit.child<QPushButton>("collect_btn")->click();
}

// The page's own lines about the frames it read (not the history's).
QStringList frameLines(const QStringList& log)
{
    QStringList lines;
    for (const QString& l : log)
        if (l.startsWith(QLatin1String("Frame ")))
            lines << l;
    return lines;
}

// The line of a read bounded to what the kit holds.
QString boundedRead(int asked)
{
    return QString("Frame of %1 samples: reading no more than the kit holds, 4096 samples in 133 "
                   "queries")
        .arg(asked);
}

// Times (ms) at which the kit was asked to arm a frame.
QList<double> frameStarts(const Kit& kit)
{
    QList<double> starts;
    for (const RecordingBackend::Call& c : kit.backend->calls)
        if (c.text.startsWith(QLatin1String("viPrintf CAPT:FRAM ")))
            starts << c.ms;
    return starts;
}

int countCalls(const Kit& kit, const QString& text)
{
    return kit.calls().count(text);
}

// Turns the frames the kit delivers into torn ones: once tear is set, a
// frame read is answered with its first `whole` samples only, and, when
// `fail` is a failure status, every read after them fails with it (the kit
// has stopped answering: a cable pulled, a kit hung).
struct Tearing {
    int whole = 62;
    ViStatus fail = VI_SUCCESS;
    bool tear = false;
};

std::shared_ptr<Tearing> tearFrames(Kit& kit, const std::shared_ptr<FrameScript>& script)
{
    auto tearing = std::make_shared<Tearing>();
    visa::ScriptedProvider::Device* device = kit.device;
    kit.device->responder = [inner = kit.device->responder, script, tearing,
                             device](const QByteArray& last) {
        const QByteArray reply = inner(last);
        if (last != "CAPT:FRAM?\n" || !tearing->tear)
            return reply;
        const int before = script->sent - (reply.size() - 1) / 4;
        if (before >= tearing->whole)
            return QByteArray("\n");
        if (script->sent >= tearing->whole && tearing->fail < VI_SUCCESS)
            device->readStatus = tearing->fail;
        return reply.left((tearing->whole - before) * 4).append('\n');
    };
    return tearing;
}

QString dialogText(const Kit& kit)
{
    return kit.tab->messageDialog->findChild<QLabel*>("label")->text();
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

class UsbCaptureTest : public QObject {
    Q_OBJECT
private slots:
    void collectReadsTheWholeFrame_data();
    void collectReadsTheWholeFrame();
    void collectDecodesTheReplies();
    void collectKeepsThePreviousFrame();
    void collectAveragesTheLastTen();

    void continuousRepeatsUntilStopped();
    void stopCaptureTakesOneMoreFrame();
    void pageChangesDoNotMultiplyTheLoop();
    void emptyFrameEndsTheLoop();

    void seriesWritesNumberedFiles();
    void seriesWithoutSavingLeavesPollingStopped();
    void seriesOfNoCaptures();
    void seriesSendsItsCountAsItIs_data();
    void seriesSendsItsCountAsItIs();
    void seriesIntervalRunsFromFrameStart();
    void secondStartSharesTheCount();
    void lostKitEndsTheSeries();

    void failedReadEndsTheFrame_data();
    void failedReadEndsTheFrame();
    void tornFramesAreSaidOncePerRun();
    void tornFrameIsNeverSavedOverAFile();
};

void UsbCaptureTest::collectReadsTheWholeFrame_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("sent");
    QTest::addColumn<int>("queries");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("bounded"); // more queries than the kit can fill
    QTest::newRow("1024") << "1024" << 1024 << 34 << "1024" << false;
    QTest::newRow("31") << "31" << 31 << 2 << "31" << false;
    QTest::newRow("30") << "30" << 30 << 1 << "30" << false;
    QTest::newRow("4096") << "4096" << 4096 << 133 << "4096" << false;
    QTest::newRow("5000 is capped") << "5000" << 4096 << 133 << "4096" << false;
    QTest::newRow("0") << "0" << 0 << 1 << "0" << false;
    QTest::newRow("negative") << "-62" << -62 << 3 << "-62" << false;
    QTest::newRow("-4122") << "-4122" << -4122 << 133 << "-4122" << false;
    // Sent as typed, read no further than the largest frame: not 134 queries,
    // and not the 69 million of the most negative count.
    QTest::newRow("-4123") << "-4123" << -4123 << 133 << "-4123" << true;
    QTest::newRow("most negative")
        << "-2147483648" << std::numeric_limits<int>::min() << 133 << "-2147483648" << true;
}

void UsbCaptureTest::collectReadsTheWholeFrame()
{
    QFETCH(QString, typed);
    QFETCH(int, sent);
    QFETCH(int, queries);
    QFETCH(QString, shown);
    QFETCH(bool, bounded);
    Kit kit;
    deliverFrames(kit, marked);
    kit.child<QLineEdit>("numSamples_txt")->setText(typed);
    const int expected = qMax(sent, 0);
    LogCapture log;
    collect(kit);

    QCOMPARE(kit.calls(), frameCalls(sent, queries));
    QCOMPARE(frameLines(log.taken()), bounded ? QStringList{boundedRead(sent)} : QStringList());
    QCOMPARE(kit.child<QLineEdit>("numSamples_txt")->text(), shown);
    QCOMPARE(kit.tab->samples.size(), expected);
    for (int i = 0; i < expected; ++i)
        QVERIFY(qAbs(kit.tab->samples[i] - volts(i)) < 1e-12);
    QVERIFY(!kit.tab->busy);
    QVERIFY(!kit.tab->collectPending);
    QVERIFY(kit.tab->refreshTimer->isActive());
}

void UsbCaptureTest::collectDecodesTheReplies()
{
    Kit kit;
    // Replies split anywhere, with line feeds inside as well as at the end;
    // a kit that sends less than asked is shown as it is, and said.
    kit.device->replies["CAPT:FRAM?\n"] = {"0000FF\n", "FF7F\nFF\n", "\n"};
    kit.child<QLineEdit>("numSamples_txt")->setText("62");
    QTest::ignoreMessage(QtDebugMsg, "Frame holds 3 samples, 62 asked for");
    collect(kit);
    QCOMPARE(kit.calls(), frameCalls(62, 3));
    QCOMPARE(kit.tab->samples.size(), 3);
    QCOMPARE(kit.tab->samples[0], -2.5);
    QCOMPARE(kit.tab->samples[1], 2.5);
    QVERIFY(qAbs(kit.tab->samples[2] - (-3.81476e-05)) < 1e-9);

    // Groups that are no hexadecimal number show at the bottom of the scale.
    kit.device->replies["CAPT:FRAM?\n"] = {"00x0FFFF\n"};
    kit.child<QLineEdit>("numSamples_txt")->setText("2");
    QTest::ignoreMessage(QtDebugMsg, "Frame holds 1 unreadable samples, shown as -2.5 V");
    collect(kit);
    QCOMPARE(kit.tab->samples, (QVector<double>{-2.5, 2.5}));
}

void UsbCaptureTest::collectKeepsThePreviousFrame()
{
    Kit kit;
    deliverFrames(kit, marked);
    kit.child<QLineEdit>("numSamples_txt")->setText("40");
    collect(kit);
    collect(kit);
    QCOMPARE(kit.tab->samples.size(), 40);
    QCOMPARE(kit.tab->previousSamples.size(), 40);
    QVERIFY(qAbs(kit.tab->samples[5] - volts(1005)) < 1e-12);
    QVERIFY(qAbs(kit.tab->previousSamples[5] - volts(5)) < 1e-12);
}

void UsbCaptureTest::collectAveragesTheLastTen()
{
    Kit kit;
    // Frame f holds code 100 * (f + 1) in every sample.
    deliverFrames(kit, [](int f, int) { return quint16(100 * (f + 1)); });
    kit.child<QLineEdit>("numSamples_txt")->setText("8");
    kit.child<QAbstractButton>("capAverage_btn")->click();

    // The first frame of a new length: nine zero frames beside it.
    QTest::ignoreMessage(QtDebugMsg, "Cap History Size: 10");
    QTest::ignoreMessage(QtDebugMsg, "Cap History Size: 9");
    collect(kit);
    for (double v : kit.tab->samples)
        QVERIFY(qAbs(v - volts(100) / 10) < 1e-12);
    QCOMPARE(kit.tab->captureHistory.first(), QVector<double>(8, volts(100)));

    // After twelve frames the average is that of frames 3 to 12.
    for (int f = 2; f <= 12; ++f)
        collect(kit);
    double sum = 0;
    for (int f = 3; f <= 12; ++f)
        sum += volts(100 * f);
    for (double v : kit.tab->samples)
        QVERIFY(qAbs(v - sum / 10) < 1e-12);
    QCOMPARE(kit.tab->captureHistory.size(), 10);
    QCOMPARE(kit.tab->captureHistory.first(), QVector<double>(8, volts(1200)));
}

void UsbCaptureTest::continuousRepeatsUntilStopped()
{
    Kit kit;
    auto script = deliverFrames(kit, marked);
    kit.child<QLineEdit>("numSamples_txt")->setText("31");
    auto* button = kit.child<QPushButton>("continuousCapture_btn");
    QVERIFY(button->isCheckable());

    button->click();
    QCOMPARE(button->text(), QString("Stop Capture"));
    QVERIFY(kit.tab->continuousMode);
    // The first frame at once, the next ones from the event loop.
    QCOMPARE(script->frames, 1);
    QVERIFY(kit.tab->continuousTimer->isActive());
    QCOMPARE(kit.tab->continuousTimer->interval(), 1);
    QTRY_VERIFY(script->frames >= 5);

    // Each frame is one whole exchange, and no settings refresh runs between them.
    const QStringList calls = kit.calls();
    for (int f = 0; f < 4; ++f)
        QCOMPARE(calls.mid(f * 7, 7), frameCalls(31, 2));

    button->click();
    QCOMPARE(button->text(), QString("Start Continuous Capture"));
    QVERIFY(!kit.tab->continuousMode);
}

void UsbCaptureTest::stopCaptureTakesOneMoreFrame()
{
    Kit kit;
    auto script = deliverFrames(kit, marked);
    kit.child<QLineEdit>("numSamples_txt")->setText("31");
    auto* button = kit.child<QPushButton>("continuousCapture_btn");
    button->click();
    QTRY_VERIFY(script->frames >= 3);
    // A click lands between two frames, when the next one is already waiting.
    QVERIFY(kit.tab->continuousTimer->isActive());
    const int before = script->frames;
    button->click();
    QCOMPARE(script->frames, before + 1);
    QVERIFY(!kit.tab->continuousTimer->isActive());
    QTest::qWait(50);
    QCOMPARE(script->frames, before + 1);
    // Polling takes over again.
    QVERIFY(kit.tab->refreshTimer->isActive());
}

void UsbCaptureTest::pageChangesDoNotMultiplyTheLoop()
{
    Kit kit;
    auto script = deliverFrames(kit, marked);
    kit.child<QLineEdit>("numSamples_txt")->setText("31");
    auto* button = kit.child<QPushButton>("continuousCapture_btn");
    button->click();
    QCOMPARE(script->frames, 1);
    // Each page change draws the frame again and asks for the next one;
    // still only one next frame waits.
    for (int page : {1, 2, 3, 0})
        showPage(kit, page);
    QCOMPARE(script->frames, 1);
    QVERIFY(kit.tab->continuousTimer->isActive());
    button->click();
    QCOMPARE(script->frames, 2);
    QTest::qWait(50);
    QCOMPARE(script->frames, 2);
}

void UsbCaptureTest::emptyFrameEndsTheLoop()
{
    Kit kit;
    kit.device->replies["CAPT:FRAM?\n"] = {"\n"};
    kit.child<QLineEdit>("numSamples_txt")->setText("31");
    QTest::ignoreMessage(QtDebugMsg, "Frame holds 0 samples, 31 asked for");
    kit.child<QPushButton>("continuousCapture_btn")->click();
    QVERIFY(kit.tab->samples.isEmpty());
    QVERIFY(!kit.tab->continuousTimer->isActive());
}

void UsbCaptureTest::seriesWritesNumberedFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Kit kit;
    auto script = deliverFrames(kit, marked);
    kit.tab->captureFolder = dir.path();
    kit.tab->captureFileName = "data.txt";
    kit.tab->numCaptures = 3;
    kit.tab->captureSamples = 40;
    // 0.5 ms: the next step is due at once.
    kit.tab->captureInterval = 0.0005;

    kit.child<QPushButton>("startCapture_btn")->click();
    // The first frame is taken and written at once.
    QCOMPARE(kit.calls(), frameCalls(40, 2));
    QCOMPARE(kit.tab->captureCount, 1);
    QVERIFY(QFile::exists(dir.filePath("data0.txt")));
    QVERIFY(kit.tab->refreshTimer->isActive());

    // The step after the third frame ends the series.
    QTRY_COMPARE(script->frames, 3);
    QTRY_COMPARE(kit.tab->captureCount, 0);
    QTest::qWait(20);
    QCOMPARE(script->frames, 3);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
             (QStringList{"data0.txt", "data1.txt", "data2.txt"}));
    for (int f = 0; f < 3; ++f) {
        const SampleFileContents file = readSampleFile(dir.filePath(QString("data%1.txt").arg(f)));
        QCOMPARE(file.samples.size(), 40);
        for (int i = 0; i < 40; ++i)
            QVERIFY(qAbs(file.samples[i] - volts(1000 * f + i)) < 5e-6);
    }
    QVERIFY(!kit.tab->busy);
    QVERIFY(!kit.tab->capturePending);
    // The series leaves the Collect history alone.
    QCOMPARE(kit.tab->captureHistory.first(), QVector<double>(1024, 0.0));
    QVERIFY(kit.tab->previousSamples.isEmpty());
}

void UsbCaptureTest::seriesWithoutSavingLeavesPollingStopped()
{
    QTemporaryDir dir;
    Kit kit;
    deliverFrames(kit, marked);
    kit.tab->captureFolder = dir.path();
    kit.tab->numCaptures = 1;
    kit.tab->captureSamples = 31;
    kit.tab->captureInterval = 0;
    kit.child<QAbstractButton>("saveData_ckbx")->click();
    QVERIFY(!kit.tab->saveCaptures);
    kit.child<QPushButton>("startCapture_btn")->click();
    QCOMPARE(kit.calls(), frameCalls(31, 2));
    QCOMPARE(kit.tab->captureCount, 1);
    QVERIFY(!kit.tab->busy);
    QVERIFY(!kit.tab->refreshTimer->isActive());
    QTRY_COMPARE(kit.tab->captureCount, 0);
    QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    QCOMPARE(kit.calls(), frameCalls(31, 2));
}

void UsbCaptureTest::seriesOfNoCaptures()
{
    Kit kit;
    deliverFrames(kit, marked);
    kit.tab->numCaptures = 0;
    kit.child<QPushButton>("startCapture_btn")->click();
    QVERIFY(kit.calls().isEmpty());
    QCOMPARE(kit.tab->captureCount, 0);
    QVERIFY(!kit.tab->busy);
    QVERIFY(!kit.tab->refreshTimer->isActive());
}

void UsbCaptureTest::seriesSendsItsCountAsItIs_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("queries");
    QTest::addColumn<int>("samples");
    QTest::addColumn<bool>("bounded");
    QTest::newRow("4096") << 4096 << 133 << 4096 << false;
    // The kit delivers the 4096 it holds; the 133 queries read them all.
    QTest::newRow("5000") << 5000 << 133 << 4096 << true;
    QTest::newRow("-62") << -62 << 3 << 0 << false;
    QTest::newRow("most negative") << std::numeric_limits<int>::min() << 133 << 0 << true;
}

void UsbCaptureTest::seriesSendsItsCountAsItIs()
{
    // The series' field keeps a count it has complained about, and the kit
    // is told that count; the page reads no more than the kit can deliver.
    QFETCH(int, count);
    QFETCH(int, queries);
    QFETCH(int, samples);
    QFETCH(bool, bounded);
    Kit kit;
    deliverFrames(kit, marked);
    kit.tab->numCaptures = 1;
    kit.tab->captureSamples = count;
    kit.tab->saveCaptures = false;
    LogCapture log;
    kit.child<QPushButton>("startCapture_btn")->click();
    QCOMPARE(kit.calls(), frameCalls(count, queries));
    QCOMPARE(frameLines(log.taken()), bounded ? QStringList{boundedRead(count)} : QStringList());
    QCOMPARE(kit.tab->samples.size(), samples);
    for (int i = 0; i < samples; ++i)
        QVERIFY(qAbs(kit.tab->samples[i] - volts(i)) < 1e-12);
    QCOMPARE(kit.tab->captureCount, 1);
    QVERIFY(!kit.tab->busy);
    kit.tab->numCaptures = 0; // no further frames
}

void UsbCaptureTest::seriesIntervalRunsFromFrameStart()
{
    // A kit that takes 300 ms to deliver a frame, a series every 0.5 s: the
    // frames start 500 ms apart, not 800.
    Kit kit;
    deliverFrames(kit, marked);
    const auto deliver = kit.device->responder;
    kit.device->responder = [deliver](const QByteArray& last) {
        if (last == "CAPT:FRAM?\n")
            QThread::msleep(150); // two queries per 31-sample frame
        return deliver(last);
    };
    kit.tab->numCaptures = 3;
    kit.tab->captureSamples = 31;
    kit.tab->captureInterval = 0.5;
    kit.tab->saveCaptures = false;

    kit.child<QPushButton>("startCapture_btn")->click();
    QTRY_COMPARE_WITH_TIMEOUT(frameStarts(kit).size(), 3, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(kit.tab->captureCount, 0, 3000);

    const QList<RecordingBackend::Call>& calls = kit.backend->calls;
    const QList<double> starts = frameStarts(kit);
    // The read did take its 300 ms.
    QVERIFY(calls.last().ms - starts.last() >= 300.0);
    for (int f = 1; f < 3; ++f) {
        const double gap = starts[f] - starts[f - 1];
        QVERIFY2(gap >= 495.0 && gap < 700.0, qPrintable(QString::number(gap)));
    }
}

void UsbCaptureTest::secondStartSharesTheCount()
{
    QTemporaryDir dir;
    Kit kit;
    auto script = deliverFrames(kit, marked);
    kit.tab->captureFolder = dir.path();
    kit.tab->numCaptures = 4;
    kit.tab->captureSamples = 31;
    kit.tab->captureInterval = 0.2;

    auto* start = kit.child<QPushButton>("startCapture_btn");
    start->click();
    start->click();
    // Two chains, one count: two frames at once, two more one interval later,
    // so the four frames of the series are taken in one interval, not three.
    QCOMPARE(script->frames, 2);
    QCOMPARE(kit.tab->captureCount, 2);
    QTRY_COMPARE(script->frames, 4);
    QCOMPARE(kit.tab->captureCount, 4);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
             (QStringList{"data0.txt", "data1.txt", "data2.txt", "data3.txt"}));

    // The chain that finds the count full ends the series and resets the
    // count; the other one then finds it empty and takes the series again,
    // alone, before it ends too.
    QTRY_COMPARE_WITH_TIMEOUT(script->frames, 8, 3000);
    QTRY_COMPARE(kit.tab->captureCount, 0);
    QTest::qWait(500);
    QCOMPARE(script->frames, 8);
    QCOMPARE(kit.tab->captureCount, 0);
    QVERIFY(!kit.tab->busy);
    QVERIFY(!kit.tab->refreshTimer->isActive());
}

void UsbCaptureTest::lostKitEndsTheSeries()
{
    Kit kit;
    auto script = deliverFrames(kit, marked);
    kit.tab->numCaptures = 5;
    kit.tab->captureSamples = 31;
    kit.tab->captureInterval = 0.05;
    kit.tab->saveCaptures = false;
    kit.child<QPushButton>("startCapture_btn")->click();
    QCOMPARE(script->frames, 1);

    kit.device->openStatus = VI_ERROR_RSRC_NFOUND;
    QSignalSpy lost(kit.tab.data(), SIGNAL(connectionLost()));
    QTest::ignoreMessage(QtDebugMsg, "Connection Error: Code -1073807343");
    QTRY_COMPARE(lost.count(), 1);
    // The step that could not open scheduled no other.
    QTest::qWait(300);
    QCOMPARE(lost.count(), 1);
    QCOMPARE(countCalls(kit, "viOpen " + kitResource), 2);
    QCOMPARE(script->frames, 1);
    QVERIFY(!kit.tab->busy);
}

void UsbCaptureTest::failedReadEndsTheFrame_data()
{
    QTest::addColumn<QString>("capture"); // collect, continuous or series
    QTest::addColumn<int>("status");      // the failed reads' status
    QTest::newRow("Collect, time-out") << "collect" << int(VI_ERROR_TMO);
    QTest::newRow("Collect, connection lost") << "collect" << int(VI_ERROR_CONN_LOST);
    QTest::newRow("continuous, time-out") << "continuous" << int(VI_ERROR_TMO);
    QTest::newRow("series, connection lost") << "series" << int(VI_ERROR_CONN_LOST);
}

void UsbCaptureTest::failedReadEndsTheFrame()
{
    // A kit that stops answering after 62 samples of a 256-sample frame: the
    // read ends at the first failed reply, the torn frame is shown and said,
    // and a repeating capture stops instead of asking a dead kit for ever.
    QFETCH(QString, capture);
    QFETCH(int, status);
    QTemporaryDir dir;
    Kit kit;
    auto script = deliverFrames(kit, marked);
    auto tearing = tearFrames(kit, script);
    tearing->whole = 62;
    tearing->fail = status;
    kit.child<QLineEdit>("numSamples_txt")->setText("256");
    kit.tab->captureSamples = 256;
    kit.tab->numCaptures = 5;
    kit.tab->captureInterval = 0.01;
    kit.tab->captureFolder = dir.path();

    // One whole frame first: its wire sequence is what it always was.
    tearing->tear = false;
    if (capture == "continuous") {
        // The second frame of the loop is torn.
        kit.child<QPushButton>("continuousCapture_btn")->click();
        QCOMPARE(kit.calls(), frameCalls(256, 9));
        tearing->tear = true;
    } else if (capture == "series") {
        kit.child<QPushButton>("startCapture_btn")->click();
        QCOMPARE(kit.calls(), frameCalls(256, 9));
        tearing->tear = true;
    } else {
        collect(kit);
        QCOMPARE(kit.calls(), frameCalls(256, 9));
        tearing->tear = true;
        collect(kit);
    }
    QTRY_COMPARE(script->frames, 2);
    QTest::qWait(100);

    // Two replies of 31, then the failed read, and no further query.
    QStringList torn = frameCalls(256, 3);
    QCOMPARE(kit.calls().mid(frameCalls(256, 9).size(), torn.size()), torn);
    QVERIFY(kit.tab->messageDialog->isVisible());
    QCOMPARE(kit.tab->samples.size(), 62);
    for (int i = 0; i < 62; ++i)
        QVERIFY(qAbs(kit.tab->samples[i] - volts(1000 + i)) < 1e-12);
    QString said =
        QString("Frame incomplete: 62 of 256 samples, then no reply (Code %1).").arg(status);
    if (capture == "continuous")
        said += " Continuous capture stopped.";
    if (capture == "series")
        said += " Not saved to data1.txt. Timed collection stopped.";
    QCOMPARE(dialogText(kit), said);
    // Whole in the dialog, whose height is otherwise fixed.
    auto* label = kit.tab->messageDialog->findChild<QLabel*>("label");
    kit.tab->messageDialog->layout()->activate();
    QVERIFY(label->heightForWidth(label->width()) <= label->height());

    // Nothing more is asked of the kit for a capture: the loop and the
    // series are over.
    QCOMPARE(script->frames, 2);
    QVERIFY(!kit.tab->continuousMode);
    QVERIFY(!kit.tab->continuousTimer->isActive());
    auto* button = kit.child<QPushButton>("continuousCapture_btn");
    QVERIFY(!button->isChecked());
    QCOMPARE(button->text(), QString("Start Continuous Capture"));
    QCOMPARE(kit.tab->captureCount, 0);
    QVERIFY(!kit.tab->busy);
    if (capture == "series")
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"data0.txt"});
}

void UsbCaptureTest::tornFramesAreSaidOncePerRun()
{
    // A kit that answers every read but delivers only part of each frame.
    Kit kit;
    auto script = deliverFrames(kit, marked);
    auto tearing = tearFrames(kit, script);
    tearing->whole = 40;
    tearing->tear = true;
    kit.child<QLineEdit>("numSamples_txt")->setText("100");

    // The wire sequence stays that of a whole frame: no read failed.
    collect(kit);
    QCOMPARE(kit.calls(), frameCalls(100, 4));
    QCOMPARE(kit.tab->samples.size(), 40);
    QVERIFY(kit.tab->messageDialog->isVisible());
    QCOMPARE(dialogText(kit), QString("Frame incomplete: 40 of 100 samples."));
    kit.tab->messageDialog->accept();

    // The rest of the run is not said again, nor does it end the loop.
    auto* button = kit.child<QPushButton>("continuousCapture_btn");
    button->click();
    QTRY_VERIFY(script->frames >= 5);
    QVERIFY(!kit.tab->messageDialog->isVisible());
    QVERIFY(kit.tab->continuousMode);

    // A whole frame ends the run; the next torn one is said again.
    tearing->tear = false;
    const int now = script->frames;
    QTRY_VERIFY(script->frames >= now + 2);
    tearing->tear = true;
    QTRY_VERIFY(kit.tab->messageDialog->isVisible());
    button->click();
    QVERIFY(!kit.tab->continuousMode);
}

void UsbCaptureTest::tornFrameIsNeverSavedOverAFile()
{
    // A series over the files of an earlier one: a frame that arrives torn
    // leaves the earlier file as it was, and the series goes on.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray earlier = QByteArray("0.5\n").repeated(1024);
    for (const char* name : {"data0.txt", "data1.txt", "data2.txt"}) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(earlier);
    }
    Kit kit;
    auto script = deliverFrames(kit, marked);
    auto tearing = tearFrames(kit, script);
    tearing->whole = 279;
    kit.device->responder = [inner = kit.device->responder, script,
                             tearing](const QByteArray& last) {
        // The second frame is torn.
        tearing->tear = script->frames == 2;
        return inner(last);
    };
    kit.tab->captureFolder = dir.path();
    kit.tab->numCaptures = 3;
    kit.tab->captureSamples = 1024;
    kit.tab->captureInterval = 0.01;
    kit.child<QPushButton>("startCapture_btn")->click();
    QTRY_COMPARE(script->frames, 3);
    QTRY_COMPARE(kit.tab->captureCount, 0);

    QCOMPARE(contents(dir.filePath("data1.txt")), earlier);
    QCOMPARE(readSampleFile(dir.filePath("data0.txt")).samples.size(), 1024);
    QCOMPARE(readSampleFile(dir.filePath("data2.txt")).samples.size(), 1024);
    QVERIFY(contents(dir.filePath("data2.txt")) != earlier);
    QVERIFY(kit.tab->messageDialog->isVisible());
    QCOMPARE(dialogText(kit),
             QString("Frame incomplete: 279 of 1024 samples. Not saved to data1.txt."));
}

QTEST_MAIN(UsbCaptureTest)
#include "test_usbcapture.moc"
