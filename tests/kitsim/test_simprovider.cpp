// Simulated kits behind the VISA calls, as the program meets them.
#include "kitsim/kitmodel.h"
#include "kitsimtestutil.h"
#include "visa/simprovider.h"
#include "visa/visa.h"
#include "visa/visabackend.h"

#include <QtTest>

using visa::SimulatedKitsProvider;

namespace {
// The VISA surface with a set of simulated kits behind it, for one test.
struct Bench {
    // Builds the provider first, then installs a session backend over it before opening the
    // resource manager, so `viOpenDefaultRM` and every later VISA call in the test reach these
    // simulated kits. The provider pointer is shared, so the test can still inspect the kits
    // directly.
    explicit Bench(int kits, quint32 seed = 1)
        : provider(std::make_shared<SimulatedKitsProvider>(kits, seed))
    {
        visa::setBackend(std::make_unique<visa::SessionBackend>(provider));
        viOpenDefaultRM(&rm);
    }
    // Clears the backend, so no later test reaches this bench's kits through the VISA calls.
    ~Bench() { visa::setBackend(nullptr); }

    // Returns `VI_NULL` for any failing status (one below `VI_SUCCESS`), so callers can test the
    // session against `VI_NULL` alone.
    ViSession open(const QString& name)
    {
        ViSession vi = VI_NULL;
        const ViStatus s = viOpen(rm, name.toLocal8Bit().constData(), VI_NO_LOCK, 0, &vi);
        return s < VI_SUCCESS ? VI_NULL : vi;
    }

    // Writes a query and reads its reply as the program does ("%t", 256 bytes).
    static QByteArray query(ViSession vi, const char* command, ViStatus* status = nullptr)
    {
        // The reply buffer starts zeroed, so a read that times out gives an empty array rather
        // than stray bytes. A successful reply keeps its trailing newline, as the comparisons
        // below expect.
        viPrintf(vi, command);
        char buffer[256] = {};
        const ViStatus s = viScanf(vi, "%t", buffer);
        if (status)
            *status = s;
        return QByteArray(buffer);
    }

    // Shared with the session backend installed in the constructor, and owned jointly with it.
    std::shared_ptr<SimulatedKitsProvider> provider;
    ViSession rm = VI_NULL;
};
} // namespace

class SimProviderTest : public QObject {
    Q_OBJECT
private slots:
    void resourceNames_data();
    void resourceNames();
    void kitsAnswerTheIdentityQuery();
    void settingsPersistAcrossSessions();
    void readWithNothingToSayTimesOut();
    void frameThroughVisa();
    void unknownResourceIsNotFound();
    void deterministicUnderSeed();
};

// `requested` is what the provider is built with and `kits` what it ends up holding: a request of
// 20 gives 8, and 0 gives none.
void SimProviderTest::resourceNames_data()
{
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("kits");
    QTest::newRow("one") << 1 << 1;
    QTest::newRow("three") << 3 << 3;
    QTest::newRow("eight") << 8 << 8;
    QTest::newRow("too many") << 20 << 8;
    QTest::newRow("none") << 0 << 0;
}

void SimProviderTest::resourceNames()
{
    QFETCH(int, requested);
    QFETCH(int, kits);
    Bench bench(requested);
    QCOMPARE(bench.provider->count(), kits);

    // What the program's search sees: every name through viFindRsrc "USB?*".
    QStringList found;
    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    char desc[VI_FIND_BUFLEN];
    // The first name comes back in `desc` and the total in `count`; the other `count - 1` names
    // follow through `viFindNext`. With no kits the search has to fail, since a successful one
    // always adds `desc` to `found`.
    if (viFindRsrc(bench.rm, "USB?*", &list, &count, desc) >= VI_SUCCESS) {
        found << QString::fromLatin1(desc);
        for (ViUInt32 i = 1; i < count; ++i) {
            QCOMPARE(viFindNext(list, desc), VI_SUCCESS);
            found << QString::fromLatin1(desc);
        }
        viClose(list);
    }
    QCOMPARE(found.size(), kits);
    QCOMPARE(found, bench.provider->resources());

    QSet<QString> serials;
    for (int i = 0; i < kits; ++i) {
        // Each name has five fields separated by "::": the bus, two hexadecimal numbers, the kit's
        // serial and "INSTR".
        const QStringList fields = found.at(i).split("::");
        QCOMPARE(fields.size(), 5);
        QCOMPARE(fields.at(0), QString("USB0"));
        QCOMPARE(fields.at(2), QString("0x0017"));
        bool ok = false;
        QCOMPARE(fields.at(2).toInt(&ok, 16), 0x17);
        QVERIFY(ok);
        QCOMPARE(fields.at(3), bench.provider->kit(i).serial());
        QCOMPARE(fields.at(4), QString("INSTR"));
        serials.insert(fields.at(3));
    }
    QCOMPARE(serials.size(), kits); // every kit its own serial
}

void SimProviderTest::kitsAnswerTheIdentityQuery()
{
    Bench bench(3);
    for (int i = 0; i < 3; ++i) {
        const ViSession vi = bench.open(bench.provider->resources().at(i));
        QVERIFY(vi != VI_NULL);
        // The reply has four comma-separated fields. The last one carries the reply's newline,
        // which is stripped before the firmware check.
        const QByteArray reply = Bench::query(vi, "*IDN?\n");
        viClose(vi);
        const QList<QByteArray> fields = reply.split(',');
        QCOMPARE(fields.size(), 4);
        QVERIFY(fields.at(1).startsWith("VRM47250"));
        QCOMPARE(QString(fields.at(2)), bench.provider->kit(i).serial());
        const QByteArray firmware = QByteArray(fields.at(3)).replace('\n', QByteArray());
        // The first kit has the fast ADC firmware, the others do not.
        QCOMPARE(firmware.contains("1.1.0"), i == 0);
        // The sample period follows the firmware: 4.505e-5 for the first kit, 5e-5 for the others.
        QCOMPARE(bench.provider->kit(i).samplePeriod(), i == 0 ? 4.505e-5 : 5e-5);
    }
}

void SimProviderTest::settingsPersistAcrossSessions()
{
    Bench bench(2);
    const QStringList names = bench.provider->resources();
    ViSession vi = bench.open(names.at(1));
    // These settings are written and then the session is closed. The reopened session reads them
    // back, so the values live in the kit model, not in the session.
    viPrintf(vi, "SWEEP:FREQSTAR 24.05\n");
    viPrintf(vi, "SWEEP:TYPE 3\n");
    viPrintf(vi, "POWE:RF 0\n");
    viClose(vi);

    vi = bench.open(names.at(1));
    QCOMPARE(Bench::query(vi, "SWEEP:FREQSTAR?\n"), QByteArray("24.05\n"));
    QCOMPARE(Bench::query(vi, "SWEEP:TYPE?\n"), QByteArray("3\n"));
    QCOMPARE(Bench::query(vi, "POWE:RF?\n"), QByteArray("0\n"));
    viClose(vi);
    // The value written as text shows up in the model as the float 24.05.
    QCOMPARE(bench.provider->kit(1).startFrequency(), 24.05f);

    // The other kit kept its own settings.
    vi = bench.open(names.at(0));
    // Kit 0 never received a setting, so it still reports its start frequency of 24.
    QCOMPARE(Bench::query(vi, "SWEEP:FREQSTAR?\n"), QByteArray("24\n"));
    viClose(vi);
}

// A read returns `VI_ERROR_TMO` whenever no reply is pending. This happens before any command,
// after a setting, after a reply was already consumed, and after a pending reply was dropped by a
// later command.
void SimProviderTest::readWithNothingToSayTimesOut()
{
    Bench bench(1);
    const ViSession vi = bench.open(bench.provider->resources().first());
    char buffer[256];
    QCOMPARE(viScanf(vi, "%t", buffer), VI_ERROR_TMO); // nothing asked yet
    viPrintf(vi, "SWEEP:TYPE 1\n");
    QCOMPARE(viScanf(vi, "%t", buffer), VI_ERROR_TMO); // settings are not answered
    ViStatus s = VI_ERROR_SYSTEM_ERROR;
    QCOMPARE(Bench::query(vi, "SWEEP:TYPE?\n", &s), QByteArray("1\n"));
    QCOMPARE(s, VI_SUCCESS);
    QCOMPARE(viScanf(vi, "%t", buffer), VI_ERROR_TMO); // the reply was read once
    // An unread reply does not survive the next command.
    viPrintf(vi, "POWE:RF?\n");
    viPrintf(vi, "SWEEP:STOP\n");
    QCOMPARE(viScanf(vi, "%t", buffer), VI_ERROR_TMO);
    viClose(vi);
}

void SimProviderTest::frameThroughVisa()
{
    Bench bench(1);
    const ViSession vi = bench.open(bench.provider->resources().first());
    viPrintf(vi, "CAPT:FRAM 100\n");
    QByteArray text;
    // 100 / 31 + 1 gives 4 queries. At up to 31 codes per reply, three replies reach only 93, so a
    // fourth is needed to reach all 100. Each reply must fit in 31 * 4 + 1 bytes, within the
    // 256-byte buffer that `query` reads into.
    for (int q = 0; q < 100 / 31 + 1; ++q) {
        ViStatus s = VI_ERROR_SYSTEM_ERROR;
        const QByteArray reply = Bench::query(vi, "CAPT:FRAM?\n", &s);
        QCOMPARE(s, VI_SUCCESS);
        QVERIFY(reply.size() <= 31 * 4 + 1);
        text += reply;
    }
    viClose(vi);
    QVector<uint> codes;
    QVERIFY(kitsimtest::hexToCodes(text, &codes));
    QCOMPARE(codes.size(), 100);
}

void SimProviderTest::unknownResourceIsNotFound()
{
    Bench bench(2);
    ViSession vi = VI_NULL;
    // A well-formed name with a serial that no kit has is refused with `VI_ERROR_RSRC_NFOUND`; the
    // session stays `VI_NULL`.
    QCOMPARE(viOpen(bench.rm, "USB0::0x2A8D::0x0017::NOSUCHKIT::INSTR", VI_NO_LOCK, 0, &vi),
             VI_ERROR_RSRC_NFOUND);
    // VISA names compare without regard to case.
    QVERIFY(bench.open(bench.provider->resources().at(1).toLower()) != VI_NULL);
}

void SimProviderTest::deterministicUnderSeed()
{
    // Talks to the provider's instrument directly, without the VISA layer. It asks for 62 codes
    // and reads three replies, at up to 31 codes each.
    auto frame = [](SimulatedKitsProvider& p, int kit) {
        std::unique_ptr<visa::Instrument> in;
        p.open(p.resources().at(kit), &in);
        in->write("CAPT:FRAM 62\n");
        QByteArray text, r;
        for (int q = 0; q < 3; ++q) {
            in->write("CAPT:FRAM?\n");
            in->read(&r);
            text += r;
        }
        return text;
    };
    // `a` and `b` share seed 7 and must give equal frames; `c` differs only in its seed.
    SimulatedKitsProvider a(2, 7), b(2, 7), c(2, 8);
    const QByteArray a1 = frame(a, 1);
    QCOMPARE(a1, frame(b, 1));
    QVERIFY(a1 != frame(c, 1));
    QVERIFY(frame(a, 0) != frame(b, 1)); // each kit its own noise
}

QTEST_GUILESS_MAIN(SimProviderTest)
#include "test_simprovider.moc"
