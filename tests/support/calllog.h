// A readable record of the VISA calls, for tests that check what was asked of
// the library, of which session, and in which order. One line per call;
// sessions appear as numbers and "-> N" is the session a call handed out:
//   "viOpenDefaultRM -> <rm>", "viFindRsrc <rm> USB?* -> <list>",
//   "viFindNext <list>", "viOpen <rm> <name> -> <vi>", "viPrintf <vi> <text>",
//   "viScanf <vi> <format>", "viClose <handle>".
#ifndef KC_TESTS_SUPPORT_CALLLOG_H
#define KC_TESTS_SUPPORT_CALLLOG_H

#include "calllog.h"
#include "visa/visabackend.h"

#include <QStringList>

namespace visa {

// The line a call is logged as.
QString describeCall(const CallRecord& call);

// Appends every call to *log until called with null.
void setCallLog(QStringList* log);

} // namespace visa

#endif
