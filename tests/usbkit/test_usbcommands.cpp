/*
 * Checks the usbcmd helpers in two layers: first the pure functions that build command text, count
 * frame queries and read the kit's replies, then the link functions readFrame, refreshPass and
 * sendCommands run against a scripted VISA provider that records every write. Each data-driven
 * slot pairs a *_data table with a checker that fetches the columns by name, so every row must
 * stream its values in the order the columns were added. Link tests build one ScriptedSession,
 * script its device, then call open(). The session's destructor closes both handles and removes
 * the global backend again.
 */
#include "scriptedprovider.h"
#include "usbkit/usbcommands.h"
#include "usbkit/usblink.h"

#include <QtTest>

using usbcmd::RefreshStep;

// Registers RefreshStep with the meta-type system so refreshReplies_data can use it as a column
// type and QFETCH can read it back.
Q_DECLARE_METATYPE(usbcmd::RefreshStep)

class UsbCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void commandTexts_data();
    void commandTexts();
    void commandsAreWellFormed();

    void frameQueryCount_data();
    void frameQueryCount();
    void frameQueryCountMatchesReplyModel();
    void frameReadIsBoundedByTheKitsBuffer_data();
    void frameReadIsBoundedByTheKitsBuffer();

    void frequencyFields_data();
    void frequencyFields();
    void rampTimeField_data();
    void rampTimeField();

    void sweepTypeFromButtonText_data();
    void sweepTypeFromButtonText();
    void sweepTypeButtons();

    void refreshOrder();
    void refreshReplies_data();
    void refreshReplies();

    void readError();
    void replyTextIsBounded();

    void linkReadsAFrame_data();
    void linkReadsAFrame();
    void linkRefreshPass_data();
    void linkRefreshPass();
    void linkSendsPercentAsItIs();
};

void UsbCommandsTest::commandTexts_data()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");

    // Every command and query ends in exactly one line feed; the checker compares whole strings,
    // so a stray space or a missing newline fails the row.
    QTest::newRow("identity") << usbcmd::identityQuery() << "*IDN?\n";
    QTest::newRow("rf query") << usbcmd::rfPowerQuery() << "POWE:RF?\n";
    QTest::newRow("stop query") << usbcmd::stopFrequencyQuery() << "SWEEP:FREQSTOP?\n";
    QTest::newRow("start query") << usbcmd::startFrequencyQuery() << "SWEEP:FREQSTAR?\n";
    QTest::newRow("ramp query") << usbcmd::rampTimeQuery() << "SWEEP:RAMPTIME?\n";
    QTest::newRow("type query") << usbcmd::sweepTypeQuery() << "SWEEP:TYPE?\n";
    QTest::newRow("frame query") << usbcmd::frameQuery() << "CAPT:FRAM?\n";
    QTest::newRow("rf on") << usbcmd::setRfPower(true) << "POWE:RF 1\n";
    QTest::newRow("rf off") << usbcmd::setRfPower(false) << "POWE:RF 0\n";
    // toggleRfPower takes the state the kit is in now and builds the command for the opposite one.
    QTest::newRow("toggle from off") << usbcmd::toggleRfPower(false) << "POWE:RF 1\n";
    QTest::newRow("toggle from on") << usbcmd::toggleRfPower(true) << "POWE:RF 0\n";
    // Frequencies are printed with six significant digits and trailing zeros dropped: 24.0 gives
    // "24", 24.1234567 rounds to "24.1235", and 1234567 switches to exponent form "1.23457e+06".
    QTest::newRow("start 24.125") << usbcmd::setStartFrequency(24.125f)
                                  << "SWEEP:FREQSTAR 24.125\n";
    QTest::newRow("start 24.0") << usbcmd::setStartFrequency(24.0f) << "SWEEP:FREQSTAR 24\n";
    QTest::newRow("start 7 digits")
        << usbcmd::setStartFrequency(24.1234567f) << "SWEEP:FREQSTAR 24.1235\n";
    QTest::newRow("stop 24.25") << usbcmd::setStopFrequency(24.25f) << "SWEEP:FREQSTOP 24.25\n";
    QTest::newRow("stop small") << usbcmd::setStopFrequency(0.0001f) << "SWEEP:FREQSTOP 0.0001\n";
    QTest::newRow("stop large") << usbcmd::setStopFrequency(1234567.f)
                                << "SWEEP:FREQSTOP 1.23457e+06\n";
    QTest::newRow("ramp") << usbcmd::setRampTime(10) << "SWEEP:RAMPTIME 10\n";
    // The builders do no range checking: a negative ramp time and a frame of zero samples are
    // written out as given.
    QTest::newRow("ramp negative") << usbcmd::setRampTime(-5) << "SWEEP:RAMPTIME -5\n";
    QTest::newRow("type 0") << usbcmd::setSweepType(0) << "SWEEP:TYPE 0\n";
    QTest::newRow("type 3") << usbcmd::setSweepType(3) << "SWEEP:TYPE 3\n";
    QTest::newRow("start sweep") << usbcmd::startSweep() << "SWEEP:START\n";
    QTest::newRow("stop sweep") << usbcmd::stopSweep() << "SWEEP:STOP\n";
    QTest::newRow("frame 1024") << usbcmd::captureFrame(1024) << "CAPT:FRAM 1024\n";
    QTest::newRow("frame 0") << usbcmd::captureFrame(0) << "CAPT:FRAM 0\n";
}

void UsbCommandsTest::commandTexts()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

// The VISA layer passes each command as a printf format: a "%" would be
// taken for a conversion, and the kit expects exactly one line feed.
void UsbCommandsTest::commandsAreWellFormed()
{
    // The extreme arguments are chosen to reach every formatting path: -1e-30f and 3.4e38f force
    // exponent notation, and the int limits give the longest integer texts, each checked for '%',
    // extra line feeds and non-ASCII characters.
    QStringList all = usbcmd::refreshQueries();
    all << usbcmd::identityQuery() << usbcmd::frameQuery() << usbcmd::setRfPower(true)
        << usbcmd::setStartFrequency(-1e-30f) << usbcmd::setStopFrequency(3.4e38f)
        << usbcmd::setRampTime(std::numeric_limits<int>::min()) << usbcmd::setSweepType(2)
        << usbcmd::startSweep() << usbcmd::stopSweep()
        << usbcmd::captureFrame(std::numeric_limits<int>::max());
    for (const QString& c : all) {
        QVERIFY2(!c.contains('%'), qPrintable(c));
        QVERIFY2(c.endsWith('\n') && c.count('\n') == 1, qPrintable(c));
        // Only 7-bit ASCII may reach the kit.
        for (QChar ch : c)
            QVERIFY2(ch.unicode() < 128, qPrintable(c));
    }
}

void UsbCommandsTest::frameQueryCount_data()
{
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("queries");
    // One query per full reply of 31, plus one for the short reply that ends the read: 1024 / 31 =
    // 33 full replies, so 34 queries; 31 needs 2 because its one full reply must be followed by an
    // empty one.
    QTest::newRow("1024") << 1024 << 34;
    QTest::newRow("4096") << 4096 << 133;
    QTest::newRow("31") << 31 << 2;
    QTest::newRow("30") << 30 << 1;
    QTest::newRow("62") << 62 << 3;
    QTest::newRow("0") << 0 << 1;
    // A negative count is taken by its magnitude: -31 gives 2, as 31 does.
    QTest::newRow("-31") << -31 << 2;
    // The magnitude of INT_MIN, 2147483648, does not fit an int; the expected 2147483648 / 31 + 1
    // = 69273666 + 1 = 69273667 shows it is still counted in full.
    QTest::newRow("int min") << std::numeric_limits<int>::min() << 69273667;
}

void UsbCommandsTest::frameQueryCount()
{
    QFETCH(int, samples);
    QFETCH(int, queries);
    QCOMPARE(usbcmd::frameQueryCount(samples), queries);
}

// The kit hands out 31 samples per reply and a short (possibly empty) reply
// last; asking until the short reply must take exactly the computed count.
void UsbCommandsTest::frameQueryCountMatchesReplyModel()
{
    // Models the kit reply by reply for every frame up to the largest, rather than trusting the
    // closed formula in the data table.
    for (int n = 0; n <= 4096; ++n) {
        int left = n;
        int asked = 0;
        for (;;) {
            ++asked;
            const int got = qMin(31, left);
            left -= got;
            // A reply shorter than 31, an empty one included, is the last; a full reply always
            // calls for one more query.
            if (got < 31)
                break;
        }
        // The model must have handed out every sample before it stopped.
        QCOMPARE(left, 0);
        QCOMPARE(usbcmd::frameQueryCount(n), asked);
    }
}

void UsbCommandsTest::frameReadIsBoundedByTheKitsBuffer_data()
{
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("queries");
    QTest::newRow("1024") << 1024 << 34;
    QTest::newRow("0") << 0 << 1;
    // 4092 = 132 × 31, so 132 full replies are followed by an empty one: 133 queries, exactly the
    // bound.
    QTest::newRow("4092, last full reply") << 4092 << 133;
    QTest::newRow("4096") << 4096 << 133;
    // 4123 = 133 × 31 would need 134 queries by frameQueryCount; frameReadQueries holds it to 133.
    QTest::newRow("4123, would take 134") << 4123 << 133;
    QTest::newRow("5000") << 5000 << 133;
    QTest::newRow("int max") << std::numeric_limits<int>::max() << 133;
    // Negative counts go by magnitude here too: 62 needs 3 queries, while 4122 and 4123 both land
    // on the bound.
    QTest::newRow("-62") << -62 << 3;
    QTest::newRow("-4122") << -4122 << 133;
    QTest::newRow("-4123") << -4123 << 133;
    QTest::newRow("int min") << std::numeric_limits<int>::min() << 133;
}

void UsbCommandsTest::frameReadIsBoundedByTheKitsBuffer()
{
    QFETCH(int, samples);
    QFETCH(int, queries);
    QCOMPARE(usbcmd::frameReadQueries(samples), queries);
    // The bound still reads every sample of the largest frame: 132 replies
    // of 31 and one of the last 4.
    QVERIFY(usbcmd::maxFrameQueries * usbcmd::samplesPerReply > usbcmd::maxFrameSamples);
    // The second check keeps the bound tight: it fails if maxFrameQueries grows so far that one
    // query fewer would still cover the largest frame.
    QVERIFY((usbcmd::maxFrameQueries - 1) * usbcmd::samplesPerReply <= usbcmd::maxFrameSamples);
}

void UsbCommandsTest::frequencyFields_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("stop");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QString>("message");

    // On success the start command always comes first, then the stop command; on any failure no
    // command is built at all, even for a field that parsed.
    QTest::newRow("both good") << "24.0"
                               << "24.25"
                               << QStringList{"SWEEP:FREQSTAR 24\n", "SWEEP:FREQSTOP 24.25\n"}
                               << QString();
    // Leading and trailing spaces are trimmed, and values are printed back with six significant
    // digits.
    QTest::newRow("rounded to six digits")
        << "24.1234567"
        << " 24.2 " << QStringList{"SWEEP:FREQSTAR 24.1235\n", "SWEEP:FREQSTOP 24.2\n"}
        << QString();
    // No ordering check: a start above the stop is sent, and "1e1" shows exponent notation is
    // accepted and printed as 10.
    QTest::newRow("start above stop is sent as typed")
        << "25"
        << "1e1" << QStringList{"SWEEP:FREQSTAR 25\n", "SWEEP:FREQSTOP 10\n"} << QString();
    QTest::newRow("start letters") << "abc"
                                   << "24.2" << QStringList() << "Start Frequency Not Recognized";
    // The start field is checked first, so when both fail only the start message is given.
    QTest::newRow("both letters: start reported")
        << "abc"
        << "xyz" << QStringList() << "Start Frequency Not Recognized";
    QTest::newRow("start empty") << ""
                                 << "24.2" << QStringList() << "Start Frequency Not Recognized";
    // A comma is not taken as a decimal separator.
    QTest::newRow("stop letters") << "24"
                                  << "24,2" << QStringList() << "Stop Frequency Not Recognized";
    QTest::newRow("stop empty") << "24"
                                << "" << QStringList() << "Stop Frequency Not Recognized";
    QTest::newRow("start infinite") << "inf"
                                    << "24.2" << QStringList() << "Start Frequency Not Recognized";
    // 1e39 is beyond the largest float (about 3.4e38), so it is refused rather than sent as an
    // infinity; "inf" and "nan" are refused likewise.
    QTest::newRow("stop overflows a float")
        << "24"
        << "1e39" << QStringList() << "Stop Frequency Not Recognized";
    QTest::newRow("stop nan") << "24"
                              << "nan" << QStringList() << "Stop Frequency Not Recognized";
}

void UsbCommandsTest::frequencyFields()
{
    QFETCH(QString, start);
    QFETCH(QString, stop);
    QFETCH(QStringList, commands);
    QFETCH(QString, message);

    const usbcmd::SettingCommands s = usbcmd::frequencyCommands(start, stop);
    // ok is true exactly when no message is set.
    QCOMPARE(s.ok, message.isEmpty());
    QCOMPARE(s.commands, commands);
    QCOMPARE(s.message, message);
}

void UsbCommandsTest::rampTimeField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("commands");

    // The ramp time must be a plain decimal integer, optionally signed and padded with spaces;
    // text that needs float parsing ("1.5", "1e3") or another base ("0x10") is refused.
    QTest::newRow("10") << "10" << QStringList{"SWEEP:RAMPTIME 10\n"};
    QTest::newRow("spaces") << " 7 " << QStringList{"SWEEP:RAMPTIME 7\n"};
    QTest::newRow("zero") << "0" << QStringList{"SWEEP:RAMPTIME 0\n"};
    QTest::newRow("negative sent as typed") << "-3" << QStringList{"SWEEP:RAMPTIME -3\n"};
    QTest::newRow("fraction") << "1.5" << QStringList();
    QTest::newRow("exponent") << "1e3" << QStringList();
    QTest::newRow("hex") << "0x10" << QStringList();
    QTest::newRow("letters") << "abc" << QStringList();
    QTest::newRow("empty") << "" << QStringList();
    // 99999999999 does not fit an int, so it is refused rather than wrapped.
    QTest::newRow("too large") << "99999999999" << QStringList();
}

void UsbCommandsTest::rampTimeField()
{
    QFETCH(QString, text);
    QFETCH(QStringList, commands);

    const usbcmd::SettingCommands s = usbcmd::rampTimeCommands(text);
    QCOMPARE(s.ok, !commands.isEmpty());
    QCOMPARE(s.commands, commands);
    // Every refusal carries the same message.
    QCOMPARE(s.message, commands.isEmpty() ? QString("Ramp Time Not Recognized") : QString());
}

void UsbCommandsTest::sweepTypeFromButtonText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code");

    // The button text is searched for each sweep type's label, case-sensitively, in code order 0
    // to 3, and the first label found wins; no match gives -1.
    QTest::newRow("one way") << "1 way sweep, Single" << 0;
    QTest::newRow("two way single") << "2 way sweep, Single" << 1;
    QTest::newRow("two way continuous") << "2 way sweep Continuous" << 2;
    QTest::newRow("cw") << "Continuous Wave" << 3;
    // The label may sit anywhere in the text, so padding and a suffix such as "(CW)" still match
    // code 3.
    QTest::newRow("with accelerator and padding") << "  Continuous Wave (CW)" << 3;
    // Both labels occur, and code 2 is tried before code 3.
    QTest::newRow("both texts: earlier in the order wins")
        << "Continuous Wave / 2 way sweep Continuous" << 2;
    QTest::newRow("one way and cw") << "Continuous Wave, 1 way sweep, Single" << 0;
    QTest::newRow("case differs") << "continuous wave" << -1;
    // The labels include their comma: without it "2 way sweep Single" matches nothing.
    QTest::newRow("comma missing") << "2 way sweep Single" << -1;
    QTest::newRow("empty") << "" << -1;
}

void UsbCommandsTest::sweepTypeFromButtonText()
{
    QFETCH(QString, text);
    QFETCH(int, code);
    QCOMPARE(usbcmd::sweepTypeFromButtonText(text), code);
}

// Maps a sweep type code back to the object name of its radio button; codes outside 0 to 3 give an
// empty name.
void UsbCommandsTest::sweepTypeButtons()
{
    QCOMPARE(usbcmd::sweepTypeButtonName(0), QString("oneWaySingle_rdbtn"));
    QCOMPARE(usbcmd::sweepTypeButtonName(1), QString("twoWaySingle_rdbtn"));
    QCOMPARE(usbcmd::sweepTypeButtonName(2), QString("twoWayCont_rdbtn"));
    QCOMPARE(usbcmd::sweepTypeButtonName(3), QString("continuousWave_rdbtn"));
    QVERIFY(usbcmd::sweepTypeButtonName(4).isEmpty());
    QVERIFY(usbcmd::sweepTypeButtonName(-1).isEmpty());
    QCOMPARE(QString(usbcmd::buttonNotRecognized), QString("btn not recognized"));
}

void UsbCommandsTest::refreshOrder()
{
    // Both lists must agree query by query; refreshPass reports its outcomes in refreshSteps
    // order, as linkRefreshPass checks.
    const QStringList expected{"POWE:RF?\n", "SWEEP:FREQSTOP?\n", "SWEEP:FREQSTAR?\n",
                               "SWEEP:RAMPTIME?\n", "SWEEP:TYPE?\n"};
    QCOMPARE(usbcmd::refreshQueries(), expected);
    const QList<RefreshStep> steps = usbcmd::refreshSteps();
    QCOMPARE(steps.size(), expected.size());
    for (int i = 0; i < steps.size(); ++i)
        QCOMPARE(usbcmd::refreshQuery(steps.at(i)), expected.at(i));
}

void UsbCommandsTest::refreshReplies_data()
{
    QTest::addColumn<RefreshStep>("step");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("diagnostic"); // empty: accepted
    QTest::addColumn<bool>("rfOn");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("sweepType");

    // Columns that do not apply to a step, and all columns of a refused reply, hold the defaults:
    // rfOn false, text empty, sweepType -1.
    const QString none;
    const RefreshStep rf = RefreshStep::RfPower;
    // Surrounding whitespace, the kit's line feed included, is trimmed before parsing.
    QTest::newRow("rf 1 with line feed") << rf << "1\n" << none << true << none << -1;
    QTest::newRow("rf 0 with spaces") << rf << " 0 " << none << false << none << -1;
    // Two kinds of refusal: a reply that parses but is out of range is "Bad", one that does not
    // parse at all is "Unrecognized".
    QTest::newRow("rf 2") << rf << "2"
                          << "Bad POWE:RF response" << false << none << -1;
    QTest::newRow("rf -1") << rf << "-1"
                           << "Bad POWE:RF response" << false << none << -1;
    QTest::newRow("rf abc") << rf << "abc"
                            << "Unrecognized POWE:RF response" << false << none << -1;
    // The RF state is read as an integer, so "1.0" does not parse, while "2" and "-1" parse but
    // are neither 0 nor 1.
    QTest::newRow("rf 1.0") << rf << "1.0"
                            << "Unrecognized POWE:RF response" << false << none << -1;
    QTest::newRow("rf empty") << rf << ""
                              << "Unrecognized POWE:RF response" << false << none << -1;

    const RefreshStep stop = RefreshStep::StopFrequency;
    QTest::newRow("stop 24.125") << stop << "24.125\n" << none << false << "24.125" << -1;
    // Frequency text is rebuilt from the parsed value, not echoed: "24.0" becomes "24", "1e3"
    // becomes "1000" and seven digits round to six significant ones.
    QTest::newRow("stop 24.0") << stop << "24.0" << none << false << "24" << -1;
    QTest::newRow("stop 1e3") << stop << "1e3" << none << false << "1000" << -1;
    QTest::newRow("stop 7 digits") << stop << "24.1234567" << none << false << "24.1235" << -1;
    // A negative frequency is accepted; only non-numbers, infinities and NaN are refused.
    QTest::newRow("stop negative") << stop << "-1" << none << false << "-1" << -1;
    QTest::newRow("stop abc") << stop << "abc"
                              << "Unrecognized SWEEP:FREQSTOP response" << false << none << -1;
    QTest::newRow("stop empty") << stop << ""
                                << "Unrecognized SWEEP:FREQSTOP response" << false << none << -1;
    QTest::newRow("stop inf") << stop << "inf"
                              << "Unrecognized SWEEP:FREQSTOP response" << false << none << -1;

    const RefreshStep start = RefreshStep::StartFrequency;
    QTest::newRow("start 24") << start << "24\n" << none << false << "24" << -1;
    QTest::newRow("start 2.0") << start << "2.0" << none << false << "2" << -1;
    QTest::newRow("start abc") << start << "24GHz"
                               << "Unrecognized SWEEP:FREQSTAR response" << false << none << -1;
    QTest::newRow("start nan") << start << "nan"
                               << "Unrecognized SWEEP:FREQSTAR response" << false << none << -1;

    const RefreshStep ramp = RefreshStep::RampTime;
    QTest::newRow("ramp 0") << ramp << "0" << none << false << "0" << -1;
    QTest::newRow("ramp 1.5") << ramp << "1.5\n" << none << false << "1.5" << -1;
    QTest::newRow("ramp 1e3") << ramp << "1e3" << none << false << "1000" << -1;
    // Ramp times may be fractional but not negative: even -0.001 parses and is refused as Bad.
    QTest::newRow("ramp -1") << ramp << "-1"
                             << "Bad SWEEP:RAMPTIME response" << false << none << -1;
    QTest::newRow("ramp -0.001") << ramp << "-0.001"
                                 << "Bad SWEEP:RAMPTIME response" << false << none << -1;
    QTest::newRow("ramp abc") << ramp << "abc"
                              << "Unrecognized SWEEP:RAMPTIME response" << false << none << -1;
    QTest::newRow("ramp empty") << ramp << ""
                                << "Unrecognized SWEEP:RAMPTIME response" << false << none << -1;

    const RefreshStep type = RefreshStep::SweepType;
    QTest::newRow("type 0") << type << "0\n" << none << false << none << 0;
    QTest::newRow("type 1") << type << "1" << none << false << none << 1;
    // The sweep type is parsed as a number and accepted only as a whole value from 0 to 3: "2.0"
    // gives 2, while 1.5, 4, -1 and 1e3 (1000) are all Bad.
    QTest::newRow("type 2.0") << type << "2.0" << none << false << none << 2;
    QTest::newRow("type 3") << type << " 3 " << none << false << none << 3;
    QTest::newRow("type 1.5") << type << "1.5"
                              << "Bad SWEEEP:TYPE response" << false << none << -1;
    QTest::newRow("type 4") << type << "4"
                            << "Bad SWEEEP:TYPE response" << false << none << -1;
    QTest::newRow("type -1") << type << "-1"
                             << "Bad SWEEEP:TYPE response" << false << none << -1;
    QTest::newRow("type 1e3") << type << "1e3"
                              << "Bad SWEEEP:TYPE response" << false << none << -1;
    QTest::newRow("type abc") << type << "abc"
                              << "Unrecognized SWEEP:TYPE response" << false << none << -1;
    QTest::newRow("type empty") << type << ""
                                << "Unrecognized SWEEP:TYPE response" << false << none << -1;
}

void UsbCommandsTest::refreshReplies()
{
    QFETCH(RefreshStep, step);
    QFETCH(QString, reply);
    QFETCH(QString, diagnostic);
    QFETCH(bool, rfOn);
    QFETCH(QString, text);
    QFETCH(int, sweepType);

    const usbcmd::ReplyOutcome r = usbcmd::readRefreshReply(step, reply);
    QCOMPARE(r.ok, diagnostic.isEmpty());
    QCOMPARE(r.diagnostic, diagnostic);
    QCOMPARE(r.rfOn, rfOn);
    QCOMPARE(r.text, text);
    QCOMPARE(r.sweepType, sweepType);
}

void UsbCommandsTest::readError()
{
    // The status code is printed as a signed decimal after a fixed prefix.
    QCOMPARE(usbcmd::readErrorDiagnostic(-1073807339), QString("Read Error: Code -1073807339"));
}

void UsbCommandsTest::replyTextIsBounded()
{
    // Bytes after the first zero byte are ignored even though the size allows all 8.
    const char terminated[8] = {'2', '4', '\n', '\0', 'x', 'x', 'x', 'x'};
    QCOMPARE(usbcmd::replyText(terminated, 8), QString("24\n"));

    // A reader that filled the buffer without a zero byte: stop at its end.
    char full[256];
    memset(full, '7', sizeof full);
    // The buffer holds 256 sevens but only 255 are offered: the text stops at the size given, so
    // the reader's count, not the buffer, bounds it.
    QCOMPARE(usbcmd::replyText(full, 255), QString(255, QChar('7')));

    // A null buffer or a size of zero gives an empty string.
    QCOMPARE(usbcmd::replyText(nullptr, 256), QString());
    QCOMPARE(usbcmd::replyText(terminated, 0), QString());
}

// Runs the slots under a QCoreApplication; no widget is needed.
QTEST_GUILESS_MAIN(UsbCommandsTest)
namespace {
// The same name is registered with the scripted provider and opened by ScriptedSession::open, so
// the two always match.
const QString kit = QStringLiteral("USB0::0x2A8D::0x0017::K::INSTR");

// An open session on a scripted kit; the provider records what was written.
struct ScriptedSession {
    // The provider is shared with the backend that open() installs, so the test can still read
    // wire() after the link functions have written through it.
    std::shared_ptr<visa::ScriptedProvider> provider = std::make_shared<visa::ScriptedProvider>();
    // Tests set replies, responder or readStatus on this device to script what the kit answers.
    visa::ScriptedProvider::Device& device = provider->add(kit);
    ViSession rm = VI_NULL;
    ViSession vi = VI_NULL;
    void open()
    {
        // The backend is installed globally; every vi call after this, the resource manager open
        // included, goes to the scripted provider.
        visa::setBackend(std::make_unique<visa::SessionBackend>(provider));
        viOpenDefaultRM(&rm);
        // A failed comparison returns from open() only, leaving vi at VI_NULL for the rest of the
        // test.
        QCOMPARE(viOpen(rm, kit.toLatin1().constData(), VI_NO_LOCK, 0, &vi), VI_SUCCESS);
    }
    // Both handles are closed before the backend is removed, while the closes can still reach it.
    ~ScriptedSession()
    {
        viClose(vi);
        viClose(rm);
        visa::setBackend(nullptr);
    }
};
} // namespace

void UsbCommandsTest::linkReadsAFrame_data()
{
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("answered"); // queries answered before the kit goes mute; -1: all
    QTest::addColumn<int>("queriesSent");
    QTest::addColumn<int>("textLength");
    QTest::addColumn<int>("failedQuery");
    // Each sample comes back as four characters, so a full reply of 31 adds 124 characters and a
    // 1024-sample frame 4096; failedQuery counts queries from 1, with 0 meaning none failed.
    QTest::newRow("whole frame of 1024") << 1024 << -1 << 34 << 4096 << 0;
    QTest::newRow("31 samples take two queries") << 31 << -1 << 2 << 124 << 0;
    QTest::newRow("more than the kit holds") << 5000 << -1 << 133 << 16384 << 0;
    // Reads fail from the first query: one query is sent, nothing is read, and that query is
    // reported.
    QTest::newRow("mute from the start") << 1024 << 0 << 1 << 0 << 1;
    // Nine full replies give 9 × 124 characters; the tenth query times out and is the one
    // reported.
    QTest::newRow("mute after nine replies") << 1024 << 9 << 10 << 9 * 124 << 10;
}

void UsbCommandsTest::linkReadsAFrame()
{
    QFETCH(int, samples);
    QFETCH(int, answered);
    QFETCH(int, queriesSent);
    QFETCH(int, textLength);
    QFETCH(int, failedQuery);
    ScriptedSession s;
    // A kit that holds min(samples, 4096) codes, 31 to a reply, and whose
    // reads time out once it has given `answered` replies.
    int left = qMin(samples, usbcmd::maxFrameSamples);
    // left counts the samples the scripted kit has not yet handed out, replies the answers given
    // so far.
    int replies = 0;
    visa::ScriptedProvider::Device& d = s.device;
    if (answered == 0)
        d.readStatus = VI_ERROR_TMO;
    // The responder captures left, replies and the device by reference, all of which live until
    // readFrame returns; only the frame query is answered, so the capture command written first
    // gets an empty answer.
    d.responder = [&](const QByteArray& last) -> QByteArray {
        if (last != "CAPT:FRAM?\n")
            return QByteArray();
        const int n = qMin(left, 31);
        left -= n;
        // After the answered-th reply every later read times out; with -1 the count never matches
        // and the kit never goes mute.
        if (++replies == answered)
            d.readStatus = VI_ERROR_TMO;
        // Each reply ends in a line feed, which readFrame must drop before joining the replies, as
        // checked below.
        return QByteArray("1234").repeated(n) + "\n";
    };
    s.open();
    const usbcmd::FrameRead read = usbcmd::readFrame(s.vi, samples);
    const QList<QByteArray> wire = s.provider->wire();
    // The capture command carries the count as asked, 5000 included, even when the read itself is
    // capped.
    QCOMPARE(wire.first(), QByteArray("CAPT:FRAM ") + QByteArray::number(samples) + "\n");
    QCOMPARE(wire.count("CAPT:FRAM?\n"), queriesSent);
    QCOMPARE(read.text.size(), textLength);
    QVERIFY(!read.text.contains('\n'));
    QCOMPARE(read.failedQuery, failedQuery);
    // The macro splits at the comma: the read's status is negative exactly when some query failed.
    QCOMPARE(read.status<VI_SUCCESS, failedQuery> 0);
    // capped is set only when more samples were asked than the kit can hold.
    QCOMPARE(read.capped, samples > usbcmd::maxFrameSamples);
}

void UsbCommandsTest::linkRefreshPass_data()
{
    QTest::addColumn<QByteArray>("rampReply"); // empty: the read times out
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("outcomes");
    QTest::addColumn<QString>("problem");
    QTest::newRow("all five read") << QByteArray("1\n") << true << 5 << QString();
    // "soon" is not a number: the ramp step's diagnostic is quoted inside the problem text.
    QTest::newRow("a reply that does not read stops the pass")
        << QByteArray("soon\n") << false << 3
        << QString("\"SWEEP:RAMPTIME?\" answered \"soon\" (%1)");
    // No ramp reply is registered, so that read times out.
    QTest::newRow("a read that fails stops the pass")
        << QByteArray() << false << 3 << QString("\"SWEEP:RAMPTIME?\" got no reply (%1)");
}

void UsbCommandsTest::linkRefreshPass()
{
    QFETCH(QByteArray, rampReply);
    QFETCH(bool, ok);
    QFETCH(int, outcomes);
    QFETCH(QString, problem);
    ScriptedSession s;
    // Replies are keyed by the exact query text, line feed included.
    s.device.replies["POWE:RF?\n"] = {"1\n"};
    s.device.replies["SWEEP:FREQSTOP?\n"] = {"24.2\n"};
    s.device.replies["SWEEP:FREQSTAR?\n"] = {"24\n"};
    if (!rampReply.isEmpty())
        s.device.replies["SWEEP:RAMPTIME?\n"] = {rampReply};
    s.device.replies["SWEEP:TYPE?\n"] = {"2\n"};
    s.open();
    const usbcmd::RefreshPass pass = usbcmd::refreshPass(s.vi);
    QCOMPARE(pass.ok, ok);
    // Outcomes hold only the steps that read: RF, stop and start before the ramp fails; the writes
    // then number four, three good queries and the failed ramp one.
    QCOMPARE(pass.outcomes.size(), outcomes);
    // Nothing is asked after the failure.
    QCOMPARE(s.provider->wire().size(), ok ? 5 : 4);
    // Each outcome is paired with its step, in refreshSteps order.
    for (int i = 0; i < pass.outcomes.size(); ++i)
        QCOMPARE(pass.outcomes.at(i).first, usbcmd::refreshSteps().at(i));
    if (ok) {
        QCOMPARE(pass.outcomes.at(0).second.rfOn, true);
        QCOMPARE(pass.outcomes.at(2).second.text, QString("24"));
        QCOMPARE(pass.outcomes.at(4).second.sweepType, 2);
        QVERIFY(pass.problem.isEmpty());
    } else {
        QVERIFY(!pass.diagnostic.isEmpty());
        // The problem names the query without its line feed and ends with the step's diagnostic in
        // parentheses.
        QCOMPARE(pass.problem, problem.arg(pass.diagnostic));
    }
}

void UsbCommandsTest::linkSendsPercentAsItIs()
{
    ScriptedSession s;
    s.open();
    // sendCommands writes each text byte for byte, so a '%' here is not taken for a conversion.
    usbcmd::sendCommands(s.vi, {"A 5%d\n", "B%\n"});
    QCOMPARE(s.provider->wire(), QList<QByteArray>({"A 5%d\n", "B%\n"}));
}

#include "test_usbcommands.moc"
