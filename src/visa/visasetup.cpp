/*
 * Chooses and installs the one backend that serves the VISA calls for a run. It reads two
 * environment variables first and then searches the system. The entry point without arguments
 * builds the default search and hands it to the other overload. In the selecting overload every
 * path calls setBackend exactly once, with a backend or with nullptr, and announces the choice on
 * the debug output. It returns an empty string or one diagnostic sentence. In a vendor-linked
 * build nothing is installed, and the variables only produce a warning string.
 */
#include "visa/visasetup.h"

#include "visa/externalbackend.h"
#include "visa/simprovider.h"
#include "visa/systemvisa.h"
#ifdef KC_HAVE_USBTMC
#include "visa/usbtmcprovider.h"
#endif

#include <QDebug>
#include <QtGlobal>

namespace visa {

namespace {
// noquote() keeps the debug stream from wrapping the message in quotes.
void announce(const QString& provider)
{
    qDebug().noquote() << QStringLiteral("VISA provider: ") + provider;
}

// An empty value counts as unset, as it does for scripts/run: "VAR= kitcontrol"
// is the usual way to switch a setting off for one run.
bool isGiven(const char* name)
{
    return !qEnvironmentVariable(name).isEmpty();
}
} // namespace

// Every field is filled except ioTimeoutMs, which keeps the struct's 2000 ms default.
ProviderSearch defaultProviderSearch()
{
    ProviderSearch s;
    s.visaLibraries = systemVisaCandidates();
    s.sysfsRoot = QStringLiteral("/sys");
    s.deviceRoot = QStringLiteral("/dev");
    return s;
}

QString installFromEnvironment()
{
    // Makes the same choice as the overload below, against the normal search places.
    return installFromEnvironment(defaultProviderSearch());
}

#ifdef KC_VISA_VENDOR_LINKED

// This build calls the vendor's library directly; there is nothing to choose.
QString installFromEnvironment(const ProviderSearch&)
{
    announce(QStringLiteral("vendor VISA library linked into the program"));
    // Only the first variable found set is reported. When both are set, the message names
    // QVK_VISA_LIBRARY.
    for (const char* name : {"QVK_VISA_LIBRARY", "QVK_SIMULATED_KITS"})
        if (isGiven(name))
            return QStringLiteral(
                       "%1 has no effect: this build calls the vendor's VISA library directly")
                .arg(QLatin1String(name));
    return QString();
}

#else

QString installFromEnvironment(const ProviderSearch& search)
{
    // An explicit library wins over simulated kits. When both are set, QVK_SIMULATED_KITS is never
    // read.
    if (isGiven("QVK_VISA_LIBRARY")) {
        const QString library = qEnvironmentVariable("QVK_VISA_LIBRARY");
        QString error;
        std::unique_ptr<ExternalBackend> b = ExternalBackend::load(library, &error);
        // A failed load does not fall through to the system search. The backend is reset to none,
        // and the loader's error text goes back to the caller.
        if (!b) {
            setBackend(nullptr);
            announce(QStringLiteral("none (QVK_VISA_LIBRARY unusable)"));
            return error;
        }
        setBackend(std::move(b));
        announce(QStringLiteral("VISA library %1 (QVK_VISA_LIBRARY)").arg(library));
        return QString();
    }
    if (isGiven("QVK_SIMULATED_KITS")) {
        const QString text = qEnvironmentVariable("QVK_SIMULATED_KITS");
        bool ok = false;
        // trimmed() lets " 3 " through, while toInt rejects "3.5" or "three" by leaving ok false.
        const int n = text.trimmed().toInt(&ok);
        // The accepted range is 1 to 8 inclusive, so "0" and "9" are both refused with the text
        // quoted back as given.
        if (!ok || n < 1 || n > 8) {
            setBackend(nullptr);
            announce(QStringLiteral("none (QVK_SIMULATED_KITS unusable)"));
            return QStringLiteral("QVK_SIMULATED_KITS must be a number from 1 to 8, not \"%1\"")
                .arg(text);
        }
        setBackend(std::make_unique<SessionBackend>(std::make_shared<SimulatedKitsProvider>(n)));
        announce(QStringLiteral("%1 simulated kit(s) (QVK_SIMULATED_KITS)").arg(n));
        return QString();
    }

    QString chosen;
    QStringList problems;
    // Every candidate's problem is logged below, even when a later candidate loads. chosen
    // supplies the name shown in the announcement.
    std::unique_ptr<ExternalBackend> system =
        loadSystemVisa(search.visaLibraries, &chosen, &problems);
    // A library that is installed but broken is worth knowing about even when another one serves.
    for (const QString& p : problems)
        qWarning().noquote() << p;
    if (system) {
        setBackend(std::move(system));
        announce(QStringLiteral("system VISA library %1").arg(chosen));
        return QString();
    }

#ifdef KC_HAVE_USBTMC
    // The built-in provider takes the search's roots and its per-operation time-out unchanged.
    UsbtmcProvider::Options options;
    options.sysfsRoot = search.sysfsRoot;
    options.deviceRoot = search.deviceRoot;
    options.timeoutMs = search.ioTimeoutMs;
    setBackend(std::make_unique<SessionBackend>(std::make_shared<UsbtmcProvider>(options)));
    announce(QStringLiteral("built-in USBTMC (%1/class/usbmisc, %2; no VISA library found)")
                 .arg(search.sysfsRoot, search.deviceRoot));
#else
    // Finding no instruments is not a failed request, so the return below stays empty even here.
    setBackend(nullptr);
    announce(QStringLiteral("none (no VISA library found)"));
#endif
    return QString();
}

#endif // KC_VISA_VENDOR_LINKED

} // namespace visa
