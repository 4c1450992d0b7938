#include "app/btframing.h"

#include <QtTest>

using btframing::takeMessages;

namespace {
using Chunks = QList<QByteArray>;

// Feeds the chunks one read at a time; returns every message and leaves the
// pending bytes in `buffer`.
QList<QByteArray> feed(const Chunks& chunks, QByteArray& buffer, int* dropped = nullptr)
{
    QList<QByteArray> all;
    int lost = 0;
    for (const QByteArray& c : chunks) {
        const btframing::Result r = takeMessages(buffer, c);
        all += r.messages;
        lost += r.dropped;
    }
    if (dropped)
        *dropped = lost;
    return all;
}

// A DATA frame of n samples whose words never form the terminator.
QByteArray dataFrame(int n)
{
    QByteArray f("DATA:\x10\x00", 7);
    for (int i = 0; i < n; ++i) {
        const quint16 w = quint16(i * 7);
        f.append(char(w >> 8)).append(char(w & 0xff));
    }
    return f + ":END\r\n";
}
} // namespace

class BtFramingTest : public QObject {
    Q_OBJECT
private slots:
    void framing_data();
    void framing();
    void everySplitPointGivesTheSameMessages();
    void overflowDropsOldestAndReports();
    void frameInProgressSurvivesOverflow();
    void completeMessagesAreNeverDropped();
    void limitIsNeverBelowTheLargestFrame();
    void awaitedLargeReplyIsKeptWhole();
    void diagnostics();
};

void BtFramingTest::framing_data()
{
    QTest::addColumn<QByteArray>("pending"); // rxBuffer before the reads
    QTest::addColumn<Chunks>("reads");
    QTest::addColumn<QList<QByteArray>>("messages");
    QTest::addColumn<QByteArray>("left");

    QTest::newRow("two whole and the start of a third")
        << QByteArray() << Chunks{"STARTF:24.0:END\r\nSTOPF:24.25:END\r\nRAM"}
        << QList<QByteArray>{"STARTF:24.0:END\r\n", "STOPF:24.25:END\r\n"} << QByteArray("RAM");
    QTest::newRow("terminator split across reads")
        << QByteArray() << Chunks{"TYPE:2:EN", "D\r\n"} << QList<QByteArray>{"TYPE:2:END\r\n"}
        << QByteArray();
    QTest::newRow("split after the colon") << QByteArray() << Chunks{"TYPE:2:", "END\r", "\n"}
                                           << QList<QByteArray>{"TYPE:2:END\r\n"} << QByteArray();
    QTest::newRow("first read says nothing")
        << QByteArray() << Chunks{"TYPE:2:EN"} << QList<QByteArray>{} << QByteArray("TYPE:2:EN");
    QTest::newRow("noise belongs to the first message")
        << QByteArray() << Chunks{QByteArray("\xff\x00~RFPOW:1:END\r\n", 16)}
        << QList<QByteArray>{QByteArray("\xff\x00~RFPOW:1:END\r\n", 16)} << QByteArray();
    QTest::newRow("terminator inside sample data cuts there")
        << QByteArray() << Chunks{QByteArray("DATA:\x00\x01\x12:END\r\n\x34:END\r\n", 21)}
        << QList<QByteArray>{QByteArray("DATA:\x00\x01\x12:END\r\n", 14), "\x34:END\r\n"}
        << QByteArray();
    QTest::newRow("pending bytes lead the next message")
        << QByteArray("RAMP:1") << Chunks{"0:END\r\nLOCK"} << QList<QByteArray>{"RAMP:10:END\r\n"}
        << QByteArray("LOCK");
    QTest::newRow("empty buffer, empty read")
        << QByteArray() << Chunks{QByteArray()} << QList<QByteArray>{} << QByteArray();
    QTest::newRow("terminators back to back")
        << QByteArray() << Chunks{":END\r\n:END\r\n"} << QList<QByteArray>{":END\r\n", ":END\r\n"}
        << QByteArray();
    QTest::newRow("near misses are not terminators")
        << QByteArray() << Chunks{":END\n:end\r\n:END\r:END \r\n"} << QList<QByteArray>{}
        << QByteArray(":END\n:end\r\n:END\r:END \r\n");
    QTest::newRow("overlapping colons")
        << QByteArray() << Chunks{"X::END\r\n"} << QList<QByteArray>{"X::END\r\n"} << QByteArray();
}

void BtFramingTest::framing()
{
    QFETCH(QByteArray, pending);
    QFETCH(Chunks, reads);
    QFETCH(QList<QByteArray>, messages);
    QFETCH(QByteArray, left);

    QByteArray buffer = pending;
    int dropped = -1;
    QCOMPARE(feed(reads, buffer, &dropped), messages);
    QCOMPARE(buffer, left);
    QCOMPARE(dropped, 0);
}

// However the link splits a stream into reads, the same messages come out,
// no byte is lost, and each message holds exactly one terminator, at its end.
void BtFramingTest::everySplitPointGivesTheSameMessages()
{
    const QByteArray stream = QByteArray("\x01noise STARTF:5.8:END\r\n", 23) + dataFrame(40)
        + "TYPE:3:END\r\n:END\r\nRFPOW:";
    const QByteArray end(":END\r\n");

    QByteArray whole;
    const QList<QByteArray> reference = feed({stream}, whole);
    QCOMPARE(reference.size(), 4);
    QCOMPARE(reference.join() + whole, stream);
    for (const QByteArray& m : reference) {
        QVERIFY(m.endsWith(end));
        QCOMPARE(m.indexOf(end), m.size() - end.size());
    }
    QCOMPARE(whole, QByteArray("RFPOW:"));

    for (int a = 0; a <= stream.size(); ++a) {
        for (int b = a; b <= stream.size(); b += 5) {
            QByteArray buffer;
            const QList<QByteArray> got =
                feed({stream.left(a), stream.mid(a, b - a), stream.mid(b)}, buffer);
            QCOMPARE(got, reference);
            QCOMPARE(buffer, whole);
        }
    }
}

void BtFramingTest::overflowDropsOldestAndReports()
{
    QByteArray noise;
    for (int i = 0; i < 70000; ++i)
        noise.append(char('a' + i % 26));

    // Above 64 KiB the newest 16 KiB stay: room for a largest frame (8205
    // bytes) that has begun to arrive.
    QCOMPARE(btframing::defaultBufferLimit, 65536);
    QCOMPARE(btframing::keptAfterOverflow, 16384);
    QCOMPARE(btframing::largestDataFrame, 8205);

    QByteArray buffer;
    const btframing::Result r = takeMessages(buffer, noise);
    QVERIFY(r.messages.isEmpty());
    QCOMPARE(r.dropped, 70000 - 16384);
    QCOMPARE(buffer, noise.right(16384));

    // Exactly at the limit nothing goes; one byte more and the oldest go.
    QByteArray full;
    QCOMPARE(takeMessages(full, QByteArray(65536, 'n')).dropped, 0);
    QCOMPARE(takeMessages(full, "n").dropped, 65537 - 16384);

    // Below the limit again: nothing more is dropped until it is passed.
    const btframing::Result more = takeMessages(buffer, QByteArray(40000, 'z'));
    QCOMPARE(more.dropped, 0);
    QCOMPARE(buffer.size(), 16384 + 40000);

    // The next terminator ends a message made of what was kept.
    const btframing::Result next = takeMessages(buffer, ":END\r\n");
    QCOMPARE(next.messages.size(), 1);
    QCOMPARE(next.messages.first(), noise.right(16384) + QByteArray(40000, 'z') + ":END\r\n");
    QVERIFY(buffer.isEmpty());
}

void BtFramingTest::frameInProgressSurvivesOverflow()
{
    const QByteArray frame = dataFrame(4096);
    QCOMPARE(frame.size(), btframing::largestDataFrame);

    // All but the last byte of the frame comes in the read that overflows.
    const QByteArray noise(60000, '\x55');
    QByteArray buffer;
    int dropped = 0;
    const QList<QByteArray> got =
        feed({noise, frame.left(frame.size() - 1), frame.right(1)}, buffer, &dropped);
    QCOMPARE(dropped, noise.size() + frame.size() - 1 - btframing::keptAfterOverflow);
    QCOMPARE(
        got,
        QList<QByteArray>{noise.right(btframing::keptAfterOverflow - frame.size() + 1) + frame});
    QVERIFY(buffer.isEmpty());
}

void BtFramingTest::completeMessagesAreNeverDropped()
{
    const QByteArray big = QByteArray(200000, 'q') + ":END\r\n";
    QByteArray buffer;
    const btframing::Result r = takeMessages(buffer, big + "TY");
    QCOMPARE(r.dropped, 0);
    QCOMPARE(r.messages, QList<QByteArray>{big});
    QCOMPARE(buffer, QByteArray("TY"));
}

void BtFramingTest::limitIsNeverBelowTheLargestFrame()
{
    const QByteArray frame = dataFrame(4096);
    QByteArray buffer;
    btframing::Result r = takeMessages(buffer, frame.left(frame.size() - 1), 100);
    QCOMPARE(r.dropped, 0);
    r = takeMessages(buffer, frame.right(1), 100);
    QCOMPARE(r.messages, QList<QByteArray>{frame});

    r = takeMessages(buffer, QByteArray(btframing::largestDataFrame + 10, 'x'), 100);
    QCOMPARE(r.dropped, 10);
    QCOMPARE(buffer.size(), btframing::largestDataFrame);
}

void BtFramingTest::awaitedLargeReplyIsKeptWhole()
{
    // Nothing awaited, or a reply that fits: the usual bound.
    QCOMPARE(btframing::limitFor(0), 65536);
    QCOMPARE(btframing::largestFrameFor(0), btframing::largestDataFrame);
    QCOMPARE(btframing::limitFor(2061), 65536);
    // A reply of 40000 samples (80013 bytes) that is awaited survives noise
    // before it and arrives whole, read by read.
    const QByteArray frame = dataFrame(40000);
    QCOMPARE(frame.size(), 80013);
    QCOMPARE(btframing::largestFrameFor(frame.size()), 80013);
    QCOMPARE(btframing::limitFor(frame.size()), 160026);
    const QByteArray noise(30000, '\x55');
    const QByteArray stream = noise + frame;
    QByteArray buffer;
    QList<QByteArray> got;
    int dropped = 0;
    for (int at = 0; at < stream.size(); at += 4000) {
        const btframing::Result r =
            takeMessages(buffer, stream.mid(at, 4000), btframing::limitFor(frame.size()),
                         btframing::largestFrameFor(frame.size()));
        got += r.messages;
        dropped += r.dropped;
    }
    QCOMPARE(dropped, 0);
    QCOMPARE(got, QList<QByteArray>{stream});

    // The same frame unawaited overflows the usual bound: what stays is the
    // newest part, never more than the bound.
    buffer.clear();
    const btframing::Result r = takeMessages(buffer, frame.left(frame.size() - 1));
    QCOMPARE(r.dropped, frame.size() - 1 - btframing::keptAfterOverflow);

    // An absurd count cannot make the buffer unbounded.
    QVERIFY(btframing::limitFor(qint64(1) << 40) <= 128 * 1024 * 1024);
}

void BtFramingTest::diagnostics()
{
    QCOMPARE(btframing::endsFoundDiagnostic(0), QString("ends found: 0"));
    QCOMPARE(btframing::endsFoundDiagnostic(2), QString("ends found: 2"));
    QCOMPARE(btframing::droppedDiagnostic(53616),
             QString("rxBuffer overflow: dropped 53616 bytes without a terminator"));
    QCOMPARE(btframing::terminator(), QByteArray(":END\r\n"));
    QCOMPARE(btframing::droppedMessage(53616),
             QString("Bluetooth link: 53616 received bytes dropped: more came without an end than "
                     "any reply asked for"));
}

QTEST_GUILESS_MAIN(BtFramingTest)
#include "test_btframing.moc"
