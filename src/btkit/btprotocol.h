// The Bluetooth kit's message protocol as pure functions: the command texts
// the page sends (each with the "$" that ends it, and whether the page pauses
// after it), and the reading of one framed reply. The page's parseBTmsg only
// dispatches on what parseMessage finds.
#ifndef KC_BTKIT_BTPROTOCOL_H
#define KC_BTKIT_BTPROTOCOL_H

#include "kit/kitrules.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

namespace btproto {

// ---- Commands (page to kit). No line ending: the "$" closes a command.

struct Command {
    QString text;
    bool pauseAfter = false; // the page runs its 100 ms shortDelay after sending
    bool operator==(const Command& o) const { return text == o.text && pauseAfter == o.pauseAfter; }
};

// Field texts go out exactly as typed, neither trimmed nor checked.
Command setStartFrequency(const QString& fieldText); // "SWEEP:FREQSTAR 24.0$", pause
Command setStopFrequency(const QString& fieldText);  // "SWEEP:FREQSTOP 24.25$", pause
Command queryStopFrequency();                        // "SWEEP:FREQSTOP?$", pause
Command queryStartFrequency();                       // "SWEEP:FREQSTAR?$", no pause
Command setRampTime(const QString& fieldText);       // "SWEEP:RAMPTIME 10$", pause
Command setRampTime(int ms);                         // "SWEEP:RAMPTIME 10$", pause
Command queryRampTime();                             // "SWEEP:RAMPTIME?$", pause
Command setSweepType(int code);                      // "SWEEP:TYPE 2$", pause
Command querySweepType();                            // "SWEEP:TYPE?$", no pause
Command startSweep();                                // "SWEEP:START$", pause
Command stopSweep();                                 // "SWEEP:STOP$", pause
Command setRfPower(bool on);                         // "POWE:RF 1$" or "POWE:RF 0$", pause
Command queryRfPower();                              // "POWE:RF?$", pause
Command collect(int samples);                        // "CAPT:STRE 1024$", pause
Command timedCapture(int samples);                   // "CAPT:STRE 1024$", no pause

// The commands of one operation, in sending order.
QList<Command> setFrequencies(const QString& startText, const QString& stopText);
QList<Command> readFrequencies();
QList<Command> setRamp(const QString& rampText);
// The RF button asks for the opposite of the last reported state (on when
// the kit has not reported yet), then reads the state back.
QList<Command> toggleRfPower(bool rfOnNow);
// A sweep type click: the type, then a restart of the sweep.
QList<Command> selectSweepType(int code);

// ---- Sweep types: the kits' common table (kit::sweepTypes).

using kit::sweepTypeButtonName;
using kit::sweepTypeFromButtonText;

// ---- Replies (kit to page).

// In the order they are looked for in field 0; the first one found decides.
enum class Keyword {
    None,
    STARTF,
    STOPF,
    RAMP,
    TYPE,
    LOCK,
    PLLM,
    RFPOW,
    RETACT,
    FREQ,
    DIV,
    REFEXT,
    FRAM,
    DATA
};
QString keywordText(Keyword keyword);
Keyword findKeyword(const QByteArray& field0);

// What one frame asks of the page.
struct Message {
    Keyword keyword = Keyword::None; // None: fewer than two fields, or no keyword in field 0
    QString value;                   // field 1 as text, unchanged (STARTF, STOPF, RAMP)
    // TYPE and RFPOW values are read as decimal integers; text that is no
    // number reads as 0 (with a diagnostic line).
    int sweepType = -1;      // TYPE: the code whose radio button to check; -1 for no change
    bool rfKnown = false;    // RFPOW: the value read as 0 or 1 ...
    bool rfOn = false;       // ... and this is it
    QVector<double> samples; // DATA: the decoded samples, in volts
    QStringList log;         // debug lines, in order; the first is "received: <length>"
};

Message parseMessage(const QByteArray& frame);

// ---- DATA frames: "DATA:", two bytes the page does not read, big-endian
// 16-bit words, ":END\r\n".

constexpr int dataHeaderBytes = 7; // "DATA:" and the two unread bytes
constexpr int dataOverheadBytes = dataHeaderBytes + 6;

// An ADC code in volts: the kits' common scale.
using kit::codeToVolts;
// The payload of a DATA frame: after the header, before the terminator.
// Frames too short to hold a header and a terminator have none.
QByteArray dataPayload(const QByteArray& frame);
// Samples of a payload; an odd trailing byte is ignored.
QVector<double> decodePayload(const QByteArray& payload);

// The link's pace: 9600 baud, and 8N1 puts ten bits on the wire per byte.
constexpr int linkBaud = 9600;
constexpr int linkBitsPerByte = 10;
// Bytes of the DATA frame that answers "CAPT:STRE n$".
qint64 dataFrameBytes(int samples);
// Whole milliseconds, rounded up, the link needs to carry `bytes`.
qint64 transferMs(qint64 bytes);

} // namespace btproto

#endif
