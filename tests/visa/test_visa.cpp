/*
 * Tests the session layer behind the VISA C functions against a scripted provider:
 * resource-expression matching, find lists, bounded formatted reads, handle lifetime, error
 * propagation and the call log. A test either drives a SessionBackend object directly or installs
 * one with visa::setBackend so that viOpen, viPrintf and viScanf go through it. There is no
 * cleanup slot here, so each test that installs a backend removes it again at its end.
 */
#include "calllog.h"
#include "scriptedprovider.h"
#include "visa/visa.h"

#include <QtTest>
#include <cstring>

using visa::ScriptedProvider;
using visa::SessionBackend;

class VisaTest : public QObject {
    Q_OBJECT
private slots:
    void resourceExpressions_data();
    void resourceExpressions();
    void findListsEveryMatchInOrder();
    void scanfBoundsTheReplyToItsWidth();
    void scanfFormats_data();
    void scanfFormats();
    void closingTheManagerClosesItsSessions();
    void failuresReachTheCaller();
    void callLogRecordsEveryCall();
};

void VisaTest::resourceExpressions_data()
{
    QTest::addColumn<QString>("expr");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("matches");
    QTest::newRow("usb any") << "USB?*"
                             << "USB0::0x1234::0x0017::SN1::INSTR" << true;
    QTest::newRow("usb lower case") << "USB?*"
                                    << "usb0::0x1234::0x0017::SN1::INSTR" << true;
    QTest::newRow("serial is not usb") << "USB?*"
                                       << "ASRL1::INSTR" << false;
    // "?*" may match zero characters, so the bare prefix matches. '?' matches any single
    // character, a line feed included.
    QTest::newRow("?* may match nothing") << "USB?*"
                                          << "USB" << true;
    QTest::newRow("set") << "ASRL[0-9]*::?*INSTR"
                         << "ASRL12::INSTR" << true;
    QTest::newRow("negated set") << "USB[^1]::?*"
                                 << "USB1::x" << false;
    // A set without its closing bracket matches nothing.
    QTest::newRow("unclosed set") << "USB[0"
                                  << "USB0" << false;
    QTest::newRow("? matches a line feed") << "USB?*"
                                           << "USB0::A\nB::INSTR" << true;
    QTest::newRow("? is one character of any kind") << "A?C"
                                                    << "A\nC" << true;
}

void VisaTest::resourceExpressions()
{
    QFETCH(QString, expr);
    QFETCH(QString, name);
    QFETCH(bool, matches);
    QCOMPARE(visa::matchesResourceExpression(expr, name), matches);
}

// Matches come back in the order the provider added them, and the ASRL name is skipped. findNext
// past the last match fails. A find with no match returns RSRC_NFOUND and sets the count to 0.
void VisaTest::findListsEveryMatchInOrder()
{
    auto provider = std::make_shared<ScriptedProvider>();
    provider->add("USB0::0x1::0x0017::A::INSTR");
    provider->add("ASRL1::INSTR");
    provider->add("USB0::0x1::0x0018::B::INSTR");
    SessionBackend b(provider);
    ViSession rm = 0;
    QCOMPARE(b.openDefaultRM(&rm), VI_SUCCESS);
    ViFindList list = 0;
    ViUInt32 count = 0;
    char desc[VI_FIND_BUFLEN];
    QCOMPARE(b.findRsrc(rm, "USB?*", &list, &count, desc), VI_SUCCESS);
    QCOMPARE(count, ViUInt32(2));
    QCOMPARE(QString(desc), QString("USB0::0x1::0x0017::A::INSTR"));
    QCOMPARE(b.findNext(list, desc), VI_SUCCESS);
    QCOMPARE(QString(desc), QString("USB0::0x1::0x0018::B::INSTR"));
    QVERIFY(b.findNext(list, desc) < VI_SUCCESS);
    QCOMPARE(b.findRsrc(rm, "GPIB?*", &list, &count, desc), VI_ERROR_RSRC_NFOUND);
    QCOMPARE(count, ViUInt32(0));
}

// 600 bytes come out as 255 + 255 + 90. What a read leaves behind is returned by the next read. %d
// is rejected as an unsupported format.
void VisaTest::scanfBoundsTheReplyToItsWidth()
{
    auto provider = std::make_shared<ScriptedProvider>();
    provider->add("USB0::0x1::0x0017::A::INSTR").replies["*IDN?\n"] = {QByteArray(600, 'x')};
    visa::setBackend(std::make_unique<SessionBackend>(provider));
    ViSession rm = 0, vi = 0;
    viOpenDefaultRM(&rm);
    QCOMPARE(viOpen(rm, "USB0::0x1::0x0017::A::INSTR", VI_NO_LOCK, 0, &vi), VI_SUCCESS);
    QCOMPARE(viPrintf(vi, "*IDN?\n"), VI_SUCCESS);
    char buf[256 + 8];
    std::memset(buf, 'G', sizeof buf); // guard bytes past the 256 the caller owns
    QCOMPARE(viScanf(vi, "%255t", buf), VI_SUCCESS);
    QCOMPARE(int(std::strlen(buf)), 255);
    QCOMPARE(buf[256], 'G');
    // The rest is still there for the next read, as in a real formatted I/O buffer.
    QCOMPARE(viScanf(vi, "%255t", buf), VI_SUCCESS);
    QCOMPARE(int(std::strlen(buf)), 255);
    QCOMPARE(viScanf(vi, "%t", buf), VI_SUCCESS);
    QCOMPARE(int(std::strlen(buf)), 90);
    QCOMPARE(viScanf(vi, "%d", buf), VI_ERROR_NSUP_FMT);
    // Without a width the read still stops where a 256-byte buffer ends.
    QCOMPARE(viPrintf(vi, "*IDN?\n"), VI_SUCCESS);
    std::memset(buf, 'G', sizeof buf);
    QCOMPARE(viScanf(vi, "%t", buf), VI_SUCCESS);
    QCOMPARE(int(std::strlen(buf)), 255);
    QCOMPARE(QByteArray(buf + 256, 8), QByteArray(8, 'G'));
    QCOMPARE(viScanf(vi, "%t", buf), VI_SUCCESS);
    QCOMPARE(int(std::strlen(buf)), 255);
    QCOMPARE(viScanf(vi, "%t", buf), VI_SUCCESS);
    QCOMPARE(int(std::strlen(buf)), 90);
    viClose(vi);
    viClose(rm);
    visa::setBackend(nullptr);
}

// A width too large for int, or even for 64 bits, counts as no bound, so the whole reply comes
// back. A format with anything after %t is refused. The buffer is filled with 'G', so a missing
// terminator would show in the comparison.
void VisaTest::scanfFormats_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("whole reply") << QByteArray("%t") << int(VI_SUCCESS) << QByteArray("24.125\n");
    QTest::newRow("width") << QByteArray("%3t") << int(VI_SUCCESS) << QByteArray("24.");
    QTest::newRow("width beyond int bounds nothing")
        << QByteArray("%4294967296t") << int(VI_SUCCESS) << QByteArray("24.125\n");
    QTest::newRow("width beyond 64 bits bounds nothing")
        << QByteArray("%99999999999999999999t") << int(VI_SUCCESS) << QByteArray("24.125\n");
    QTest::newRow("trailing line feed is another format")
        << QByteArray("%t\n") << int(VI_ERROR_NSUP_FMT) << QByteArray();
}

void VisaTest::scanfFormats()
{
    QFETCH(QByteArray, format);
    QFETCH(int, status);
    QFETCH(QByteArray, text);
    auto provider = std::make_shared<ScriptedProvider>();
    provider->add("USB0::0x1::0x0017::A::INSTR").replies["SWEEP:FREQSTAR?\n"] = {"24.125\n"};
    visa::setBackend(std::make_unique<SessionBackend>(provider));
    ViSession rm = 0, vi = 0;
    viOpenDefaultRM(&rm);
    QCOMPARE(viOpen(rm, "USB0::0x1::0x0017::A::INSTR", VI_NO_LOCK, 0, &vi), VI_SUCCESS);
    QCOMPARE(viPrintf(vi, "SWEEP:FREQSTAR?\n"), VI_SUCCESS);
    char buf[256];
    std::memset(buf, 'G', sizeof buf);
    QCOMPARE(int(viScanf(vi, format.constData(), buf)), status);
    if (status == VI_SUCCESS)
        QCOMPARE(QByteArray(buf), text);
    viClose(rm);
    visa::setBackend(nullptr);
}

// The count of 2 covers the manager and the instrument session. Closing the manager closes the
// session too, after which vi is no longer a valid object.
void VisaTest::closingTheManagerClosesItsSessions()
{
    auto provider = std::make_shared<ScriptedProvider>();
    provider->add("USB0::0x1::0x0017::A::INSTR");
    SessionBackend b(provider);
    ViSession rm = 0, vi = 0;
    b.openDefaultRM(&rm);
    QCOMPARE(b.open(rm, "USB0::0x1::0x0017::A::INSTR", 0, 0, &vi), VI_SUCCESS);
    QCOMPARE(b.openHandleCount(), 2);
    QCOMPARE(b.close(rm), VI_SUCCESS);
    QCOMPARE(b.openHandleCount(), 0);
    QCOMPARE(b.close(vi), VI_ERROR_INV_OBJECT);
}

// openStatus makes the open fail and leaves vi at VI_NULL. An unknown name gives RSRC_NFOUND.
// readStatus surfaces through viScanf, which also empties the buffer that held "stale".
void VisaTest::failuresReachTheCaller()
{
    auto provider = std::make_shared<ScriptedProvider>();
    provider->add("USB0::0x1::0x0017::GONE::INSTR").openStatus = VI_ERROR_CONN_LOST;
    auto& mute = provider->add("USB0::0x1::0x0017::MUTE::INSTR");
    mute.readStatus = VI_ERROR_TMO;
    SessionBackend b(provider);
    ViSession rm = 0, vi = 0;
    b.openDefaultRM(&rm);
    QCOMPARE(b.open(rm, "USB0::0x1::0x0017::GONE::INSTR", 0, 0, &vi), VI_ERROR_CONN_LOST);
    QCOMPARE(vi, ViSession(VI_NULL));
    QCOMPARE(b.open(rm, "USB0::0x1::0x0017::NOWHERE::INSTR", 0, 0, &vi), VI_ERROR_RSRC_NFOUND);
    QCOMPARE(b.open(rm, "USB0::0x1::0x0017::MUTE::INSTR", 0, 0, &vi), VI_SUCCESS);
    visa::setBackend(std::make_unique<SessionBackend>(provider));
    ViSession rm2 = 0, vi2 = 0;
    viOpenDefaultRM(&rm2);
    viOpen(rm2, "USB0::0x1::0x0017::MUTE::INSTR", 0, 0, &vi2);
    char buf[256] = "stale";
    QCOMPARE(viScanf(vi2, "%255t", buf), VI_ERROR_TMO);
    QCOMPARE(buf[0], '\0');
    // Calls on handles that are not open fail instead of touching memory.
    QCOMPARE(viPrintf(12345, "X\n"), VI_ERROR_INV_OBJECT);
    QCOMPARE(viScanf(12345, "%t", buf), VI_ERROR_INV_OBJECT);
    visa::setBackend(nullptr);
}

// Each log line gives the call name and its arguments; where the call hands out a session, the
// line ends with "-> " and that session.
void VisaTest::callLogRecordsEveryCall()
{
    auto provider = std::make_shared<ScriptedProvider>();
    provider->add("USB0::0x1::0x0017::A::INSTR").replies["X?\n"] = {"1\n"};
    provider->add("USB0::0x1::0x0017::B::INSTR");
    visa::setBackend(std::make_unique<SessionBackend>(provider));
    QStringList log;
    visa::setCallLog(&log);
    ViSession rm = 0, vi = 0;
    ViFindList list = 0;
    ViUInt32 count = 0;
    char desc[VI_FIND_BUFLEN];
    viOpenDefaultRM(&rm);
    viFindRsrc(rm, "USB?*", &list, &count, desc);
    viFindNext(list, desc);
    viClose(list);
    viOpen(rm, "USB0::0x1::0x0017::A::INSTR", 0, 0, &vi);
    viPrintf(vi, "X?\n");
    char buf[256];
    viScanf(vi, "%255t", buf);
    viClose(vi);
    viClose(rm);
    visa::setCallLog(nullptr);
    visa::setBackend(nullptr);
    // Three different sessions, each named where it is handed out and where it is used.
    QVERIFY(rm != VI_NULL && list != VI_NULL && vi != VI_NULL);
    QVERIFY(rm != list && list != vi && rm != vi);
    const QString r = QString::number(rm), l = QString::number(list), v = QString::number(vi);
    QCOMPARE(log,
             QStringList({"viOpenDefaultRM -> " + r, "viFindRsrc " + r + " USB?* -> " + l,
                          "viFindNext " + l, "viClose " + l,
                          "viOpen " + r + " USB0::0x1::0x0017::A::INSTR -> " + v,
                          "viPrintf " + v + " X?\n", "viScanf " + v + " %255t", "viClose " + v,
                          "viClose " + r}));
    // buf is local storage, so it can still be checked after the backend is gone.
    QCOMPARE(QByteArray(buf), QByteArray("1\n"));
}

QTEST_GUILESS_MAIN(VisaTest)
#include "test_visa.moc"
