// The part of the kit's command language that both front ends share: the sweep
// and RF settings, their queries, and sweep start and stop. Each front end adds
// its own capture command, reply framing and identity.
#ifndef KC_KITSIM_KITCOMMANDS_H
#define KC_KITSIM_KITCOMMANDS_H

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

namespace kitsim {

class KitModel;

// Diagnostics of the simulated kits ("kitsim"): commands they ignore or refuse.
Q_DECLARE_LOGGING_CATEGORY(lcKitsim)

// One command: "HEADER", "HEADER?" or "HEADER argument". Headers are matched
// without regard to case, as instrument command languages do.
struct Command {
    QByteArray text;   // as received, trimmed
    QByteArray header; // upper case, without "?"
    bool query = false;
    bool hasArgument = false;
    QByteArray argument; // trimmed
};

// Splits a command (without its terminator). Returns false for text that cannot
// be a command (empty, or more than one argument).
bool parseCommand(const QByteArray& text, Command* out);

struct Outcome {
    enum Kind {
        Done,     // a setting or action was carried out
        Answered, // a query: value holds the answer, without any framing
        Refused,  // known command, unusable argument: reason says why, nothing changed
        Unknown   // not one of the shared commands
    };
    Kind kind = Unknown;
    QByteArray value;
    QString reason;
};

// Carries out one of the shared commands on the kit:
//   SWEEP:FREQSTAR <GHz>, SWEEP:FREQSTOP <GHz>, SWEEP:RAMPTIME <ms>,
//   SWEEP:TYPE <0..3>, POWE:RF <1|0|ON|OFF>, SWEEP:START, SWEEP:STOP,
//   and the queries SWEEP:FREQSTAR?, SWEEP:FREQSTOP?, SWEEP:RAMPTIME?,
//   SWEEP:TYPE?, POWE:RF?.
// Frequencies and the ramp time are answered in general format with six
// significant digits (24 GHz as "24", 24.125 GHz as "24.125"), the type and the
// RF state as integers.
Outcome execute(KitModel& kit, const Command& command);

// A command text made safe to quote in a diagnostic: printable ASCII kept,
// other bytes as \xNN, cut after 60 characters.
QString quoted(const QByteArray& text);

} // namespace kitsim

#endif
