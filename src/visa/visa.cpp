/*
 * Implements the C VISA calls by handing each one to the single active backend and reporting it to
 * an optional observer. The backend lives in a function-local static and is created empty on first
 * use if none was installed. The observer sits in an atomic pointer that is read once per call.
 * Calls that hand out a handle record after the backend call, so the record carries the new
 * handle. The other calls record before forwarding.
 */
#include "visa/visa.h"

#include "visa/sessionbackend.h"

#include <atomic>

namespace visa {

namespace {
std::unique_ptr<Backend>& slot()
{
    static std::unique_ptr<Backend> active;
    return active;
}

std::atomic<CallObserver*> g_observer{nullptr};

void record(Call call, ViObject session, const char* text, ViObject result)
{
    // The acquire load pairs with the release store in setCallObserver. A null text is recorded as
    // an empty string.
    if (CallObserver* observer = g_observer.load(std::memory_order_acquire))
        observer->called(CallRecord{call, session, text ? text : "", result});
}
} // namespace

void setBackend(std::unique_ptr<Backend> backend)
{
    // The previous backend is destroyed here. A null argument leaves the slot empty, so the next
    // backend() call installs the empty default again.
    slot() = std::move(backend);
}

Backend* backend()
{
    std::unique_ptr<Backend>& active = slot();
    if (!active) // nothing installed: a resource manager with no instruments
        active = std::make_unique<SessionBackend>(nullptr);
    return active.get();
}

void setCallObserver(CallObserver* observer)
{
    g_observer.store(observer, std::memory_order_release);
}

} // namespace visa

using visa::backend;
using visa::Call;
using visa::record;

extern "C" {

ViStatus KC_VI_FUNC viOpenDefaultRM(ViSession* vi)
{
    const ViStatus status = backend()->openDefaultRM(vi);
    // With a null vi the record's result is VI_NULL. Otherwise it is whatever the backend left in
    // *vi.
    record(Call::OpenDefaultRM, VI_NULL, nullptr, vi ? *vi : VI_NULL);
    return status;
}

ViStatus KC_VI_FUNC viFindRsrc(ViSession sesn, ViConstString expr, ViFindList* vi, ViUInt32* retCnt,
                               ViChar desc[])
{
    const ViStatus status = backend()->findRsrc(sesn, expr, vi, retCnt, desc);
    record(Call::FindRsrc, sesn, expr, vi ? *vi : VI_NULL);
    return status;
}

ViStatus KC_VI_FUNC viFindNext(ViFindList vi, ViChar desc[])
{
    record(Call::FindNext, vi, nullptr, VI_NULL);
    return backend()->findNext(vi, desc);
}

ViStatus KC_VI_FUNC viOpen(ViSession sesn, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout,
                           ViSession* vi)
{
    const ViStatus status = backend()->open(sesn, name, mode, timeout, vi);
    record(Call::Open, sesn, name, vi ? *vi : VI_NULL);
    return status;
}

ViStatus KC_VI_FUNC viClose(ViObject vi)
{
    record(Call::Close, vi, nullptr, VI_NULL);
    return backend()->close(vi);
}

ViStatus KC_VI_FUNCC viPrintf(ViSession vi, ViConstString writeFmt, ...)
{
    record(Call::Printf, vi, writeFmt, VI_NULL);
    va_list args;
    va_start(args, writeFmt);
    const ViStatus status = backend()->vprintf(vi, writeFmt, args);
    va_end(args);
    return status;
}

ViStatus KC_VI_FUNCC viScanf(ViSession vi, ViConstString readFmt, ...)
{
    record(Call::Scanf, vi, readFmt, VI_NULL);
    va_list args;
    va_start(args, readFmt);
    const ViStatus status = backend()->vscanf(vi, readFmt, args);
    va_end(args);
    return status;
}

} // extern "C"
