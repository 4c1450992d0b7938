#include "visa.h"

#include "sessionbackend.h"

namespace visa {

namespace {
std::unique_ptr<Backend>& slot()
{
    static std::unique_ptr<Backend> active;
    return active;
}

QStringList*& callLog()
{
    static QStringList* log = nullptr;
    return log;
}

void record(const QString& line)
{
    if (QStringList* log = callLog())
        log->append(line);
}
} // namespace

void setBackend(std::unique_ptr<Backend> backend)
{
    slot() = std::move(backend);
}

Backend* backend()
{
    std::unique_ptr<Backend>& active = slot();
    if (!active)  // nothing installed: a resource manager with no instruments
        active = std::make_unique<SessionBackend>(nullptr);
    return active.get();
}

void setCallLog(QStringList* log)
{
    callLog() = log;
}

} // namespace visa

using visa::backend;
using visa::record;

extern "C" {

ViStatus KC_VI_FUNC viOpenDefaultRM(ViSession* vi)
{
    const ViStatus status = backend()->openDefaultRM(vi);
    record(QStringLiteral("viOpenDefaultRM -> %1").arg(vi ? *vi : VI_NULL));
    return status;
}

ViStatus KC_VI_FUNC viFindRsrc(ViSession sesn, ViConstString expr, ViFindList* vi,
                               ViUInt32* retCnt, ViChar desc[])
{
    const ViStatus status = backend()->findRsrc(sesn, expr, vi, retCnt, desc);
    record(QStringLiteral("viFindRsrc %1 %2 -> %3")
               .arg(sesn)
               .arg(QString::fromLatin1(expr ? expr : ""))
               .arg(vi ? *vi : VI_NULL));
    return status;
}

ViStatus KC_VI_FUNC viFindNext(ViFindList vi, ViChar desc[])
{
    record(QStringLiteral("viFindNext %1").arg(vi));
    return backend()->findNext(vi, desc);
}

ViStatus KC_VI_FUNC viOpen(ViSession sesn, ViConstRsrc name, ViAccessMode mode,
                           ViUInt32 timeout, ViSession* vi)
{
    const ViStatus status = backend()->open(sesn, name, mode, timeout, vi);
    record(QStringLiteral("viOpen %1 %2 -> %3")
               .arg(sesn)
               .arg(QString::fromLocal8Bit(name ? name : ""))
               .arg(vi ? *vi : VI_NULL));
    return status;
}

ViStatus KC_VI_FUNC viClose(ViObject vi)
{
    record(QStringLiteral("viClose %1").arg(vi));
    return backend()->close(vi);
}

ViStatus KC_VI_FUNCC viPrintf(ViSession vi, ViConstString writeFmt, ...)
{
    record(QStringLiteral("viPrintf %1 ").arg(vi) + QString::fromLatin1(writeFmt ? writeFmt : ""));
    va_list args;
    va_start(args, writeFmt);
    const ViStatus status = backend()->vprintf(vi, writeFmt, args);
    va_end(args);
    return status;
}

ViStatus KC_VI_FUNCC viScanf(ViSession vi, ViConstString readFmt, ...)
{
    record(QStringLiteral("viScanf %1 ").arg(vi) + QString::fromLatin1(readFmt ? readFmt : ""));
    va_list args;
    va_start(args, readFmt);
    const ViStatus status = backend()->vscanf(vi, readFmt, args);
    va_end(args);
    return status;
}

} // extern "C"
