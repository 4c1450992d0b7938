// What stands behind the C surface of visa.h. Exactly one backend is active per
// process; the C functions hand every call to it unchanged.
#ifndef KC_VISABACKEND_H
#define KC_VISABACKEND_H

#include "visa.h"

#include <QStringList>
#include <cstdarg>
#include <memory>

namespace visa {

class Backend {
public:
    virtual ~Backend() = default;
    virtual ViStatus openDefaultRM(ViSession* rm) = 0;
    virtual ViStatus findRsrc(ViSession rm, ViConstString expr, ViFindList* list,
                              ViUInt32* count, ViChar* desc) = 0;
    virtual ViStatus findNext(ViFindList list, ViChar* desc) = 0;
    virtual ViStatus open(ViSession rm, ViConstRsrc name, ViAccessMode mode,
                          ViUInt32 timeout, ViSession* vi) = 0;
    virtual ViStatus close(ViObject obj) = 0;
    virtual ViStatus vprintf(ViSession vi, ViConstString fmt, va_list args) = 0;
    virtual ViStatus vscanf(ViSession vi, ViConstString fmt, va_list args) = 0;
};

// Installs the process-wide backend (takes ownership; null restores the
// empty default, which finds no resources).
void setBackend(std::unique_ptr<Backend> backend);
Backend* backend();

// Optional record of every call made through the C surface, one line per call,
// for tests that check what was asked of the library, of which session, and in
// which order. Sessions appear as numbers; "-> N" is the session a call handed out:
//   "viOpenDefaultRM -> <rm>", "viFindRsrc <rm> USB?* -> <list>",
//   "viFindNext <list>", "viOpen <rm> <name> -> <vi>", "viPrintf <vi> <text>",
//   "viScanf <vi> <format>", "viClose <handle>".
// Pass null to stop recording.
void setCallLog(QStringList* log);

} // namespace visa

#endif
