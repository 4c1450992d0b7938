// The pure steps of a USB capture: sample text to volts, the ten-capture
// history with its averaging, two-pulse clutter cancellation, and the names
// and timing of the timed series.
#include "usbkit/capturedecode.h"

#include <QtTest>
#include <climits>
#include <limits>

using namespace capture;

namespace {
// Volts of an ADC code, worked out from the converter's span rather than
// from the page's formula: 65536 codes cover -2.5 V to +2.5 V end to end.
double volts(double code)
{
    const double lsb = 5.0 / 65535.0;
    return -2.5 + code * lsb;
}

QVector<double> filled(int n, double v)
{
    return QVector<double>(n, v);
}

void expectHistoryLines(int before, int after)
{
    QTest::ignoreMessage(QtDebugMsg,
                         qPrintable(QStringLiteral("Cap History Size: %1").arg(before)));
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("Cap History Size: %1").arg(after)));
}

// A fresh history as the page starts with it.
QList<QVector<double>> startHistory()
{
    QList<QVector<double>> h;
    for (int i = 0; i < 10; ++i)
        h << filled(1024, 0.0);
    return h;
}
} // namespace

class CaptureDecodeTest : public QObject {
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void decodeLongFrame();

    void averageOfTheLastTen_data();
    void averageOfTheLastTen();
    void historyKeepsRawFramesNewestFirst();
    void newLengthRestartsTheHistory();
    void subtractWithoutAverageDoesNothing();

    void clutterCancellation_data();
    void clutterCancellation();
};

void CaptureDecodeTest::decode_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QVector<double>>("expected");
    QTest::addColumn<int>("unreadable");

    QTest::newRow("empty") << "" << QVector<double>{} << 0;
    QTest::newRow("lowest, highest, mid-scale")
        << "0000FFFF7FFF" << QVector<double>{-2.5, 2.5, -3.814755474e-05} << 0;
    QTest::newRow("lower case") << "ffff8000" << QVector<double>{2.5, volts(32768)} << 0;
    QTest::newRow("one count") << "0001" << QVector<double>{volts(1)} << 0;
    QTest::newRow("short last group") << "FFFF1A" << QVector<double>{2.5, volts(0x1A)} << 0;
    QTest::newRow("one digit") << "F" << QVector<double>{volts(15)} << 0;
    QTest::newRow("not hexadecimal") << "12G4FFFF" << QVector<double>{-2.5, 2.5} << 1;
    QTest::newRow("sign") << "-001" << QVector<double>{-2.5} << 1;
    QTest::newRow("carriage return splits groups")
        << "FFFF\r0000" << QVector<double>{2.5, -2.5, volts(0)} << 1;
}

void CaptureDecodeTest::decode()
{
    QFETCH(QString, frame);
    QFETCH(QVector<double>, expected);
    QFETCH(int, unreadable);
    int bad = -1;
    const QVector<double> v = decodeSamples(frame, &bad);
    QCOMPARE(v.size(), expected.size());
    for (int i = 0; i < v.size(); ++i)
        QVERIFY2(qAbs(v[i] - expected[i]) < 1e-12, qPrintable(QString::number(i)));
    QCOMPARE(bad, unreadable);
}

void CaptureDecodeTest::decodeLongFrame()
{
    // 4096 samples of a ramp through the whole code range, as 133 replies
    // would deliver them once their line feeds are gone.
    QString text;
    QVector<double> expected;
    for (int i = 0; i < 4096; ++i) {
        const int code = (i * 16 + i / 256) & 0xFFFF;
        text += QString::number(code, 16).rightJustified(4, QLatin1Char('0'));
        expected << volts(code);
    }
    const QVector<double> v = decodeSamples(text);
    QCOMPARE(v.size(), 4096);
    for (int i = 0; i < v.size(); ++i)
        QVERIFY(qAbs(v[i] - expected[i]) < 1e-12);
}

void CaptureDecodeTest::averageOfTheLastTen_data()
{
    QTest::addColumn<int>("captures");
    QTest::addColumn<bool>("subtract");
    QTest::addColumn<double>("expected");
    // Identical captures of 0.8 V: the other entries are zeros until ten
    // captures have come in.
    QTest::newRow("after 1") << 1 << false << 0.08;
    QTest::newRow("after 4") << 4 << false << 0.32;
    QTest::newRow("after 10") << 10 << false << 0.8;
    QTest::newRow("after 25") << 25 << false << 0.8;
    QTest::newRow("subtract after 1") << 1 << true << 0.72;
    QTest::newRow("subtract after 10") << 10 << true << 0.0;
}

void CaptureDecodeTest::averageOfTheLastTen()
{
    QFETCH(int, captures);
    QFETCH(bool, subtract);
    QFETCH(double, expected);
    QList<QVector<double>> history = startHistory();
    QVector<double> shown;
    for (int c = 0; c < captures; ++c) {
        expectHistoryLines(10, 9);
        shown = filled(1024, 0.8);
        updateCaptureHistory(&history, &shown, true, subtract);
    }
    QCOMPARE(history.size(), 10);
    for (double v : shown)
        QVERIFY2(qAbs(v - expected) < 1e-12, qPrintable(QString::number(v, 'g', 17)));
}

void CaptureDecodeTest::historyKeepsRawFramesNewestFirst()
{
    // A background of 0.5 V in ten captures, then one with an echo on top:
    // subtracting the average leaves the echo (less its tenth in the
    // average) and nothing of the background.
    QList<QVector<double>> history = startHistory();
    for (int c = 0; c < 10; ++c) {
        expectHistoryLines(10, 9);
        QVector<double> s = filled(1024, 0.5);
        s[c] += 0.01 * c; // each capture marked
        updateCaptureHistory(&history, &s, true, true);
    }
    QVector<double> s = filled(1024, 0.5);
    s[100] += 1.0;
    expectHistoryLines(10, 9);
    updateCaptureHistory(&history, &s, true, true);

    // The newest entry is the raw capture, not what was shown.
    QCOMPARE(history.first()[100], 1.5);
    QCOMPARE(history.first()[0], 0.5);
    // Entry k is the capture k steps back; the first capture (marked at 0) is gone.
    for (int k = 1; k < 10; ++k)
        QCOMPARE(history[k][10 - k], 0.5 + 0.01 * (10 - k));
    QCOMPARE(history[9][0], 0.5);

    QVERIFY(qAbs(s[100] - 0.9) < 1e-12);
    QVERIFY(qAbs(s[500]) < 1e-12);
    // The marks of captures 1..9 are still in the average.
    QVERIFY(qAbs(s[3] + 0.003) < 1e-12);
}

void CaptureDecodeTest::newLengthRestartsTheHistory()
{
    QList<QVector<double>> history = startHistory();
    QVector<double> s = filled(512, 1.0);
    expectHistoryLines(10, 9);
    updateCaptureHistory(&history, &s, true, false);
    QCOMPARE(history.size(), 10);
    QCOMPARE(history.first(), filled(512, 1.0));
    for (int k = 1; k < 10; ++k)
        QCOMPARE(history[k], filled(512, 0.0));
    QCOMPARE(s, filled(512, 0.1));

    // An empty frame is a length too.
    QVector<double> none;
    expectHistoryLines(10, 9);
    updateCaptureHistory(&history, &none, true, false);
    QVERIFY(none.isEmpty());
    for (const QVector<double>& h : history)
        QVERIFY(h.isEmpty());

    // A history that lost its entries starts over too.
    QList<QVector<double>> empty;
    QVector<double> t = filled(4, 2.0);
    expectHistoryLines(0, 9);
    updateCaptureHistory(&empty, &t, false, false);
    QCOMPARE(empty.size(), 10);
    QCOMPARE(t, filled(4, 2.0));
}

void CaptureDecodeTest::subtractWithoutAverageDoesNothing()
{
    QList<QVector<double>> history = startHistory();
    QVector<double> s = filled(1024, 0.3);
    expectHistoryLines(10, 9);
    updateCaptureHistory(&history, &s, false, true);
    QCOMPARE(s, filled(1024, 0.3));
    QCOMPARE(history.first(), filled(1024, 0.3));
}

void CaptureDecodeTest::clutterCancellation_data()
{
    QTest::addColumn<QVector<double>>("samples");
    QTest::addColumn<QVector<double>>("previous");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QVector<double>>("expected");
    const QVector<double> s{0.5, -1.0, 2.0};
    QTest::newRow("off") << s << QVector<double>{0.25, 0.25, 0.25} << false << s;
    QTest::newRow("on") << s << QVector<double>{0.25, 0.25, 0.25} << true
                        << QVector<double>{0.25, -1.25, 1.75};
    QTest::newRow("first capture") << s << QVector<double>{} << true << s;
    QTest::newRow("other length") << s << QVector<double>{1.0, 1.0} << true << s;
    QTest::newRow("same capture twice") << s << s << true << QVector<double>{0, 0, 0};
}

void CaptureDecodeTest::clutterCancellation()
{
    QFETCH(QVector<double>, samples);
    QFETCH(QVector<double>, previous);
    QFETCH(bool, on);
    QFETCH(QVector<double>, expected);
    QCOMPARE(cancelClutter(samples, previous, on), expected);
}

QTEST_GUILESS_MAIN(CaptureDecodeTest)
#include "test_capturedecode.moc"
