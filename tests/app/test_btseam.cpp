// The Bluetooth link and its page over a pair of in-memory devices instead of
// a serial port: the window frames what the kit end writes and the kit end
// reads what the page sends. Runs where no pseudo-terminal exists.
#include "app/mainwindow.h"
#include "btkit/zr7710bt_tab.h"

#include "support/btdataframe.h"
#include "support/memorylink.h"

#include <qcustomplot.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QtTest>

#include <memory>

namespace {

// The "ends found: N" line of every read the window framed.
QList<int> endsFound;
QtMessageHandler previousHandler = nullptr;
void countEnds(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.startsWith(QLatin1String("ends found: ")))
        endsFound << text.mid(12).toInt();
    else if (previousHandler)
        previousHandler(type, context, text);
}

double volts(quint16 code)
{
    return code * 5.0 / 65535.0 - 2.5;
}

const QRegularExpression errorLine(QStringLiteral("^\\[\\d\\d:\\d\\d\\] ERROR: (.*)\\n$"),
                                   QRegularExpression::DotMatchesEverythingOption);

} // namespace

class BtSeamTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void closedDeviceOpensNothing();
    void dataReplySplitAcrossReads_data();
    void dataReplySplitAcrossReads();
    void lostLinkStopsCollectionAndRefusesSends();

private:
    // The page once its start-up queries are out.
    zr7710bt_tab* openPage();
    // Reads what the page sent until `command` has gone.
    bool awaitCommand(const QByteArray& command);
    QVector<double> rawValues(zr7710bt_tab* page) const;
    QString statusText() const { return window->statusBar()->currentMessage(); }

    std::unique_ptr<MemoryLink> link;
    MainWindow* window = nullptr;
    QByteArray sent;
};

void BtSeamTest::init()
{
    link.reset(new MemoryLink);
    window = new MainWindow;
    sent.clear();
}

void BtSeamTest::cleanup()
{
    delete window;
    window = nullptr;
    link.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

zr7710bt_tab* BtSeamTest::openPage()
{
    if (!window->attachBluetoothDevice(&link->program))
        return nullptr;
    auto* page =
        qobject_cast<zr7710bt_tab*>(window->findChild<QTabWidget*>("activityTabs_tab")->widget(0));
    if (page && !awaitCommand("SWEEP:FREQSTAR?$"))
        return nullptr;
    return page;
}

bool BtSeamTest::awaitCommand(const QByteArray& command)
{
    QElapsedTimer waited;
    waited.start();
    while (!sent.contains(command) && waited.elapsed() < 5000) {
        QTest::qWait(10);
        sent += link->kit.readAll();
    }
    const bool found = sent.contains(command);
    sent.remove(0, found ? sent.indexOf(command) + command.size() : sent.size());
    return found;
}

QVector<double> BtSeamTest::rawValues(zr7710bt_tab* page) const
{
    QVector<double> v;
    auto* plot = page->findChild<QCustomPlot*>(QStringLiteral("rawPlot_wdgt"));
    if (!plot || plot->graphCount() == 0)
        return v;
    const auto data = plot->graph(0)->data();
    for (auto it = data->constBegin(); it != data->constEnd(); ++it)
        v << it->value;
    return v;
}

void BtSeamTest::closedDeviceOpensNothing()
{
    link->program.close();
    QVERIFY(!window->attachBluetoothDevice(&link->program));
    QVERIFY(!window->attachBluetoothDevice(nullptr));
    QCOMPARE(window->findChild<QTabWidget*>("activityTabs_tab")->count(), 0);
    QCOMPARE(statusText(), QStringLiteral("Not connected"));
}

void BtSeamTest::dataReplySplitAcrossReads_data()
{
    QTest::addColumn<QList<int>>("cuts"); // where the reply is cut into reads

    // 8 samples: 7 header bytes, 16 sample bytes, 6 terminator bytes.
    QTest::newRow("one read") << QList<int>{};
    QTest::newRow("inside the word DATA") << QList<int>{3};
    QTest::newRow("between the count bytes") << QList<int>{6};
    QTest::newRow("inside a sample") << QList<int>{8};
    QTest::newRow("inside the terminator, twice") << QList<int>{25, 27};
    QTest::newRow("every five bytes") << QList<int>{5, 10, 15, 20, 25};
}

void BtSeamTest::dataReplySplitAcrossReads()
{
    QFETCH(QList<int>, cuts);
    zr7710bt_tab* page = openPage();
    QVERIFY(page);
    QSignalSpy received(window, SIGNAL(msgReceived(QByteArray)));

    page->findChild<QLineEdit*>("numSamples_txt")->setText(QStringLiteral("8"));
    page->findChild<QPushButton*>("collect_btn")->click();
    QVERIFY(awaitCommand("CAPT:STRE 8$"));
    QCOMPARE(page->awaitedReplyBytes(), 29);

    // Codes with bytes of the terminator in them (":" 0x3A, "\r\n" 0x0D0A).
    const QVector<quint16> codes{0x0000, 0xFFFF, 0x8000, 0x3A3A, 0x0D0A, 0x1234, 0x7FFF, 0x4567};
    const QByteArray frame = dataFrame(codes);
    QCOMPARE(frame.size(), 29);
    endsFound.clear();
    previousHandler = qInstallMessageHandler(countEnds);
    QList<int> bounds = cuts;
    bounds << frame.size();
    int from = 0;
    for (int i = 0; i < bounds.size(); ++i) {
        QCOMPARE(link->kit.write(frame.mid(from, bounds[i] - from)), qint64(bounds[i] - from));
        from = bounds[i];
        // Each piece is read before the next is written: a read of its own.
        QTRY_COMPARE(endsFound.size(), i + 1);
    }
    qInstallMessageHandler(previousHandler);

    QList<int> ends;
    for (int i = 0; i < cuts.size(); ++i)
        ends << 0;
    ends << 1;
    QCOMPARE(endsFound, ends);
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.at(0).at(0).toByteArray(), frame);

    // The page took it as the reply it waited for and shows it in volts.
    QVector<double> expected;
    for (quint16 c : codes)
        expected << volts(c);
    const QVector<double> shown = rawValues(page);
    QCOMPARE(shown.size(), expected.size());
    for (int i = 0; i < shown.size(); ++i)
        QVERIFY2(qAbs(shown[i] - expected[i]) < 1e-12, qPrintable(QString::number(i)));
    QCOMPARE(page->awaitedReplyBytes(), 0);
    QCOMPARE(statusText(), QStringLiteral("Connected over BT"));
    QVERIFY(window->findChild<QTextEdit*>("receive_txt")
                ->toPlainText()
                .contains(QStringLiteral("DATA:")));
}

void BtSeamTest::lostLinkStopsCollectionAndRefusesSends()
{
    zr7710bt_tab* page = openPage();
    QVERIFY(page);
    page->findChild<QLineEdit*>("numSamples_txt")->setText(QStringLiteral("2"));
    auto* continuous = page->findChild<QPushButton*>("continuousCapture_btn");
    continuous->click();
    page->findChild<QPushButton*>("collect_btn")->click();
    QVERIFY(awaitCommand("CAPT:STRE 2$"));
    link->kit.write(dataFrame({0x8000, 0x8001}));
    // The loop asks for the next frame: that one is on the link when the kit goes.
    QVERIFY(awaitCommand("CAPT:STRE 2$"));
    QCOMPARE(page->awaitedReplyBytes(), 17);

    QTest::ignoreMessage(QtDebugMsg, "Bluetooth link lost: kit out of range");
    link->kit.hangUpFar(QStringLiteral("kit out of range"));
    QTRY_VERIFY(!link->program.isOpen());
    QCOMPARE(errorLine.match(statusText()).captured(1),
             QStringLiteral("Bluetooth link lost: kit out of range"));
    QVERIFY(!continuous->isChecked());
    QCOMPARE(page->awaitedReplyBytes(), 0);

    // A send after that is refused with one message that keeps the reason.
    QTest::ignoreMessage(QtDebugMsg, "port not open, not sent: CAPT:STRE 2$");
    page->findChild<QPushButton*>("collect_btn")->click();
    QCOMPARE(
        errorLine.match(statusText()).captured(1),
        QStringLiteral(
            "Bluetooth link lost: kit out of range; nothing can be sent. Reconnect the kit and "
            "restart the program."));
    QCOMPARE(page->awaitedReplyBytes(), 0);
}

QTEST_MAIN(BtSeamTest)
#include "test_btseam.moc"
