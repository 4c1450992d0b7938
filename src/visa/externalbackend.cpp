/*
 * Binds a VISA library loaded at run time to the Backend interface. load checks the path, loads
 * the library and resolves all seven functions, and each method afterwards calls its bound pointer
 * with its arguments unchanged. A path-like name that names no file, a library that does not load,
 * or any missing symbol makes load return null with one sentence in *error.
 */
#include "visa/externalbackend.h"

#include <QFileInfo>

namespace visa {

std::unique_ptr<ExternalBackend> ExternalBackend::load(const QString& path, QString* error)
{
    // A path to nothing: say so plainly. The loader would report its last guess
    // at another name (a "lib" prefix, a CPU subfolder), which misleads.
    const bool isPath = path.contains('/') || path.contains('\\');
    if (isPath && !QFileInfo::exists(path)) {
        if (error)
            *error = QStringLiteral("VISA library %1 could not be loaded: no such file").arg(path);
        return nullptr;
    }
    // The constructor is private, so an ExternalBackend only ever exists with its library loaded
    // and every pointer resolved.
    std::unique_ptr<ExternalBackend> b(new ExternalBackend);
    b->m_library.setFileName(path);
    if (!b->m_library.load()) {
        if (error)
            *error = QStringLiteral("VISA library %1 could not be loaded: %2")
                         .arg(path, b->m_library.errorString());
        return nullptr;
    }
    QStringList missing;
    // Casts to the member's own pointer type through decltype, and records a missing symbol
    // instead of stopping, so one message can list all of them.
    auto resolve = [&](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(b->m_library.resolve(name));
        if (!fn)
            missing << QString::fromLatin1(name);
    };
    resolve(b->m_openDefaultRM, "viOpenDefaultRM");
    resolve(b->m_findRsrc, "viFindRsrc");
    resolve(b->m_findNext, "viFindNext");
    resolve(b->m_open, "viOpen");
    resolve(b->m_close, "viClose");
    // The variadic calls are forwarded through their va_list forms.
    resolve(b->m_vprintf, "viVPrintf");
    resolve(b->m_vscanf, "viVScanf");
    // Example: a library without both va_list forms reports "lacks viVPrintf, viVScanf".
    if (!missing.isEmpty()) {
        if (error)
            *error = QStringLiteral("VISA library %1 lacks %2")
                         .arg(path, missing.join(QStringLiteral(", ")));
        return nullptr;
    }
    return b;
}

ExternalBackend::~ExternalBackend()
{
    // The library stays loaded: sessions it handed out may outlive this object.
}

ViStatus ExternalBackend::openDefaultRM(ViSession* rm)
{
    return m_openDefaultRM(rm);
}

ViStatus ExternalBackend::findRsrc(ViSession rm, ViConstString expr, ViFindList* list,
                                   ViUInt32* count, ViChar* desc)
{
    return m_findRsrc(rm, expr, list, count, desc);
}

ViStatus ExternalBackend::findNext(ViFindList list, ViChar* desc)
{
    return m_findNext(list, desc);
}

ViStatus ExternalBackend::open(ViSession rm, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout,
                               ViSession* vi)
{
    return m_open(rm, name, mode, timeout, vi);
}

ViStatus ExternalBackend::close(ViObject obj)
{
    return m_close(obj);
}

// The va_list is passed on as received; starting and ending it stays with the caller.
ViStatus ExternalBackend::vprintf(ViSession vi, ViConstString fmt, va_list args)
{
    return m_vprintf(vi, fmt, args);
}

ViStatus ExternalBackend::vscanf(ViSession vi, ViConstString fmt, va_list args)
{
    return m_vscanf(vi, fmt, args);
}

} // namespace visa
