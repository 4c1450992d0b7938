// Cutting the Bluetooth link's received byte stream into messages. A message
// is every byte up to and including the first ":END\r\n"; there is no length
// field and no escape, so bytes before a terminator (line noise included)
// belong to the message it ends.
#ifndef KC_APP_BTFRAMING_H
#define KC_APP_BTFRAMING_H

#include <QByteArray>
#include <QList>
#include <QString>

namespace btframing {

// The six bytes that end every message from the kit.
QByteArray terminator();

// The largest message the kit sends: a DATA frame of 4096 samples, two bytes
// each, with its seven header bytes and the terminator: 8205 bytes.
constexpr int largestDataFrame = 7 + 4096 * 2 + 6;
static_assert(largestDataFrame == 8205, "DATA frame of 4096 samples");

// Pending bytes without a terminator are bounded: when more than the limit
// (64 KiB, nearly eight largest frames) wait, the oldest are dropped and only
// the newest quarter of the limit is kept: 16 KiB, room for a largest frame
// in progress and nearly as much again before it.
constexpr int defaultBufferLimit = 64 * 1024;
constexpr int keptAfterOverflow = defaultBufferLimit / 4;
static_assert(keptAfterOverflow >= largestDataFrame, "a frame in progress must survive a drop");

struct Result {
    QList<QByteArray> messages; // complete messages in arrival order, each with its terminator
    int dropped = 0;            // bytes discarded from the front of the buffer
};

// Appends `received` to `rxBuffer`, takes every complete message out of it
// and leaves the rest in `rxBuffer` for the next call. Above `limit` only
// the newest quarter of it stays, and never fewer bytes than `largestFrame`,
// the largest message the receiver may be waiting for. A limit below that
// frame is raised to it, as is a largest frame below largestDataFrame.
Result takeMessages(QByteArray& rxBuffer, const QByteArray& received,
                    int limit = defaultBufferLimit, int largestFrame = largestDataFrame);

// The bound and the largest frame while a reply of `awaitedBytes` is awaited
// (0: none): twice that reply, so that it survives noise before it, and never
// less than the defaults.
int limitFor(qint64 awaitedBytes);
int largestFrameFor(qint64 awaitedBytes);

// Debug line for the count of messages found in one read: "ends found: 2".
QString endsFoundDiagnostic(int count);
// Debug line when pending bytes had to be dropped.
QString droppedDiagnostic(int bytes);
// What the user is told when bytes were dropped.
QString droppedMessage(int bytes);

} // namespace btframing

#endif
