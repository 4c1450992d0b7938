// The simulated kit: its model, the USB command set and the Bluetooth protocol.
#include "kitsim/btfrontend.h"
#include "kitsim/kitmodel.h"
#include "kitsim/usbfrontend.h"
#include "kitsimtestutil.h"

#include <QtTest>

using kitsim::BtFrontEnd;
using kitsim::KitModel;
using kitsim::Target;
using kitsim::UsbFrontEnd;
using namespace kitsimtest;

namespace {
// Sends one command and returns its reply ("" when the kit answers nothing).
QByteArray ask(UsbFrontEnd& usb, const QByteArray& command)
{
    // handle returns true only when the command produces a reply. Settings return false, so ask
    // gives an empty array for them.
    QByteArray reply;
    return usb.handle(command, &reply) ? reply : QByteArray();
}

// Captures n samples and reads them back as the host does: floor(n / 31) + 1 queries.
QVector<uint> readFrame(UsbFrontEnd& usb, int n)
{
    // A capture command is not answered, so no reply buffer is passed. frameReadout checks that
    // handle returns false here.
    usb.handle("CAPT:FRAM " + QByteArray::number(n) + "\n", nullptr);
    QByteArray text;
    // Each query returns at most 31 codes (124 hex digits, as frameReadout checks), so floor(n /
    // 31) + 1 queries cover the frame. For example, 1024 samples take 34 queries. When n is a
    // multiple of 31, the last query returns only a line feed and adds no codes.
    for (int q = 0; q < n / 31 + 1; ++q)
        text += ask(usb, "CAPT:FRAM?\n");
    QVector<uint> codes;
    // The bool result is not checked here. Callers such as targetGivesItsBeatTone compare the
    // length of the result instead.
    hexToCodes(text, &codes);
    return codes;
}

// A fresh USB front end is built for each call, while the kit keeps its targets and settings
// between calls.
QVector<double> captureVolts(KitModel& kit, int n)
{
    UsbFrontEnd usb(kit);
    return toVolts(readFrame(usb, n));
}

// Square root of the mean square. An empty vector divides 0 by 0 and gives NaN.
double rms(const QVector<double>& x)
{
    double s = 0;
    for (double v : x)
        s += v * v;
    return std::sqrt(s / x.size());
}

// Maps a phase into (-pi, pi]. fmod keeps the sign of p, so two corrections follow. For example,
// 3.5 pi becomes 1.5 pi after fmod, then -0.5 pi.
double wrapPhase(double p)
{
    p = std::fmod(p, 2 * Pi);
    if (p > Pi)
        p -= 2 * Pi;
    if (p <= -Pi)
        p += 2 * Pi;
    return p;
}
} // namespace

// Tests the simulated kit through KitModel directly and through its USB and Bluetooth front ends.
// Every slot builds its own kit. Seeded kits are paired with a twin built with the same arguments,
// so front-end output can be compared code for code with the twin's captureFrame.
class KitSimTest : public QObject {
    Q_OBJECT
private slots:
    // USB command set
    void powerUpSettings();
    void settingsRoundTrip_data();
    void settingsRoundTrip();
    void badCommandsChangeNothing_data();
    void badCommandsChangeNothing();
    void identity();
    void samplePeriodFollowsFirmware_data();
    void samplePeriodFollowsFirmware();
    void frameReadout_data();
    void frameReadout();
    void frameLengthOutOfRange_data();
    void frameLengthOutOfRange();

    // The signal
    void targetGivesItsBeatTone_data();
    void targetGivesItsBeatTone();
    void continuousWaveMoverGivesDoppler_data();
    void continuousWaveMoverGivesDoppler();
    void continuousWaveStaticIsOnlyDc();
    void noTransmissionIsNoiseOnly_data();
    void noTransmissionIsNoiseOnly();
    void twoPulseCancellationLeavesTheMover();
    void moversBounce_data();
    void moversBounce();
    void adcCodes_data();
    void adcCodes();
    void deterministicUnderSeed();

    // Bluetooth protocol
    void btQueries_data();
    void btQueries();
    void btSplitAndJoinedInput();
    void btDataFrame_data();
    void btDataFrame();
    void btBadInput_data();
    void btBadInput();
    void frontEndsShareOneKit();
};

// A default-built kit powers up at 24 to 24.2 (GHz, by the diagnostics), a ramp of 1, sweep type
// 2, RF on, and already sweeping.
void KitSimTest::powerUpSettings()
{
    KitModel kit;
    UsbFrontEnd usb(kit);
    QCOMPARE(ask(usb, "SWEEP:FREQSTAR?\n"), QByteArray("24\n"));
    QCOMPARE(ask(usb, "SWEEP:FREQSTOP?\n"), QByteArray("24.2\n"));
    QCOMPARE(ask(usb, "SWEEP:RAMPTIME?\n"), QByteArray("1\n"));
    QCOMPARE(ask(usb, "SWEEP:TYPE?\n"), QByteArray("2\n"));
    QCOMPARE(ask(usb, "POWE:RF?\n"), QByteArray("1\n"));
    QVERIFY(kit.sweeping());
}

// Each row is a setting, then a query whose reply shows the setting took effect. Replies drop
// trailing zeros: "25" prints whole, and "24.1235" keeps its digits.
void KitSimTest::settingsRoundTrip_data()
{
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("start") << QByteArray("SWEEP:FREQSTAR 24.125\n")
                           << QByteArray("SWEEP:FREQSTAR?\n") << QByteArray("24.125\n");
    QTest::newRow("start 6 digits") << QByteArray("SWEEP:FREQSTAR 24.1235\n")
                                    << QByteArray("SWEEP:FREQSTAR?\n") << QByteArray("24.1235\n");
    QTest::newRow("stop") << QByteArray("SWEEP:FREQSTOP 24.05\n") << QByteArray("SWEEP:FREQSTOP?\n")
                          << QByteArray("24.05\n");
    QTest::newRow("stop whole") << QByteArray("SWEEP:FREQSTOP 25\n")
                                << QByteArray("SWEEP:FREQSTOP?\n") << QByteArray("25\n");
    QTest::newRow("ramp") << QByteArray("SWEEP:RAMPTIME 5\n") << QByteArray("SWEEP:RAMPTIME?\n")
                          << QByteArray("5\n");
    QTest::newRow("type 0") << QByteArray("SWEEP:TYPE 0\n") << QByteArray("SWEEP:TYPE?\n")
                            << QByteArray("0\n");
    QTest::newRow("type 3") << QByteArray("SWEEP:TYPE 3\n") << QByteArray("SWEEP:TYPE?\n")
                            << QByteArray("3\n");
    QTest::newRow("rf off") << QByteArray("POWE:RF 0\n") << QByteArray("POWE:RF?\n")
                            << QByteArray("0\n");
    // Lower case and a CR LF ending are accepted.
    QTest::newRow("crlf, lower case")
        << QByteArray("sweep:type 1\r\n") << QByteArray("SWEEP:TYPE?\n") << QByteArray("1\n");
    // Two line-feed-separated commands in one message are both applied. Only the first is queried
    // here.
    QTest::newRow("two in one message")
        << QByteArray("POWE:RF 0\nSWEEP:TYPE 0\n") << QByteArray("POWE:RF?\n") << QByteArray("0\n");
}

// A setting returns false and leaves the reply buffer alone, which the "untouched" marker shows.
void KitSimTest::settingsRoundTrip()
{
    QFETCH(QByteArray, setting);
    QFETCH(QByteArray, query);
    QFETCH(QByteArray, reply);
    KitModel kit;
    UsbFrontEnd usb(kit);
    QByteArray r = "untouched";
    QVERIFY(!usb.handle(setting, &r));
    QCOMPARE(r, QByteArray("untouched"));
    QCOMPARE(ask(usb, query), reply);
}

// Each diagnostic is the exact warning expected. It is prefixed with the default kit's serial
// "QVK00123" and quotes the command without its line feed.
void KitSimTest::badCommandsChangeNothing_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("diagnostic");
    QTest::newRow("not a number")
        << QByteArray("SWEEP:FREQSTAR abc\n")
        << "QVK00123: ignored \"SWEEP:FREQSTAR abc\": \"abc\" is not a number";
    QTest::newRow("start out of range")
        << QByteArray("SWEEP:FREQSTAR 500\n")
        << "QVK00123: ignored \"SWEEP:FREQSTAR 500\": the start frequency must be 1 to 100 GHz";
    QTest::newRow("stop nan")
        << QByteArray("SWEEP:FREQSTOP nan\n")
        << "QVK00123: ignored \"SWEEP:FREQSTOP nan\": the stop frequency must be 1 to 100 GHz";
    QTest::newRow("ramp zero")
        << QByteArray("SWEEP:RAMPTIME 0\n")
        << "QVK00123: ignored \"SWEEP:RAMPTIME 0\": the ramp time must be 0.01 to 10000 ms";
    QTest::newRow("ramp negative")
        << QByteArray("SWEEP:RAMPTIME -1\n")
        << "QVK00123: ignored \"SWEEP:RAMPTIME -1\": the ramp time must be 0.01 to 10000 ms";
    QTest::newRow("type 4")
        << QByteArray("SWEEP:TYPE 4\n")
        << "QVK00123: ignored \"SWEEP:TYPE 4\": the sweep type must be 0, 1, 2 or 3";
    QTest::newRow("type 1.5")
        << QByteArray("SWEEP:TYPE 1.5\n")
        << "QVK00123: ignored \"SWEEP:TYPE 1.5\": the sweep type must be 0, 1, 2 or 3";
    QTest::newRow("rf 2") << QByteArray("POWE:RF 2\n")
                          << "QVK00123: ignored \"POWE:RF 2\": RF power takes 1 or 0";
    QTest::newRow("missing value")
        << QByteArray("SWEEP:FREQSTAR\n")
        << "QVK00123: ignored \"SWEEP:FREQSTAR\": the start frequency is missing";
    // A second value makes the command malformed, not out of range.
    QTest::newRow("two values") << QByteArray("SWEEP:FREQSTAR 24 25\n")
                                << "QVK00123: ignored malformed command \"SWEEP:FREQSTAR 24 25\"";
    QTest::newRow("query with value")
        << QByteArray("POWE:RF? 1\n")
        << "QVK00123: ignored \"POWE:RF? 1\": a query takes no argument";
    QTest::newRow("start with value")
        << QByteArray("SWEEP:START 1\n")
        << "QVK00123: ignored \"SWEEP:START 1\": sweep start and stop take no argument";
    QTest::newRow("identity not a query")
        << QByteArray("*IDN\n") << "QVK00123: ignored malformed command \"*IDN\"";
    QTest::newRow("unknown") << QByteArray("FOO:BAR 1\n")
                             << "QVK00123: ignored unknown command \"FOO:BAR 1\"";
    // Bytes 0xff and 0x01 and the backslash are quoted as \xNN escapes in the warning.
    QTest::newRow("binary") << QByteArray("\xff\x01garbage\\\n")
                            << "QVK00123: ignored unknown command \"\\xff\\x01garbage\\x5c\"";
}

void KitSimTest::badCommandsChangeNothing()
{
    QFETCH(QByteArray, command);
    QFETCH(QString, diagnostic);
    KitModel kit;
    UsbFrontEnd usb(kit);
    // Stopping the sweep first lets the final check show that a bad command does not restart it.
    usb.handle("SWEEP:STOP\n", nullptr);
    // ignoreMessage swallows this exact warning, and the test fails if the warning is never
    // emitted.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(diagnostic));
    QByteArray r;
    // A refused command returns false, so there is no reply.
    QVERIFY(!usb.handle(command, &r));
    QCOMPARE(ask(usb, "SWEEP:FREQSTAR?\n"), QByteArray("24\n"));
    QCOMPARE(ask(usb, "SWEEP:FREQSTOP?\n"), QByteArray("24.2\n"));
    QCOMPARE(ask(usb, "SWEEP:RAMPTIME?\n"), QByteArray("1\n"));
    QCOMPARE(ask(usb, "SWEEP:TYPE?\n"), QByteArray("2\n"));
    QCOMPARE(ask(usb, "POWE:RF?\n"), QByteArray("1\n"));
    QVERIFY(!kit.sweeping());
}

// The reply has four comma-separated fields: a non-empty first field, "VRM47250", then the serial
// and firmware given to the constructor.
void KitSimTest::identity()
{
    KitModel kit("QVK04711", "1.0.4");
    UsbFrontEnd usb(kit);
    const QByteArray reply = ask(usb, "*IDN?\n");
    QVERIFY(reply.endsWith('\n'));
    const QList<QByteArray> fields = reply.chopped(1).split(',');
    QCOMPARE(fields.size(), 4);
    QVERIFY(!fields.at(0).isEmpty());
    QCOMPARE(fields.at(1), QByteArray("VRM47250"));
    QCOMPARE(fields.at(2), QByteArray("QVK04711"));
    QCOMPARE(fields.at(3), QByteArray("1.0.4"));
}

// "1.1.0", with or without the "v" prefix and "b" suffix, gives 4.505e-5 s. "1.10" and "1.0.4"
// give 5e-5 s.
void KitSimTest::samplePeriodFollowsFirmware_data()
{
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<double>("period");
    QTest::newRow("1.1.0") << "1.1.0" << 4.505e-5;
    QTest::newRow("v1.1.0b") << "v1.1.0b" << 4.505e-5;
    QTest::newRow("1.10") << "1.10" << 5e-5;
    QTest::newRow("1.0.4") << "1.0.4" << 5e-5;
}

void KitSimTest::samplePeriodFollowsFirmware()
{
    QFETCH(QString, firmware);
    QFETCH(double, period);
    KitModel kit("QVK00001", firmware);
    // QCOMPARE compares doubles with Qt's fuzzy comparison.
    QCOMPARE(kit.samplePeriod(), period);
    // The frame's time base really is that period: a 3 m target's tone lands on
    // its frequency only when the samples are that far apart.
    kit.clearTargets();
    // At the default slope, 3 m beats at 4000 Hz with amplitude 2 / (1 + 9) = 0.2 V. Finding more
    // than 0.15 there shows the samples really are the stated period apart.
    kit.addTarget(Target::fixed(3.0, 1.0));
    const QVector<double> x = captureVolts(kit, 1024);
    QVERIFY(toneAmplitude(x, 4000, period) > 0.15);
}

// queries = floor(n / 31) + 1. For example, 4096 gives 132 + 1 = 133, and 0 still takes one query,
// which returns an empty line.
void KitSimTest::frameReadout_data()
{
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("queries");
    QTest::newRow("1024") << 1024 << 34;
    QTest::newRow("31") << 31 << 2;
    QTest::newRow("30") << 30 << 1;
    QTest::newRow("0") << 0 << 1;
    QTest::newRow("4096") << 4096 << 133;
}

void KitSimTest::frameReadout()
{
    QFETCH(int, samples);
    QFETCH(int, queries);
    // Kit and twin share serial, firmware and seed 5, so the twin's first captureFrame reproduces
    // the codes the USB reads return.
    KitModel kit("QVK00123", "1.1.0", 5);
    KitModel twin("QVK00123", "1.1.0", 5);
    UsbFrontEnd usb(kit);
    QVERIFY(!usb.handle("CAPT:FRAM " + QByteArray::number(samples) + "\n", nullptr));
    QVector<uint> codes;
    for (int q = 0; q < queries; ++q) {
        const QByteArray reply = ask(usb, "CAPT:FRAM?\n");
        QVERIFY(reply.endsWith('\n'));
        const QByteArray body = reply.chopped(1);
        QVERIFY2(body.size() <= 31 * 4, body.constData());
        if (q < queries - 1)
            QCOMPARE(body.size(), 31 * 4); // only the last reply is short
        QVERIFY(hexToCodes(body, &codes));
    }
    QCOMPARE(codes.size(), samples);
    QCOMPARE(ask(usb, "CAPT:FRAM?\n"), QByteArray("\n")); // the frame is used up

    // The twin has captured nothing yet, so its first frame corresponds to the kit's first frame.
    const QVector<quint16> expected = twin.captureFrame(samples);
    for (int i = 0; i < samples; ++i)
        QCOMPARE(codes.at(i), uint(expected.at(i)));
}

// Above 4096, the frame is clamped with a warning and the capture goes ahead, leaving 4096
// samples. Negative, fractional or missing lengths are refused and leave 0 samples.
void KitSimTest::frameLengthOutOfRange_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("diagnostic");
    QTest::addColumn<int>("samplesLeft");
    QTest::newRow("above the buffer")
        << QByteArray("CAPT:FRAM 5000\n")
        << "QVK00123: \"CAPT:FRAM 5000\": frame limited to 4096 samples" << 4096;
    QTest::newRow("negative")
        << QByteArray("CAPT:FRAM -5\n")
        << "QVK00123: ignored \"CAPT:FRAM -5\": the frame length must be 0 to 4096 samples" << 0;
    QTest::newRow("fraction")
        << QByteArray("CAPT:FRAM 10.5\n")
        << "QVK00123: ignored \"CAPT:FRAM 10.5\": the frame length must be 0 to 4096 samples" << 0;
    QTest::newRow("missing")
        << QByteArray("CAPT:FRAM\n")
        << "QVK00123: ignored \"CAPT:FRAM\": the frame length must be 0 to 4096 samples" << 0;
}

void KitSimTest::frameLengthOutOfRange()
{
    QFETCH(QByteArray, command);
    QFETCH(QString, diagnostic);
    QFETCH(int, samplesLeft);
    KitModel kit;
    UsbFrontEnd usb(kit);
    // A frame half read out: a refused capture must not let its rest pass as new.
    usb.handle("CAPT:FRAM 100\n", nullptr);
    // One query reads 31 of the 100 samples, leaving 69. A refusal that kept them would show 69,
    // not 0.
    ask(usb, "CAPT:FRAM?\n");
    QTest::ignoreMessage(QtWarningMsg, qPrintable(diagnostic));
    usb.handle(command, nullptr);
    QCOMPARE(usb.samplesLeft(), samplesLeft);
    // Once nothing is left, a query returns only a line feed.
    if (samplesLeft == 0)
        QCOMPARE(ask(usb, "CAPT:FRAM?\n"), QByteArray("\n"));
}

// beat = 2 R slope / c. For example, 1.5 m at 2e11 Hz/s gives 2 x 1.5 x 2e11 / 3e8 = 2000 Hz, and
// 1.2345 m gives 1646 Hz. f0 is the carrier at the first sample, used for the phase check.
void KitSimTest::targetGivesItsBeatTone_data()
{
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QByteArray>("sweep");
    QTest::addColumn<double>("range");
    QTest::addColumn<double>("f0");   // Hz
    QTest::addColumn<double>("beat"); // Hz, 2 R slope / c worked out by hand
    // 24.0 -> 24.2 GHz in 1 ms: slope 2e11 Hz/s, 1333.33 Hz per metre.
    QTest::newRow("1.5 m") << "1.0.4" << QByteArray() << 1.5 << 24e9 << 2000.0;
    QTest::newRow("3 m") << "1.0.4" << QByteArray() << 3.0 << 24e9 << 4000.0;
    QTest::newRow("4.5 m") << "1.0.4" << QByteArray() << 4.5 << 24e9 << 6000.0;
    QTest::newRow("odd range, phase") << "1.0.4" << QByteArray() << 1.2345 << 24e9 << 1646.0;
    QTest::newRow("3 m, fast ADC") << "1.1.0" << QByteArray() << 3.0 << 24e9 << 4000.0;
    // 2 ms ramp: 1e11 Hz/s.
    QTest::newRow("2 m, 2 ms") << "1.0.4" << QByteArray("SWEEP:RAMPTIME 2\n") << 2.0 << 24e9
                               << 1333.333;
    // 250 MHz in 1 ms: 2.5e11 Hz/s.
    QTest::newRow("1 m, 250 MHz") << "1.0.4" << QByteArray("SWEEP:FREQSTOP 24.25\n") << 1.0 << 24e9
                                  << 1666.667;
    // A falling sweep beats just the same; the carrier starts at 24.2 GHz.
    QTest::newRow("falling") << "1.0.4" << QByteArray("SWEEP:FREQSTAR 24.2\nSWEEP:FREQSTOP 24\n")
                             << 1.5 << 24.2e9 << 2000.0;
    // Sweep type 0 gives the same 2000 Hz beat for this frame as the default type.
    QTest::newRow("1 way single") << "1.0.4" << QByteArray("SWEEP:TYPE 0\n") << 1.5 << 24e9
                                  << 2000.0;
}

void KitSimTest::targetGivesItsBeatTone()
{
    QFETCH(QString, firmware);
    QFETCH(QByteArray, sweep);
    QFETCH(double, range);
    QFETCH(double, f0);
    QFETCH(double, beat);
    // Seed 3, with the row's firmware choosing the sample period. Rows with no sweep change pass
    // an empty message.
    KitModel kit("QVK00001", firmware, 3);
    UsbFrontEnd usb(kit);
    usb.handle(sweep, nullptr);
    kit.clearTargets();
    kit.addTarget(Target::fixed(range, 1.0));

    const int n = 1024;
    // The period is read from the kit, so the 1.1.0 row uses 4.505e-5 s.
    const double ts = kit.samplePeriod();
    const QVector<double> x = withoutMean(toVolts(readFrame(usb, n)));
    QCOMPARE(x.size(), n);
    const double fs = 1.0 / ts;
    // Searches 100 Hz up to Nyquist on a grid of an eighth of a bin. At 20 kHz and 1024 samples
    // that is about 2.44 Hz, finer than the 3 Hz tolerance.
    const double peak = peakFrequency(x, ts, 100, fs / 2, fs / n / 8);
    QVERIFY2(std::fabs(peak - beat) < 3.0, qPrintable(QString::number(peak)));

    // Strength 1 V at 1 m, falling as 2 / (1 + R^2).
    const double amplitude = toneAmplitude(x, beat, ts);
    // For example, 1.5 m gives 2 / 3.25 ≈ 0.615 V, to be matched within 3 %.
    const double expected = 2.0 / (1.0 + range * range);
    QVERIFY2(std::fabs(amplitude - expected) < 0.03 * expected,
             qPrintable(QString::number(amplitude)));

    // Carrier phase 4 pi f0 R / c at the first sample.
    const double phase = std::arg(dtft(x, beat, ts));
    // For example, 3 m at 24 GHz gives 4 pi x 24e9 x 3 / 3e8 = 960 pi, which wraps to 0.
    const double expectedPhase = wrapPhase(4 * Pi * f0 * range / 3e8);
    QVERIFY2(std::fabs(wrapPhase(phase - expectedPhase)) < 0.05,
             qPrintable(QString::number(phase)));
}

// Doppler = 2 v f0 / c. For example, 2 x 0.5 x 24e9 / 3e8 = 80 Hz. The inward -0.3 m/s row is
// matched at +48 Hz, because the search covers only positive frequencies.
void KitSimTest::continuousWaveMoverGivesDoppler_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<double>("speed");
    QTest::addColumn<double>("doppler"); // 2 v f0 / c by hand
    QTest::newRow("24 GHz, 0.5 m/s out") << QByteArray("24") << 0.5 << 80.0;
    QTest::newRow("24 GHz, 0.3 m/s in") << QByteArray("24") << -0.3 << 48.0;
    QTest::newRow("12 GHz, 0.5 m/s") << QByteArray("12") << 0.5 << 40.0;
}

void KitSimTest::continuousWaveMoverGivesDoppler()
{
    QFETCH(QByteArray, start);
    QFETCH(double, speed);
    QFETCH(double, doppler);
    KitModel kit("QVK00001", "1.0.4", 9);
    UsbFrontEnd usb(kit);
    // Type 3 and the start frequency are set in one message. Type 3 leaves static echoes as DC
    // only (see continuousWaveStaticIsOnlyDc), and withoutMean removes them, so the fixed 1.5 m
    // target adds no tone.
    usb.handle("SWEEP:TYPE 3\nSWEEP:FREQSTAR " + start + "\n", nullptr);
    kit.clearTargets();
    kit.addTarget(Target::fixed(1.5, 1.0));
    // The mover starts at 3 m with limits of 1 and 5.5 m. In 0.2 s at 0.5 m/s it moves 0.1 m.
    kit.addTarget(Target::mover(3.0, 1.0, speed, 1.0, 5.5));

    const int n = 4096; // 0.2 s: the mover stays clear of its limits
    const QVector<double> x = withoutMean(toVolts(readFrame(usb, n)));
    // Firmware 1.0.4 samples every 5e-5 s. The 0.25 Hz grid from 10 to 500 Hz is finer than the
    // 20000 / 4096 ≈ 4.9 Hz bin.
    const double peak = peakFrequency(x, 5e-5, 10, 500, 0.25);
    QVERIFY2(std::fabs(peak - doppler) < 1.5, qPrintable(QString::number(peak)));
    QVERIFY(toneAmplitude(x, doppler, 5e-5) > 0.15);
}

void KitSimTest::continuousWaveStaticIsOnlyDc()
{
    KitModel kit("QVK00001", "1.0.4");
    UsbFrontEnd usb(kit);
    usb.handle("SWEEP:TYPE 3\n", nullptr);
    kit.clearTargets();
    kit.addTarget(Target::fixed(1.2345, 1.0));
    kit.addTarget(Target::fixed(3.0, 1.0));
    // With noise at 0, only the static echoes remain, so any spread comes from quantisation.
    kit.setNoiseLevel(0);
    const QVector<double> x = toVolts(readFrame(usb, 1024));
    // No tone at all: every sample the same DC level (within one code).
    QVERIFY(rms(withoutMean(x)) < 5.0 / 65535);
    // and the DC level is not zero: the static echoes are there.
    QVERIFY(std::fabs(x.first()) > 0.05);
}

void KitSimTest::noTransmissionIsNoiseOnly_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("rf off") << QByteArray("POWE:RF 0\n");
    QTest::newRow("sweep stopped") << QByteArray("SWEEP:STOP\n");
}

// The default scene's 1.5 m target beats at 2000 Hz, so its tone is present with RF on and gone in
// both switch-off rows.
void KitSimTest::noTransmissionIsNoiseOnly()
{
    QFETCH(QByteArray, command);
    KitModel kit("QVK00001", "1.0.4", 11);
    UsbFrontEnd usb(kit);
    kit.setNoiseLevel(0.01);
    const QVector<double> on = toVolts(readFrame(usb, 4096));
    QVERIFY(toneAmplitude(on, 2000, 5e-5) > 0.2); // the 1.5 m target, for contrast

    usb.handle(command, nullptr);
    const QVector<double> off = toVolts(readFrame(usb, 4096));
    // Noise alone has an RMS near the set level of 0.01 V, within 0.001.
    QVERIFY(std::fabs(rms(off) - 0.01) < 0.001); // noise of the set level, around 0 V
    QVERIFY(toneAmplitude(off, 2000, 5e-5) < 0.002);
    QVERIFY(toneAmplitude(off, 4000, 5e-5) < 0.002);

    // RF and sweep are both switched on in one message, which undoes either row's switch-off.
    usb.handle("POWE:RF 1\nSWEEP:START\n", nullptr);
    QVERIFY(toneAmplitude(toVolts(readFrame(usb, 4096)), 2000, 5e-5) > 0.2);
}

// Two consecutive frames of the default scene are subtracted. Static echoes repeat and cancel,
// while the mover has moved and survives.
void KitSimTest::twoPulseCancellationLeavesTheMover()
{
    KitModel kit("QVK00001", "1.0.4", 13); // default scene
    UsbFrontEnd usb(kit);
    const int n = 1024;
    const double ts = 5e-5;
    const QVector<double> a = toVolts(readFrame(usb, n));
    const QVector<double> b = toVolts(readFrame(usb, n));
    QVector<double> d(n);
    for (int i = 0; i < n; ++i)
        d[i] = b[i] - a[i];
    // Static targets at 1.5, 3 and 4.5 m beat at 2, 4 and 6 kHz: they cancel.
    for (double f : {2000.0, 4000.0, 6000.0}) {
        QVERIFY(toneAmplitude(a, f, ts) > 0.1);
        // The residual of each static tone must be below 2 % of its strength in one frame.
        QVERIFY2(toneAmplitude(d, f, ts) < 0.02 * toneAmplitude(a, f, ts),
                 qPrintable(QString::number(f)));
    }
    // The mover starts at 2 m (2666.7 Hz beat) going out at 0.4 m/s (64 Hz Doppler
    // shift at 24 GHz), and has moved on by the next frame.
    const double fm = 2666.667 + 64.0;
    QVERIFY(std::fabs(peakFrequency(a, ts, 2500, 2900, 1.0) - fm) < 3.0);
    QVERIFY(toneAmplitude(a, fm, ts) > 0.1);
    // The mover keeps at least half its single-frame strength in the difference.
    QVERIFY(toneAmplitude(d, fm, ts) > 0.5 * toneAmplitude(a, fm, ts));
}

// Path: from 2 m, outward at 0.5 m/s, reaching 5.5 m at t = 7 and 1 m at t = 16, back to 2 m at t
// = 18, a period of 2 x 4.5 / 0.5. Inward: 1.5 m at t = 1, the 1 m wall at t = 2, then 1.5 m again
// at t = 3.
void KitSimTest::moversBounce_data()
{
    QTest::addColumn<double>("speed");
    QTest::addColumn<double>("time");
    QTest::addColumn<double>("range");
    // Start 2 m, limits 1 and 5.5 m.
    QTest::newRow("start") << 0.5 << 0.0 << 2.0;
    QTest::newRow("moving out") << 0.5 << 4.0 << 4.0;
    QTest::newRow("at the far wall") << 0.5 << 7.0 << 5.5;
    QTest::newRow("coming back") << 0.5 << 9.0 << 4.5;
    QTest::newRow("near wall") << 0.5 << 16.0 << 1.0;
    QTest::newRow("full period") << 0.5 << 18.0 << 2.0;
    QTest::newRow("moving in") << -0.5 << 1.0 << 1.5;
    QTest::newRow("moving in, bounced") << -0.5 << 3.0 << 1.5;
}

void KitSimTest::moversBounce()
{
    QFETCH(double, speed);
    QFETCH(double, time);
    QFETCH(double, range);
    const Target t = Target::mover(2.0, 1.0, speed, 1.0, 5.5);
    QVERIFY(std::fabs(t.rangeAt(time) - range) < 1e-9);
    // A fixed target's range does not depend on time.
    QCOMPARE(Target::fixed(2.5, 1.0).rangeAt(time), 2.5);
}

// Codes span -2.5 to 2.5 V over 0 to 65535 and are clamped at both ends. 0 V sits at 32767.5 on
// that scale and comes out as 32768.
void KitSimTest::adcCodes_data()
{
    QTest::addColumn<double>("volts");
    QTest::addColumn<int>("code");
    QTest::newRow("bottom") << -2.5 << 0;
    QTest::newRow("top") << 2.5 << 65535;
    QTest::newRow("zero at mid-scale") << 0.0 << 32768;
    QTest::newRow("one step") << -2.5 + 5.0 / 65535 << 1;
    QTest::newRow("clamped high") << 10.0 << 65535;
    QTest::newRow("clamped low") << -10.0 << 0;
}

void KitSimTest::adcCodes()
{
    QFETCH(double, volts);
    QFETCH(int, code);
    // codeToVolts in the helpers maps the other way, so code 32768 reads back as about +3.8e-5 V.
    QCOMPARE(int(KitModel::voltsToCode(volts)), code);
}

// Same seed gives identical frames, a different seed gives different ones, and each frame differs
// from the one before.
void KitSimTest::deterministicUnderSeed()
{
    KitModel a("QVK00001", "1.0.4", 42), b("QVK00001", "1.0.4", 42), c("QVK00001", "1.0.4", 43);
    QVector<quint16> first;
    for (int i = 0; i < 3; ++i) {
        const QVector<quint16> fa = a.captureFrame(512);
        QCOMPARE(fa, b.captureFrame(512));
        QVERIFY(fa != c.captureFrame(512));
        if (i == 0)
            first = fa;
        else
            QVERIFY(fa != first); // the scene moves and the noise goes on
    }
    // Reseeding and rewinding the scene replays the run.
    a.setSeed(42);
    a.setSceneTime(0);
    QCOMPARE(a.captureFrame(512), first);
}

// Bluetooth commands end in "$". Replies wrap the value as TAG:value:END followed by CR LF. Values
// print to six significant digits, so 24.1234567 comes back as 24.1235.
void KitSimTest::btQueries_data()
{
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("start") << QByteArray() << QByteArray("SWEEP:FREQSTAR?$")
                           << QByteArray("STARTF:24:END\r\n");
    QTest::newRow("stop") << QByteArray() << QByteArray("SWEEP:FREQSTOP?$")
                          << QByteArray("STOPF:24.2:END\r\n");
    QTest::newRow("ramp") << QByteArray() << QByteArray("SWEEP:RAMPTIME?$")
                          << QByteArray("RAMP:1:END\r\n");
    QTest::newRow("type") << QByteArray() << QByteArray("SWEEP:TYPE?$")
                          << QByteArray("TYPE:2:END\r\n");
    QTest::newRow("rf") << QByteArray() << QByteArray("POWE:RF?$") << QByteArray("RFPOW:1:END\r\n");
    QTest::newRow("set start") << QByteArray("SWEEP:FREQSTAR 5.8$")
                               << QByteArray("SWEEP:FREQSTAR?$")
                               << QByteArray("STARTF:5.8:END\r\n");
    QTest::newRow("set start, 6 digits")
        << QByteArray("SWEEP:FREQSTAR 24.1234567$") << QByteArray("SWEEP:FREQSTAR?$")
        << QByteArray("STARTF:24.1235:END\r\n");
    QTest::newRow("set stop") << QByteArray("SWEEP:FREQSTOP 24.125$")
                              << QByteArray("SWEEP:FREQSTOP?$")
                              << QByteArray("STOPF:24.125:END\r\n");
    QTest::newRow("set ramp") << QByteArray("SWEEP:RAMPTIME 1.5$") << QByteArray("SWEEP:RAMPTIME?$")
                              << QByteArray("RAMP:1.5:END\r\n");
    QTest::newRow("set type") << QByteArray("SWEEP:TYPE 3$") << QByteArray("SWEEP:TYPE?$")
                              << QByteArray("TYPE:3:END\r\n");
    QTest::newRow("set rf") << QByteArray("POWE:RF 0$") << QByteArray("POWE:RF?$")
                            << QByteArray("RFPOW:0:END\r\n");
}

void KitSimTest::btQueries()
{
    QFETCH(QByteArray, setting);
    QFETCH(QByteArray, query);
    QFETCH(QByteArray, reply);
    KitModel kit;
    BtFrontEnd bt(kit);
    // A setting yields no output. The query rows' empty setting also yields nothing.
    QCOMPARE(bt.receive(setting), QByteArray()); // settings are not answered
    QCOMPARE(bt.receive(query), reply);
}

// receive answers every complete "$"-terminated command at once and keeps an unterminated tail in
// pendingInput until a later "$" completes it.
void KitSimTest::btSplitAndJoinedInput()
{
    KitModel kit;
    BtFrontEnd bt(kit);
    // Several commands in one write, the last one cut in two.
    QCOMPARE(bt.receive("SWEEP:TYPE 1$POWE:RF?$SWEEP:TY"), QByteArray("RFPOW:1:END\r\n"));
    QCOMPARE(bt.pendingInput(), QByteArray("SWEEP:TY"));
    QCOMPARE(bt.receive("PE?$"), QByteArray("TYPE:1:END\r\n"));
    // One byte at a time: nothing until the "$".
    const QByteArray command = "SWEEP:RAMPTIME?$";
    for (int i = 0; i < command.size() - 1; ++i)
        QCOMPARE(bt.receive(command.mid(i, 1)), QByteArray());
    QCOMPARE(bt.receive("$"), QByteArray("RAMP:1:END\r\n"));
    // A console's line endings and empty commands are harmless.
    QCOMPARE(bt.receive("\r\nPOWE:RF?$\r\n$$"), QByteArray("RFPOW:1:END\r\n"));
    // Trimmed because whitespace from the console's line endings may still be pending.
    QCOMPARE(bt.pendingInput().trimmed(), QByteArray());
}

// Frame layout: "DATA:" (5 bytes), a 2-byte count, 2 bytes per sample, then ":END" with CR LF (6
// bytes), so 13 + 2 n bytes in all. Above 4096 the count is clamped with a warning.
void KitSimTest::btDataFrame_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<int>("samples");
    QTest::addColumn<QString>("diagnostic");
    QTest::newRow("empty") << QByteArray("CAPT:STRE 0$") << 0 << QString();
    QTest::newRow("one") << QByteArray("CAPT:STRE 1$") << 1 << QString();
    QTest::newRow("1024") << QByteArray("CAPT:STRE 1024$") << 1024 << QString();
    QTest::newRow("4096") << QByteArray("CAPT:STRE 4096$") << 4096 << QString();
    QTest::newRow("above the buffer")
        << QByteArray("CAPT:STRE 5000$") << 4096
        << "QVK00123 (BT): \"CAPT:STRE 5000\": frame limited to 4096 samples";
}

void KitSimTest::btDataFrame()
{
    QFETCH(QByteArray, command);
    QFETCH(int, samples);
    QFETCH(QString, diagnostic);
    // Seed 17 for kit and twin, so the twin's first frame gives the codes the Bluetooth frame
    // should carry.
    KitModel kit("QVK00123", "1.0.4", 17);
    KitModel twin("QVK00123", "1.0.4", 17);
    BtFrontEnd bt(kit);
    if (!diagnostic.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(diagnostic));
    const QByteArray frame = bt.receive(command);

    QCOMPARE(frame.size(), 13 + 2 * samples);
    QVERIFY(frame.startsWith("DATA:"));
    QVERIFY(frame.endsWith(":END\r\n"));
    QCOMPARE(frame.indexOf(":END\r\n"), frame.size() - 6); // the link cuts nowhere else
    // The sample count sits big-endian in bytes 5 and 6.
    QCOMPARE((uchar(frame[5]) << 8) | uchar(frame[6]), samples);

    // Decoded as the host does: big-endian words from offset 7 up to the terminator.
    const QVector<quint16> expected = twin.captureFrame(samples);
    const int words = (frame.size() - 13) / 2;
    QCOMPARE(words, samples);
    for (int i = 0; i < words; ++i) {
        const uint w = (uint(uchar(frame[7 + 2 * i])) << 8) | uchar(frame[8 + 2 * i]);
        QCOMPARE(w, uint(expected.at(i)));
    }
    // At least 1024 samples are needed for the 2000 Hz tone to stand clear of the others.
    if (samples >= 1024) {
        // The 1.5 m target of the default scene, at 20 kHz: 2 kHz.
        QVector<double> x;
        for (int i = 0; i < words; ++i)
            x << codeToVolts((uint(uchar(frame[7 + 2 * i])) << 8) | uchar(frame[8 + 2 * i]));
        QVERIFY(toneAmplitude(x, 2000, 5e-5) > 0.2);
    }
}

// A count outside 0 to 4096, or one that is not a number, is refused. 300 bytes with no "$" are
// dropped, and the warning quotes the first 60 followed by "...".
void KitSimTest::btBadInput_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("diagnostic");
    QTest::newRow("unknown") << QByteArray("FOO$")
                             << "QVK00123 (BT): ignored unknown command \"FOO\"";
    QTest::newRow("identity is USB only")
        << QByteArray("*IDN?$") << "QVK00123 (BT): ignored unknown command \"*IDN?\"";
    QTest::newRow("negative count")
        << QByteArray("CAPT:STRE -3$")
        << "QVK00123 (BT): ignored \"CAPT:STRE -3\": the sample count must be 0 to 4096";
    QTest::newRow("count not a number")
        << QByteArray("CAPT:STRE abc$")
        << "QVK00123 (BT): ignored \"CAPT:STRE abc\": the sample count must be 0 to 4096";
    QTest::newRow("ramp not a number")
        << QByteArray("SWEEP:RAMPTIME abc$")
        << "QVK00123 (BT): ignored \"SWEEP:RAMPTIME abc\": \"abc\" is not a number";
    QTest::newRow("start far off")
        << QByteArray("SWEEP:FREQSTAR 0$")
        << "QVK00123 (BT): ignored \"SWEEP:FREQSTAR 0\": the start frequency must be 1 to 100 GHz";
    QTest::newRow("two values") << QByteArray("SWEEP:TYPE 1 2$")
                                << "QVK00123 (BT): ignored malformed command \"SWEEP:TYPE 1 2\"";
    QTest::newRow("no dollar, too long")
        << QByteArray(300, 'x')
        << "QVK00123 (BT): dropped 300 bytes that ended in no \"$\": \"" + QString(60, 'x')
            + "...\"";
}

// Bad input leaves no output and no pending bytes.
void KitSimTest::btBadInput()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, diagnostic);
    KitModel kit;
    BtFrontEnd bt(kit);
    QTest::ignoreMessage(QtWarningMsg, qPrintable(diagnostic));
    QCOMPARE(bt.receive(input), QByteArray());
    QCOMPARE(bt.pendingInput(), QByteArray());
    // Nothing changed and the kit still listens.
    QCOMPARE(bt.receive("SWEEP:FREQSTAR?$SWEEP:RAMPTIME?$SWEEP:TYPE?$"),
             QByteArray("STARTF:24:END\r\nRAMP:1:END\r\nTYPE:2:END\r\n"));
}

// Both front ends drive one KitModel. A setting made through either is read back through the
// other.
void KitSimTest::frontEndsShareOneKit()
{
    KitModel kit;
    UsbFrontEnd usb(kit);
    BtFrontEnd bt(kit);
    bt.receive("SWEEP:FREQSTAR 24.05$");
    QCOMPARE(ask(usb, "SWEEP:FREQSTAR?\n"), QByteArray("24.05\n"));
    usb.handle("SWEEP:TYPE 0\n", nullptr);
    QCOMPARE(bt.receive("SWEEP:TYPE?$"), QByteArray("TYPE:0:END\r\n"));
}

QTEST_GUILESS_MAIN(KitSimTest)
#include "test_kitsim.moc"
