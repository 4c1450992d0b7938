// A VISA library named in QVK_VISA_LIBRARY: every call reaches it unchanged,
// the variadic ones through their va_list forms, and the USB search works
// through it from start to end.
#include "app/mainwindow.h"
#include "calllog.h"
#include "usbkit/qvkusbtab.h"
#include "visa/visa.h"
#include "visa/visabackend.h"
#include "visa/visasetup.h"

#include <QLibrary>
#include <QStatusBar>
#include <QTabWidget>
#include <QtTest>

#include <cstring>

namespace {
const char kKit[] = "USB0::0x0AAD::0x0017::FAKEVISA::0::INSTR";

// The stand-in library's own record of what it received.
class FakeLibrary {
public:
    FakeLibrary() : m_library(QStringLiteral(KC_FAKEVISA))
    {
        m_calls = reinterpret_cast<Calls>(m_library.resolve("fakeVisaCalls"));
        m_reset = reinterpret_cast<Reset>(m_library.resolve("fakeVisaReset"));
    }
    bool isLoaded() const { return m_calls && m_reset; }
    void reset() { m_reset(); }
    QStringList calls() const
    {
        return QString::fromLatin1(m_calls()).split('\n', Qt::SkipEmptyParts);
    }

private:
    using Calls = const char* (*)();
    using Reset = void (*)();
    QLibrary m_library;
    Calls m_calls = nullptr;
    Reset m_reset = nullptr;
};
} // namespace

class VisaLibraryTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void formattedIoReachesTheLibrary();
    void usbSearchThroughTheLibrary();

private:
    FakeLibrary fake;
};

void VisaLibraryTest::init()
{
    QVERIFY(fake.isLoaded());
    fake.reset();
    qputenv("QVK_VISA_LIBRARY", KC_FAKEVISA);
    qunsetenv("QVK_SIMULATED_KITS");
    QTest::ignoreMessage(
        QtDebugMsg,
        qPrintable(QStringLiteral("VISA provider: VISA library %1 (QVK_VISA_LIBRARY)")
                       .arg(QStringLiteral(KC_FAKEVISA))));
    QCOMPARE(visa::installFromEnvironment(), QString());
}

void VisaLibraryTest::cleanup()
{
    visa::setCallLog(nullptr);
    visa::setBackend(nullptr);
    qunsetenv("QVK_VISA_LIBRARY");
}

void VisaLibraryTest::formattedIoReachesTheLibrary()
{
    ViSession rm = VI_NULL, vi = VI_NULL;
    QCOMPARE(viOpenDefaultRM(&rm), VI_SUCCESS);
    QCOMPARE(viOpen(rm, kKit, VI_NO_LOCK, 0, &vi), VI_SUCCESS);

    // Arguments travel through the va_list both ways.
    QCOMPARE(viPrintf(vi, "CAPT:FRAM %d\n", 40), VI_SUCCESS);
    char buf[256 + 8];
    std::memset(buf, 'G', sizeof buf);
    QCOMPARE(viScanf(vi, "%255t", buf), VI_SUCCESS);
    QCOMPARE(QByteArray(buf), QByteArray("CAPT:FRAM 40\n"));
    QCOMPARE(viPrintf(vi, "SWEEP:FREQSTAR %s\n", "24.05"), VI_SUCCESS);
    std::memset(buf, 'G', sizeof buf);
    QCOMPARE(viScanf(vi, "%6t", buf), VI_SUCCESS);
    QCOMPARE(QByteArray(buf), QByteArray("SWEEP:"));
    QCOMPARE(buf[7], 'G');

    // The library's statuses come back unchanged.
    QCOMPARE(viScanf(vi, "%d", buf), VI_ERROR_NSUP_FMT);
    QCOMPARE(viClose(vi), VI_SUCCESS);
    QCOMPARE(viPrintf(vi, "*IDN?\n"), VI_ERROR_INV_OBJECT);
    QCOMPARE(viOpen(rm, "USB0::0x0AAD::0x0017::ELSEWHERE::0::INSTR", VI_NO_LOCK, 0, &vi),
             VI_ERROR_RSRC_NFOUND);
    QCOMPARE(viClose(rm), VI_SUCCESS);
    QCOMPARE(viClose(rm), VI_ERROR_INV_OBJECT);

    const QString r = QString::number(rm);
    QCOMPARE(fake.calls(),
             QStringList({
                 "viOpenDefaultRM -> " + r,
                 "viOpen " + r + " " + kKit + " 0 0 -> 33",
                 "viVPrintf 33 CAPT:FRAM %d\\n => CAPT:FRAM 40\\n",
                 "viVScanf 33 %255t",
                 "viVPrintf 33 SWEEP:FREQSTAR %s\\n => SWEEP:FREQSTAR 24.05\\n",
                 "viVScanf 33 %6t",
                 "viVScanf 33 %d",
                 "viClose 33",
                 "viVPrintf 33 *IDN?\\n => *IDN?\\n",
                 "viOpen " + r + " USB0::0x0AAD::0x0017::ELSEWHERE::0::INSTR 0 0 -> 0",
                 "viClose " + r,
                 "viClose " + r,
             }));
}

void VisaLibraryTest::usbSearchThroughTheLibrary()
{
    QStringList ours;
    visa::setCallLog(&ours);
    MainWindow window;
    QMetaObject::invokeMethod(&window, "configureUSB");
    visa::setCallLog(nullptr);

    auto* tabs = window.findChild<QTabWidget*>("activityTabs_tab");
    QCOMPARE(tabs->count(), 1);
    QCOMPARE(tabs->tabText(0), QString("SN:FAKEVISA"));
    QCOMPARE(window.statusBar()->currentMessage(), QString("1 device(s) found"));
    auto* page = qobject_cast<QVKUSBTab*>(tabs->widget(0));
    QVERIFY(page);
    QCOMPARE(page->resourceName, QString(kKit));
    QCOMPARE(page->serialNumber, QString("FAKEVISA"));
    QCOMPARE(page->model, QString("VRM47250"));
    QCOMPARE(page->firmware, QString("0.0.1"));

    // The identity read is bounded to the 255 characters the buffer holds, and
    // its format reaches the library as the search wrote it.
    QString format;
    for (const QString& line : ours)
        if (line.startsWith("viScanf "))
            format = line.section(' ', 2);
    const QRegularExpressionMatch width = QRegularExpression("^%(\\d+)t$").match(format);
    QVERIFY2(width.hasMatch(), qPrintable(format));
    QVERIFY(width.captured(1).toInt() >= 1 && width.captured(1).toInt() <= 255);

    // The library saw its own sessions, each where it belongs: the find list
    // closed, the 0x0018 device never opened, the kit's session closed, and the
    // resource manager left open for the page.
    QCOMPARE(fake.calls(),
             QStringList({
                 "viOpenDefaultRM -> 11",
                 "viFindRsrc 11 USB?* -> 22",
                 "viFindNext 22",
                 "viClose 22",
                 QString("viOpen 11 %1 0 0 -> 33").arg(kKit),
                 "viVPrintf 33 *IDN?\\n => *IDN?\\n",
                 "viVScanf 33 " + format,
                 "viClose 33",
             }));
}

QTEST_MAIN(VisaLibraryTest)
#include "test_visalibrary.moc"
