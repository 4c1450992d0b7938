#include "visa/systemvisa.h"

#include <QFileInfo>
#include <QLibrary>

namespace visa {

QStringList systemVisaCandidates()
{
#if defined(Q_OS_WIN)
    // The IVI VISA shared components put the router in the system folder;
    // a 64-bit program prefers visa64, which installs beside visa32.
#if defined(Q_OS_WIN64)
    return {QStringLiteral("visa64"), QStringLiteral("visa32")};
#else
    return {QStringLiteral("visa32")};
#endif
#elif defined(Q_OS_MACOS)
    return {QStringLiteral("/Library/Frameworks/VISA.framework/VISA")};
#else
    // Bare names go through the dynamic linker's search path first, then the
    // places the vendors' installers use when they do not register themselves.
    return {
        QStringLiteral("libvisa.so"), // IVI/NI VISA
        QStringLiteral("libvisa.so.0"),
        QStringLiteral("/usr/local/vxipnp/linux/lib64/libvisa.so"), // NI, VXIplug&play layout
        QStringLiteral("/usr/local/vxipnp/linux/lib/libvisa.so"),
        QStringLiteral("libktvisa32.so"), // Keysight IO Libraries
        QStringLiteral("libktvisa32.so.0"),
        QStringLiteral("/opt/keysight/iolibs/libktvisa32.so.0"),
        QStringLiteral("librsvisa.so"), // Rohde & Schwarz VISA
        QStringLiteral("/usr/lib/librsvisa.so"),
        QStringLiteral("/usr/lib64/librsvisa.so"),
    };
#endif
}

std::unique_ptr<ExternalBackend> loadSystemVisa(const QStringList& candidates, QString* chosen,
                                                QStringList* problems)
{
    for (const QString& candidate : candidates) {
        const bool isPath = candidate.contains('/') || candidate.contains('\\');
        if (isPath && !QFileInfo::exists(candidate))
            continue;
        // Probe first: a bare name that the loader cannot find is simply not installed.
        QLibrary probe(candidate);
        if (!probe.load()) {
            if (isPath && problems)
                *problems << QStringLiteral("VISA library %1 could not be loaded: %2")
                                 .arg(candidate, probe.errorString());
            continue;
        }
        QString error;
        std::unique_ptr<ExternalBackend> backend = ExternalBackend::load(candidate, &error);
        probe.unload(); // the backend holds its own reference
        if (backend) {
            if (chosen)
                *chosen = candidate;
            return backend;
        }
        if (problems)
            *problems << error;
    }
    return nullptr;
}

} // namespace visa
