// What stands behind the C surface of visa.h. Exactly one backend is active per
// process; the C functions hand every call to it unchanged.
#ifndef KC_VISA_VISABACKEND_H
#define KC_VISA_VISABACKEND_H

#include "visa/visa.h"

#include <cstdarg>
#include <memory>

namespace visa {

class Backend {
public:
    virtual ~Backend() = default;
    virtual ViStatus openDefaultRM(ViSession* rm) = 0;
    virtual ViStatus findRsrc(ViSession rm, ViConstString expr, ViFindList* list, ViUInt32* count,
                              ViChar* desc) = 0;
    virtual ViStatus findNext(ViFindList list, ViChar* desc) = 0;
    virtual ViStatus open(ViSession rm, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout,
                          ViSession* vi) = 0;
    virtual ViStatus close(ViObject obj) = 0;
    virtual ViStatus vprintf(ViSession vi, ViConstString fmt, va_list args) = 0;
    virtual ViStatus vscanf(ViSession vi, ViConstString fmt, va_list args) = 0;
};

// Installs the process-wide backend (takes ownership; null restores the
// empty default, which finds no resources).
void setBackend(std::unique_ptr<Backend> backend);
Backend* backend();

// One call made through the C surface, as an observer sees it. `session` is the
// handle the call was made on (the resource manager for viOpenDefaultRM's
// caller: VI_NULL), `text` the resource expression, resource name or format
// string (empty where the call has none), and `result` the handle the call
// handed out (VI_NULL where it hands out none or failed).
enum class Call { OpenDefaultRM, FindRsrc, FindNext, Open, Close, Printf, Scanf };
struct CallRecord {
    Call call;
    ViObject session;
    const char* text;
    ViObject result;
};

// The one way to watch what is asked of the library: tests check call order
// and sessions with it, the soak run and benchmarks count frames with it. With
// no observer installed a call costs one atomic load and builds nothing.
// The observer is called on whichever thread made the call, in call order for
// that thread; it must not make VISA calls itself.
class CallObserver {
public:
    virtual ~CallObserver() = default;
    virtual void called(const CallRecord& call) = 0;
};

// Installs the process-wide observer (not owned); null stops observing.
void setCallObserver(CallObserver* observer);

} // namespace visa

#endif
