// The simulated Bluetooth kit on a pseudo-terminal, and the whole Bluetooth
// side against it: the COM-port chooser, the link, the "QVK BT" page.
#include "app/mainwindow.h"
#include "app/qmserialsetup.h"
#include "btkit/zr7710bt_tab.h"
#include "kitsim/btpty.h"
#include "kitsim/kitmodel.h"

#include <qcustomplot.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSerialPort>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The frames the kit delivers, from a model of its own under the same serial,
// firmware and seed: the n-th capture of one equals the n-th of the other.
class ReferenceKit {
public:
    ReferenceKit() : kit(QStringLiteral("QVKBT0001"), QStringLiteral("1.0.0"), 1) { }
    QVector<double> nextFrame(int n)
    {
        QVector<double> v;
        for (quint16 code : kit.captureFrame(n))
            v << code * 5.0 / 65535.0 - 2.5;
        return v;
    }
    kitsim::KitModel kit;
};

QByteArray sampleLines(const QVector<double>& samples)
{
    QByteArray text;
    for (double v : samples)
        text += QByteArray::number(v, 'g', 6) + '\n';
    return text;
}

QByteArray fileContents(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "(missing)";
    return f.readAll();
}

} // namespace

class BtKitSimTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void kitAnswers_data();
    void kitAnswers();
    void kitTakesSettingsAndRefusesNonsense();

    void pageAgainstTheKit();

private:
    kitsim::BtPtyServer* server = nullptr;
};

void BtKitSimTest::init()
{
    server = new kitsim::BtPtyServer;
    QVERIFY2(server->start(), qPrintable(server->error()));
    QVERIFY(server->portName().startsWith('/'));
}

void BtKitSimTest::cleanup()
{
    delete server;
    server = nullptr;
    QMserialSetup::setExtraPorts({});
}

void BtKitSimTest::kitAnswers_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("reply");

    QTest::newRow("start frequency")
        << QByteArray("SWEEP:FREQSTAR?$") << QByteArray("STARTF:24:END\r\n");
    QTest::newRow("stop frequency")
        << QByteArray("SWEEP:FREQSTOP?$") << QByteArray("STOPF:24.2:END\r\n");
    QTest::newRow("ramp time") << QByteArray("SWEEP:RAMPTIME?$") << QByteArray("RAMP:1:END\r\n");
    QTest::newRow("sweep type") << QByteArray("SWEEP:TYPE?$") << QByteArray("TYPE:2:END\r\n");
    QTest::newRow("RF power") << QByteArray("POWE:RF?$") << QByteArray("RFPOW:1:END\r\n");
    QTest::newRow("two at once, in order")
        << QByteArray("SWEEP:TYPE?$POWE:RF?$") << QByteArray("TYPE:2:END\r\nRFPOW:1:END\r\n");
}

void BtKitSimTest::kitAnswers()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, reply);

    QSerialPort port(server->portName());
    QVERIFY(port.open(QIODevice::ReadWrite));
    port.write(command);
    QVERIFY(port.waitForBytesWritten(5000));
    QByteArray got;
    while (got.size() < reply.size() && port.waitForReadyRead(5000))
        got += port.readAll();
    QCOMPARE(got, reply);
}

void BtKitSimTest::kitTakesSettingsAndRefusesNonsense()
{
    QSerialPort port(server->portName());
    QVERIFY(port.open(QIODevice::ReadWrite));

    // A capture: "DATA:", the count, big-endian codes, ":END\r\n".
    ReferenceKit reference;
    port.write("CAPT:STRE 5$");
    QByteArray frame;
    while (frame.size() < 13 + 10 && port.waitForReadyRead(5000))
        frame += port.readAll();
    QCOMPARE(frame.size(), 23);
    QVERIFY(frame.startsWith("DATA:"));
    QVERIFY(frame.endsWith(":END\r\n"));
    const QVector<double> expected = reference.nextFrame(5);
    for (int i = 0; i < 5; ++i) {
        const quint16 code = quint16((quint8(frame[7 + 2 * i]) << 8) | quint8(frame[8 + 2 * i]));
        QCOMPARE(code * 5.0 / 65535.0 - 2.5, expected[i]);
    }

    // Settings are taken silently and read back; bad ones leave things as they were.
    QTest::ignoreMessage(
        QtWarningMsg,
        "QVKBT0001 (BT): ignored \"SWEEP:TYPE 9\": the sweep type must be 0, 1, 2 or 3");
    port.write("SWEEP:FREQSTAR 24.05$SWEEP:TYPE 9$SWEEP:TYPE 3$SWEEP:FREQSTAR?$SWEEP:TYPE?$");
    QByteArray got;
    const QByteArray reply("STARTF:24.05:END\r\nTYPE:3:END\r\n");
    while (got.size() < reply.size() && port.waitForReadyRead(5000))
        got += port.readAll();
    QCOMPARE(got, reply);
    int type = -1;
    server->withKit([&](kitsim::KitModel& kit) { type = kit.sweepType(); });
    QCOMPARE(type, 3);
}

void BtKitSimTest::pageAgainstTheKit()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ReferenceKit reference;

    // The way a user gets there: Bluetooth, the simulated port listed first, Connect.
    QMserialSetup::setExtraPorts({server->portName()});
    MainWindow window;
    QMetaObject::invokeMethod(&window, "configureBT");
    auto* chooser = window.findChild<QMserialSetup*>();
    QVERIFY(!chooser); // a top-level window of its own, not a child
    QMserialSetup* setup = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* s = qobject_cast<QMserialSetup*>(w); s && s->isVisible())
            setup = s;
    }
    QVERIFY(setup);
    QCOMPARE(setup->findChild<QComboBox*>("availPorts_cmb")->currentText(), server->portName());
    QTest::mouseClick(setup->findChild<QPushButton*>("connect_btn"), Qt::LeftButton);

    auto* tabs = window.findChild<QTabWidget*>("activityTabs_tab");
    QCOMPARE(tabs->count(), 2);
    auto* page = qobject_cast<zr7710bt_tab*>(tabs->widget(0));
    QVERIFY(page);
    auto field = [page](const char* name) { return page->findChild<QLineEdit*>(name); };
    auto button = [page](const char* name) { return page->findChild<QPushButton*>(name); };

    // The start-up queries fill the page from the kit.
    QTRY_COMPARE(field("startFreq_txt")->text(), QStringLiteral("24"));
    QTRY_COMPARE(field("stopFreq_txt")->text(), QStringLiteral("24.2"));
    QCOMPARE(field("ramptime_txt")->text(), QStringLiteral("1"));
    QVERIFY(page->findChild<QRadioButton*>("twoWayCont_rdbtn")->isChecked());
    QCOMPARE(button("rf_power_btn")->styleSheet(), QStringLiteral("*{background-color:green}"));

    // Collect and Plot: the kit's frame on the raw page.
    QTest::mouseClick(button("collect_btn"), Qt::LeftButton);
    QCPGraph* raw = page->findChild<QCustomPlot*>("rawPlot_wdgt")->graph(0);
    QTRY_COMPARE(raw->dataCount(), 1024);
    const QVector<double> first = reference.nextFrame(1024);
    for (int i = 0; i < 1024; i += 97)
        QCOMPARE((raw->data()->constBegin() + i)->value, first[i]);

    // The Range page shows the default scene's strongest target, 1.5 m out.
    page->findChild<QTabWidget*>("plot_tab")->setCurrentIndex(2);
    QCPGraph* range = page->findChild<QCustomPlot*>("rangeSpectrum_wdgt")->graph(0);
    QCOMPARE(range->dataCount(), 3584);
    double best = -1e9, at = 0;
    for (auto it = range->data()->constBegin(); it != range->data()->constEnd(); ++it) {
        if (it->value > best) {
            best = it->value;
            at = it->key;
        }
    }
    QVERIFY2(std::fabs(at - 1.5) < 0.1, qPrintable(QString::number(at)));

    // A timed collection of three: each file holds the reply to its own request.
    auto edit = [&](const char* name, const QString& text) {
        field(name)->setText(text);
        emit field(name)->editingFinished();
    };
    edit("saveFolderCapture_txt", dir.path());
    edit("numCaptures_txt", "3");
    edit("numSampleCapture_txt", "512");
    edit("captureInterval_txt", "0.2");
    QTest::mouseClick(button("startCapture_btn"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(dir.filePath("data2.txt")), 10000);
    for (int i = 0; i < 3; ++i) {
        const QString file = dir.filePath(QStringLiteral("data%1.txt").arg(i));
        const QByteArray expected = sampleLines(reference.nextFrame(512));
        QTRY_COMPARE(fileContents(file), expected);
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 3);

    // A sweep type click reaches the kit.
    QTest::mouseClick(page->findChild<QRadioButton*>("continuousWave_rdbtn"), Qt::LeftButton);
    int type = -1;
    QTRY_VERIFY([&] {
        server->withKit([&](kitsim::KitModel& kit) { type = kit.sweepType(); });
        return type == 3;
    }());
}

QTEST_MAIN(BtKitSimTest)
#include "test_btkitsim.moc"
