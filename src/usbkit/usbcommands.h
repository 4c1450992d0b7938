// The USB kit's command set: the command texts the page sends, the reading
// of the fields behind the "Set" buttons, and the checking of the replies of
// the settings refresh. Pure functions; the page does the VISA exchange.
#ifndef KC_USBKIT_USBCOMMANDS_H
#define KC_USBKIT_USBCOMMANDS_H

#include "kit/kitrules.h"

#include <QString>
#include <QStringList>

namespace usbcmd {

// ---- Command texts. Every one ends with one line feed and holds no "%".

QString identityQuery();       // "*IDN?\n"
QString rfPowerQuery();        // "POWE:RF?\n"
QString stopFrequencyQuery();  // "SWEEP:FREQSTOP?\n"
QString startFrequencyQuery(); // "SWEEP:FREQSTAR?\n"
QString rampTimeQuery();       // "SWEEP:RAMPTIME?\n"
QString sweepTypeQuery();      // "SWEEP:TYPE?\n"
QString frameQuery();          // "CAPT:FRAM?\n"

QString setRfPower(bool on);          // "POWE:RF 1\n" or "POWE:RF 0\n"
QString setStartFrequency(float ghz); // "SWEEP:FREQSTAR 24.125\n"
QString setStopFrequency(float ghz);  // "SWEEP:FREQSTOP 24.25\n"
QString setRampTime(int ms);          // "SWEEP:RAMPTIME 10\n"
QString setSweepType(int code);       // "SWEEP:TYPE 2\n"
QString startSweep();                 // "SWEEP:START\n"
QString stopSweep();                  // "SWEEP:STOP\n"
QString captureFrame(int samples);    // "CAPT:FRAM 1024\n"

// The RF button asks for the opposite of the state the kit last reported.
QString toggleRfPower(bool rfOnNow);

// Frequencies, ramp times read back: general format, six significant digits
// (24.125 -> "24.125", 24.0 -> "24", 24.1234567 -> "24.1235").
QString formatValue(float value);

// Each "CAPT:FRAM?" reply carries up to 31 samples, and the last one may
// carry none: a frame of n samples takes floor(|n| / 31) + 1 queries.
constexpr int samplesPerReply = 31;
int frameQueryCount(int samples);

// The kit holds at most this many samples of a frame, however many are asked for.
constexpr int maxFrameSamples = 4096;
// The queries that read the largest frame the kit delivers (133).
constexpr int maxFrameQueries = maxFrameSamples / samplesPerReply + 1;
// The queries that read a frame of n samples: frameQueryCount(n), but never
// more than maxFrameQueries. Any further query could only bring an empty
// reply, and each one is a round trip with the window frozen.
int frameReadQueries(int samples);

// ---- Sweep types.

// The table of sweep types is the kits' common one (kit::sweepTypes).
using kit::sweepTypeButtonName;
using kit::sweepTypeFromButtonText;
// Debug line for a button text that gives no code.
extern const char* const buttonNotRecognized; // "btn not recognized"

// ---- The fields behind the "Set" buttons.

// What one "Set" press queues: either the commands, or the text of the
// modal message box and nothing to send.
struct SettingCommands {
    bool ok = false;
    QStringList commands; // in sending order, when ok
    QString message;      // message box text, when not ok
};

// Start then stop frequency, each read with toFloat; the start field is
// checked first, so two bad fields show only the start message.
SettingCommands frequencyCommands(const QString& startText, const QString& stopText);
// Ramp time read with toInt in base 10; "1.5" is rejected.
SettingCommands rampTimeCommands(const QString& rampText);

// ---- The settings refresh: five queries on one session, in this order.

enum class RefreshStep { RfPower, StopFrequency, StartFrequency, RampTime, SweepType };
QList<RefreshStep> refreshSteps();
QString refreshQuery(RefreshStep step);
QStringList refreshQueries();

// What one refresh reply means for the page.
struct ReplyOutcome {
    bool ok = false;
    QString diagnostic; // the debug line when not ok; the pass then stops
    bool rfOn = false;  // RfPower: the state to emit with rf_on
    QString text;       // StopFrequency, StartFrequency, RampTime: the field's new text
    int sweepType = -1; // SweepType: the code whose radio button gets checked
};

ReplyOutcome readRfPower(const QString& reply);
ReplyOutcome readStopFrequency(const QString& reply);
ReplyOutcome readStartFrequency(const QString& reply);
ReplyOutcome readRampTime(const QString& reply);
ReplyOutcome readSweepType(const QString& reply);
ReplyOutcome readRefreshReply(RefreshStep step, const QString& reply);

// Debug line for a failed read during the refresh: "Read Error: Code -1073807339".
QString readErrorDiagnostic(qint32 status);

// ---- Reading a reply.

// Every reply, the identity included, is read into a buffer of this size,
// filled with zero bytes first, with the bounded read format, which leaves
// room for the zero byte that ends the text.
constexpr int replyBufferSize = 256;
extern const char* const replyReadFormat; // "%255t"

// The text of a reply buffer: up to the first zero byte, and never beyond
// the buffer's capacity even when the zero byte is missing.
QString replyText(const char* buffer, int capacity);

} // namespace usbcmd

#endif
