/*
 * Checks the btproto functions that build command text for the kit and that read its replies, all
 * of them called directly without any device or widgets. Builders are compared against expected
 * Command values and lists of commands; parseMessage is fed hand-built frames, and its keyword,
 * value, RF state, sweep type, samples and log lines are checked. The file-local helpers build
 * big-endian sample words and DATA frames and recompute the volt scale separately, so that
 * decoding is checked against independent arithmetic. The last tests tie the sample count to the
 * frame size and the frame size to the transfer time.
 */
#include "btkit/btprotocol.h"

#include <QtTest>

#include <climits>

using btproto::Command;
using btproto::Keyword;

// QTest data columns need these types registered as metatypes.
Q_DECLARE_METATYPE(btproto::Command)
Q_DECLARE_METATYPE(btproto::Keyword)

namespace QTest {
// Used by QCOMPARE to print a failing Command: the text in quotes, followed by "+ pause" when
// pauseAfter is set.
template <> char* toString(const btproto::Command& c)
{
    return qstrdup(QByteArray("\"") + c.text.toUtf8() + (c.pauseAfter ? "\" + pause" : "\""));
}
// Prints "None" for any keyword whose text is empty.
template <> char* toString(const btproto::Keyword& k)
{
    const QString t = btproto::keywordText(k);
    return qstrdup(t.isEmpty() ? "None" : t.toLatin1().constData());
}
} // namespace QTest

namespace {
Command cmd(const char* text, bool pause)
{
    Command c;
    c.text = QString::fromUtf8(text);
    c.pauseAfter = pause;
    return c;
}

// Writes each 16-bit word high byte first. For example, 0x0102 becomes the bytes 0x01 0x02, which
// is code 258 in the first data row.
QByteArray words(std::initializer_list<quint16> ws)
{
    QByteArray b;
    for (quint16 w : ws)
        b.append(char(w >> 8)).append(char(w & 0xff));
    return b;
}

// The explicit length of 7 keeps the two zero bytes that follow "DATA:", which a plain literal
// would cut off. Framing is therefore 13 bytes: an empty payload gives a 13-byte frame, and 1024
// samples give 13 + 2048 = 2061 bytes.
QByteArray dataFrame(const QByteArray& payload)
{
    return QByteArray("DATA:\x00\x00", 7) + payload + ":END\r\n";
}

// The ADC scale written another way: the code's distance from mid-scale.
double volts(int code)
{
    // Code 0 gives 2.5 × (−65535) / 65535 = −2.5, and code 65535 gives +2.5.
    return 2.5 * (2.0 * code - 65535.0) / 65535.0;
}
} // namespace

class BtProtocolTest : public QObject {
    Q_OBJECT
private slots:
    void commands_data();
    void commands();
    void operations_data();
    void operations();
    void sweepTypeButtons_data();
    void sweepTypeButtons();

    void keywordOrder_data();
    void keywordOrder();
    void valueReplies_data();
    void valueReplies();
    void rfPowerReplies_data();
    void rfPowerReplies();
    void typeReplies_data();
    void typeReplies();

    void codeToVolts_data();
    void codeToVolts();
    void dataFrames_data();
    void dataFrames();
    void dataFrameOfFullScaleSweep();
    void linkTimes_data();
    void linkTimes();
};

// The pause flag is part of each expected command. Start-frequency and sweep-type queries and
// timedCapture carry none, while the other commands here pause.
void BtProtocolTest::commands_data()
{
    QTest::addColumn<Command>("actual");
    QTest::addColumn<Command>("expected");

    QTest::newRow("start freq") << btproto::setStartFrequency("24.0")
                                << cmd("SWEEP:FREQSTAR 24.0$", true);
    // The argument goes between the keyword and the "$" exactly as typed, spaces, comma and
    // letters included; an empty argument leaves "SWEEP:FREQSTAR $".
    QTest::newRow("start freq as typed")
        << btproto::setStartFrequency(" 24,1x ") << cmd("SWEEP:FREQSTAR  24,1x $", true);
    QTest::newRow("start freq empty")
        << btproto::setStartFrequency("") << cmd("SWEEP:FREQSTAR $", true);
    QTest::newRow("stop freq") << btproto::setStopFrequency("24.25")
                               << cmd("SWEEP:FREQSTOP 24.25$", true);
    QTest::newRow("stop query") << btproto::queryStopFrequency() << cmd("SWEEP:FREQSTOP?$", true);
    QTest::newRow("start query") << btproto::queryStartFrequency()
                                 << cmd("SWEEP:FREQSTAR?$", false);
    QTest::newRow("ramp text") << btproto::setRampTime(QString("1.5"))
                               << cmd("SWEEP:RAMPTIME 1.5$", true);
    // This is the integer overload, and it must give the same text that the string "10" would.
    QTest::newRow("ramp number") << btproto::setRampTime(10) << cmd("SWEEP:RAMPTIME 10$", true);
    QTest::newRow("ramp query") << btproto::queryRampTime() << cmd("SWEEP:RAMPTIME?$", true);
    QTest::newRow("type") << btproto::setSweepType(3) << cmd("SWEEP:TYPE 3$", true);
    QTest::newRow("type query") << btproto::querySweepType() << cmd("SWEEP:TYPE?$", false);
    QTest::newRow("start") << btproto::startSweep() << cmd("SWEEP:START$", true);
    QTest::newRow("stop") << btproto::stopSweep() << cmd("SWEEP:STOP$", true);
    QTest::newRow("rf on") << btproto::setRfPower(true) << cmd("POWE:RF 1$", true);
    QTest::newRow("rf off") << btproto::setRfPower(false) << cmd("POWE:RF 0$", true);
    QTest::newRow("rf query") << btproto::queryRfPower() << cmd("POWE:RF?$", true);
    QTest::newRow("collect") << btproto::collect(1024) << cmd("CAPT:STRE 1024$", true);
    QTest::newRow("collect 0") << btproto::collect(0) << cmd("CAPT:STRE 0$", true);
    QTest::newRow("timed") << btproto::timedCapture(4096) << cmd("CAPT:STRE 4096$", false);
}

void BtProtocolTest::commands()
{
    QFETCH(Command, actual);
    QFETCH(Command, expected);
    QCOMPARE(actual, expected);
}

// Each setter is followed by a read-back query, and the frequency pair is read back as stop first,
// then start.
void BtProtocolTest::operations_data()
{
    QTest::addColumn<QList<Command>>("actual");
    QTest::addColumn<QList<Command>>("expected");

    QTest::newRow("set frequencies")
        << btproto::setFrequencies("5.8", "6.0")
        << QList<Command>{cmd("SWEEP:FREQSTAR 5.8$", true), cmd("SWEEP:FREQSTOP 6.0$", true),
                          cmd("SWEEP:FREQSTOP?$", true), cmd("SWEEP:FREQSTAR?$", false)};
    QTest::newRow("read frequencies")
        << btproto::readFrequencies()
        << QList<Command>{cmd("SWEEP:FREQSTOP?$", true), cmd("SWEEP:FREQSTAR?$", false)};
    QTest::newRow("set ramp") << btproto::setRamp(
        "10") << QList<Command>{cmd("SWEEP:RAMPTIME 10$", true), cmd("SWEEP:RAMPTIME?$", true)};
    // The argument is the state currently known, and the command asks for the opposite: false,
    // which per the row name covers off or no reply, sends "1".
    QTest::newRow("rf button, kit off or silent")
        << btproto::toggleRfPower(false)
        << QList<Command>{cmd("POWE:RF 1$", true), cmd("POWE:RF?$", true)};
    QTest::newRow("rf button, kit on")
        << btproto::toggleRfPower(true)
        << QList<Command>{cmd("POWE:RF 0$", true), cmd("POWE:RF?$", true)};
    QTest::newRow("continuous wave clicked")
        << btproto::selectSweepType(3)
        << QList<Command>{cmd("SWEEP:TYPE 3$", true), cmd("SWEEP:START$", true)};
}

void BtProtocolTest::operations()
{
    QFETCH(QList<Command>, actual);
    QFETCH(QList<Command>, expected);
    QCOMPARE(actual, expected);
}

// Codes 0–3 map to the four labels. A text holding the labels of both code 3 and code 1 must give
// code 1, and matching is case-sensitive, so upper case gives −1, which maps back to an empty
// button name.
void BtProtocolTest::sweepTypeButtons_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("button");
    QTest::newRow("one way") << "1 way sweep, Single" << 0 << "oneWaySingle_rdbtn";
    QTest::newRow("two way") << "2 way sweep, Single" << 1 << "twoWaySingle_rdbtn";
    QTest::newRow("continuous") << "2 way sweep Continuous" << 2 << "twoWayCont_rdbtn";
    QTest::newRow("cw") << "Continuous Wave" << 3 << "continuousWave_rdbtn";
    QTest::newRow("earlier in the order wins")
        << "Continuous Wave 2 way sweep, Single" << 1 << "twoWaySingle_rdbtn";
    QTest::newRow("case") << "CONTINUOUS WAVE" << -1 << "";
}

// Each row checks both directions: label to code, and code to button name.
void BtProtocolTest::sweepTypeButtons()
{
    QFETCH(QString, text);
    QFETCH(int, code);
    QFETCH(QString, button);
    QCOMPARE(btproto::sweepTypeFromButtonText(text), code);
    QCOMPARE(btproto::sweepTypeButtonName(code), button);
}

// The keyword is searched only within the text before the first colon, as a substring and in a
// fixed priority. "TYPERAMP" must give RAMP and "DATASTARTF" must give STARTF; the same word after
// the first colon gives None.
void BtProtocolTest::keywordOrder_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<Keyword>("keyword");

    QTest::newRow("STARTF") << QByteArray("STARTF:5.8:END\r\n") << Keyword::STARTF;
    QTest::newRow("STOPF among letters") << QByteArray("xxSTOPFyy:6.0:END\r\n") << Keyword::STOPF;
    QTest::newRow("RAMP before TYPE") << QByteArray("TYPERAMP:1:END\r\n") << Keyword::RAMP;
    QTest::newRow("STARTF before DATA") << QByteArray("DATASTARTF:1:END\r\n") << Keyword::STARTF;
    QTest::newRow("LOCK") << QByteArray("LOCK:1:END\r\n") << Keyword::LOCK;
    QTest::newRow("PLLM") << QByteArray("PLLM:1:END\r\n") << Keyword::PLLM;
    QTest::newRow("RFPOW") << QByteArray("RFPOW:1:END\r\n") << Keyword::RFPOW;
    QTest::newRow("RETACT") << QByteArray("RETACT:1:END\r\n") << Keyword::RETACT;
    QTest::newRow("FREQ") << QByteArray("FREQ:1:END\r\n") << Keyword::FREQ;
    QTest::newRow("DIV") << QByteArray("DIV:1:END\r\n") << Keyword::DIV;
    QTest::newRow("REFEXT") << QByteArray("REFEXT:1:END\r\n") << Keyword::REFEXT;
    QTest::newRow("FRAM") << QByteArray("FRAM:1:END\r\n") << Keyword::FRAM;
    // The explicit length of 13 keeps the two zero bytes inside the frame.
    QTest::newRow("DATA") << QByteArray("DATA:\0\0:END\r\n", 13) << Keyword::DATA;
    QTest::newRow("keyword only in field 1") << QByteArray("XX:STARTF:END\r\n") << Keyword::None;
    QTest::newRow("lower case") << QByteArray("startf:5.8:END\r\n") << Keyword::None;
    QTest::newRow("unknown") << QByteArray("HELLO:1:END\r\n") << Keyword::None;
    QTest::newRow("no colon") << QByteArray("STARTF 5.8\r\n") << Keyword::None;
    QTest::newRow("empty") << QByteArray() << Keyword::None;
}

void BtProtocolTest::keywordOrder()
{
    QFETCH(QByteArray, frame);
    QFETCH(Keyword, keyword);
    const btproto::Message m = btproto::parseMessage(frame);
    QCOMPARE(m.keyword, keyword);
    // The first log line always reports the byte count of the whole frame. Even the empty frame
    // must log "received: 0", because value(0) would yield an empty string that cannot match.
    QCOMPARE(m.log.value(0), "received: " + QString::number(frame.size()));
}

// The value is the text between the first and second colons, left untouched: spaces and units are
// kept. With no second colon, the rest of the frame, line end included, becomes the value.
void BtProtocolTest::valueReplies_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("value");
    QTest::newRow("STARTF 5.8") << QByteArray("STARTF:5.8:END\r\n") << "5.8";
    QTest::newRow("shown unchanged") << QByteArray("STOPF: 6.00 GHz:END\r\n") << " 6.00 GHz";
    QTest::newRow("empty value") << QByteArray("RAMP::END\r\n") << "";
    QTest::newRow("only two fields") << QByteArray("RAMP:10\r\n") << "10\r\n";
    QTest::newRow("later fields unread") << QByteArray("STARTF:5.8:x:y:END\r\n") << "5.8";
}

void BtProtocolTest::valueReplies()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, value);
    const btproto::Message m = btproto::parseMessage(frame);
    QCOMPARE(m.value, value);
    // A plain value reply logs only the received line, with no diagnostics.
    QCOMPARE(m.log.size(), 1);
}

// The value is trimmed, then read as an integer. 0 and 1 are known states; other integers are
// unknown and logged as bad; text that is not an integer counts as a known 0 and is logged with
// its quoted text.
void BtProtocolTest::rfPowerReplies_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("known");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QStringList>("log"); // lines after "received: "

    const QString bad("rfPowerCheck: bad return value");
    QTest::newRow("1") << QByteArray("1") << true << true << QStringList();
    QTest::newRow("0") << QByteArray("0") << true << false << QStringList();
    QTest::newRow("spaces") << QByteArray(" 1 ") << true << true << QStringList();
    QTest::newRow("2") << QByteArray("2") << false << false << QStringList{bad};
    QTest::newRow("-1") << QByteArray("-1") << false << false << QStringList{bad};
    // Text that is no number reads as 0: the kit said off.
    QTest::newRow("not a number") << QByteArray("on") << true << false
                                  << QStringList{"rfPowerCheck: not a number, read as 0: \"on\""};
    QTest::newRow("empty") << QByteArray("") << true << false
                           << QStringList{"rfPowerCheck: not a number, read as 0: \"\""};
    QTest::newRow("1.0 is no integer")
        << QByteArray("1.0") << true << false
        << QStringList{"rfPowerCheck: not a number, read as 0: \"1.0\""};
    // The diagnostic escapes carriage return and newline, so the log line stays on one line.
    QTest::newRow("line end escaped in the diagnostic")
        << QByteArray("x\r\n") << true << false
        << QStringList{"rfPowerCheck: not a number, read as 0: \"x\\r\\n\""};
}

void BtProtocolTest::rfPowerReplies()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, known);
    QFETCH(bool, on);
    QFETCH(QStringList, log);
    // An empty value yields "RFPOW::END\r\n", with nothing between the colons.
    const QByteArray frame = "RFPOW:" + value + ":END\r\n";
    const btproto::Message m = btproto::parseMessage(frame);
    QCOMPARE(m.keyword, Keyword::RFPOW);
    QCOMPARE(m.rfKnown, known);
    QCOMPARE(m.rfOn, on);
    QCOMPARE(m.log, QStringList{"received: " + QString::number(frame.size())} + log);
}

// The same trimming and integer reading as for RF power applies, but only 0–3 are accepted; any
// other integer gives −1 with a bad-value line.
void BtProtocolTest::typeReplies_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("log"); // lines after "received: "

    const QString bad("sweepTypeCheck: bad return value");
    QTest::newRow("0") << QByteArray("0") << 0 << QStringList();
    QTest::newRow("1") << QByteArray("1") << 1 << QStringList();
    QTest::newRow("2") << QByteArray("2") << 2 << QStringList();
    QTest::newRow("3 with spaces") << QByteArray(" 3\r\n") << 3 << QStringList();
    QTest::newRow("7") << QByteArray("7") << -1 << QStringList{bad};
    QTest::newRow("-1") << QByteArray("-1") << -1 << QStringList{bad};
    // Text that is no number reads as 0: "1 way sweep, Single".
    QTest::newRow("2.0 is no integer")
        << QByteArray("2.0") << 0
        << QStringList{"sweepTypeCheck: not a number, read as 0: \"2.0\""};
    QTest::newRow("not a number") << QByteArray("cw") << 0
                                  << QStringList{"sweepTypeCheck: not a number, read as 0: \"cw\""};
    QTest::newRow("empty") << QByteArray("") << 0
                           << QStringList{"sweepTypeCheck: not a number, read as 0: \"\""};
}

void BtProtocolTest::typeReplies()
{
    QFETCH(QByteArray, value);
    QFETCH(int, code);
    QFETCH(QStringList, log);
    const QByteArray frame = "TYPE:" + value + ":END\r\n";
    const btproto::Message m = btproto::parseMessage(frame);
    QCOMPARE(m.keyword, Keyword::TYPE);
    QCOMPARE(m.sweepType, code);
    QCOMPARE(m.log, QStringList{"received: " + QString::number(frame.size())} + log);
}

// Worked numbers: 32768 gives 2.5 × (65536 − 65535) / 65535 = 2.5/65535, and 32767 gives
// −2.5/65535. Because 2 × code is even and 65535 is odd, no code maps to exactly zero.
void BtProtocolTest::codeToVolts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<double>("expected");
    QTest::newRow("0") << 0 << -2.5;
    QTest::newRow("65535") << 65535 << 2.5;
    QTest::newRow("32768: one half step above zero") << 32768 << 2.5 / 65535;
    QTest::newRow("32767: one half step below zero") << 32767 << -2.5 / 65535;
    QTest::newRow("one step") << 1 << -2.5 + 5.0 / 65535;
}

void BtProtocolTest::codeToVolts()
{
    QFETCH(int, code);
    QFETCH(double, expected);
    // A tolerance of 1e-12 allows for floating-point rounding between the two formulas.
    QVERIFY(qAbs(btproto::codeToVolts(quint16(code)) - expected) < 1e-12);
}

// payloadBytes counts the bytes between the 7-byte header and the 6-byte trailer. An odd final
// byte is counted but yields no sample, and a frame shorter than 13 bytes yields neither.
void BtProtocolTest::dataFrames_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QVector<double>>("samples");
    QTest::addColumn<int>("payloadBytes");

    QTest::newRow("three words, big-endian")
        << dataFrame(words({0x0000, 0xFFFF, 0x0102}))
        << QVector<double>{volts(0), volts(65535), volts(258)} << 6;
    QTest::newRow("odd trailing byte ignored")
        << dataFrame(words({0x8000}) + "\x7f") << QVector<double>{volts(32768)} << 3;
    QTest::newRow("colons and terminator-like bytes in the payload")
        << dataFrame(words({0x3A45, 0x4E44, 0x0D0A}))
        << QVector<double>{volts(0x3A45), volts(0x4E44), volts(0x0D0A)} << 6;
    QTest::newRow("exactly 13 bytes: empty") << dataFrame(QByteArray()) << QVector<double>{} << 0;
    QTest::newRow("shorter than 13 bytes: empty")
        << QByteArray("DATA::END\r\n") << QVector<double>{} << 0;
    QTest::newRow("just the keyword field") << QByteArray("DATA:") << QVector<double>{} << 0;
    // With two bytes before "DATA", the samples still decode correctly, so the payload must be
    // found relative to where "DATA" starts, not relative to the start of the frame.
    QTest::newRow("noise before DATA keeps the alignment")
        << QByteArray("\x01\x02") + dataFrame(words({0x1234, 0xABCD}))
        << QVector<double>{volts(0x1234), volts(0xABCD)} << 4;
}

void BtProtocolTest::dataFrames()
{
    QFETCH(QByteArray, frame);
    QFETCH(QVector<double>, samples);
    QFETCH(int, payloadBytes);

    const btproto::Message m = btproto::parseMessage(frame);
    QCOMPARE(m.keyword, Keyword::DATA);
    QCOMPARE(m.samples.size(), samples.size());
    for (int i = 0; i < samples.size(); ++i)
        QVERIFY2(qAbs(m.samples.at(i) - samples.at(i)) < 1e-12, qPrintable(QString::number(i)));
    // DATA frames add a second log line, which reports the payload size.
    QCOMPARE(m.log,
             (QStringList{"received: " + QString::number(frame.size()),
                          "DATA payload bytes: " + QString::number(payloadBytes)}));
}

// 2049 payload bytes: every code once in order, spread over 1024 words,
// plus one stray byte.
void BtProtocolTest::dataFrameOfFullScaleSweep()
{
    QByteArray payload;
    for (int i = 0; i < 1024; ++i) {
        // Worked values: i = 0 gives 0, i = 1 gives 65, and i = 1023 gives 65472 + 63 = 65535. The
        // codes rise steadily and reach both ends of the scale.
        const int code = i * 64 + (i & 63);
        payload.append(char(code / 256)).append(char(code % 256));
    }
    // One extra byte makes the payload odd in length, so the decoder must drop it.
    payload.append('\xAA');
    QCOMPARE(payload.size(), 2049);

    const btproto::Message m = btproto::parseMessage(dataFrame(payload));
    QCOMPARE(m.samples.size(), 1024);
    for (int i = 0; i < 1024; ++i)
        QVERIFY(qAbs(m.samples.at(i) - volts(i * 64 + (i & 63))) < 1e-12);
    // Decoding the bare payload must match parsing the whole frame, and dataPayload must return
    // all 2049 bytes, stray byte included.
    QCOMPARE(btproto::decodePayload(payload), m.samples);
    QCOMPARE(btproto::dataPayload(dataFrame(payload)), payload);
}

// Frame size is 13 + 2 × samples, kept in qint64: INT_MAX samples need more than 4 GB, which would
// overflow an int.
void BtProtocolTest::linkTimes_data()
{
    QTest::addColumn<int>("samples");
    QTest::addColumn<qint64>("frameBytes");
    QTest::addColumn<double>("seconds"); // the frame on the wire at 960 bytes a second

    QTest::newRow("1024 samples") << 1024 << qint64(2061) << 2061 / 960.0;
    QTest::newRow("largest frame") << 4096 << qint64(8205) << 8205 / 960.0;
    QTest::newRow("no samples") << 0 << qint64(13) << 13 / 960.0;
    QTest::newRow("one sample") << 1 << qint64(15) << 15 / 960.0;
    QTest::newRow("huge count does not overflow")
        << INT_MAX << qint64(13) + 2 * qint64(INT_MAX) << (13 + 2.0 * INT_MAX) / 960.0;
}

void BtProtocolTest::linkTimes()
{
    QFETCH(int, samples);
    QFETCH(qint64, frameBytes);
    QFETCH(double, seconds);
    QCOMPARE(btproto::dataFrameBytes(samples), frameBytes);
    // Whole milliseconds, rounded up: never less than the wire needs.
    const qint64 ms = btproto::transferMs(frameBytes);
    // Worked example: 2061 / 960 s = 2146.875 ms, so only 2147 passes.
    QVERIFY2(ms >= seconds * 1000 && ms < seconds * 1000 + 1, qPrintable(QString::number(ms)));
    // 96 bytes is exactly 100 ms, so rounding up must not add another millisecond when the time is
    // exact.
    QCOMPARE(btproto::transferMs(96), qint64(100)); // 960 bits at 9600 baud
}

// No widgets are created here, so the GUI-less main is enough.
QTEST_GUILESS_MAIN(BtProtocolTest)
#include "test_btprotocol.moc"
