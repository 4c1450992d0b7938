// The USB kit's exchanges as functions over an open device session: what goes
// over the wire for one frame, one settings refresh pass or a batch of queued
// commands, and what came back. No widgets and no page state; the page
// decides when to run them and what their results mean.
#ifndef KC_USBKIT_USBLINK_H
#define KC_USBKIT_USBLINK_H

#include "usbkit/usbcommands.h"
#include "visa/visa.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace usbcmd {

// Sends one command text as it is (a "%" in it goes out as "%").
ViStatus send(ViSession session, const QString& command);

// Reads one reply with the bounded format; the text up to its zero byte.
ViStatus readReply(ViSession session, QString* reply);

// One frame read: "CAPT:FRAM n", then the queries that carry its samples.
struct FrameRead {
    QString text;                 // the replies, line feeds removed, in order
    int queries = 0;              // the queries the frame takes (frameReadQueries)
    bool capped = false;          // n asks for more than the kit holds
    ViStatus status = VI_SUCCESS; // the failed read's status; the read stopped there
    int failedQuery = 0;          // 1-based query that failed; 0 when none did
};
// The first failed read ends the frame: a kit that has stopped answering
// would otherwise cost a time-out for every further query.
FrameRead readFrame(ViSession session, int samples);
// The debug lines a frame read gives: the cap, and where a failed read stopped it.
QStringList frameReadDiagnostics(const FrameRead& read, int samples);

// One settings refresh pass: the five queries in order, stopping at the
// first read that fails or reply that does not read.
struct RefreshPass {
    // The replies that read, in query order, each with its step.
    QList<QPair<RefreshStep, ReplyOutcome>> outcomes;
    bool ok = true;
    QString diagnostic; // the debug line of the failure
    QString problem;    // the failure as the status line says it: query and reply
};
RefreshPass refreshPass(ViSession session);

// Sends each command in turn, pausing after each so that the kit has acted
// on it before the next.
constexpr unsigned long commandPauseMs = 100;
void sendCommands(ViSession session, const QStringList& commands);

} // namespace usbcmd

#endif
