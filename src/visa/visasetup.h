// Chooses what stands behind the VISA calls for this run.
#ifndef KC_VISA_VISASETUP_H
#define KC_VISA_VISASETUP_H

#include <QString>
#include <QStringList>

namespace visa {

// Where to look for instruments when the environment names nothing.
struct ProviderSearch {
    QStringList visaLibraries; // tried in order; by default systemVisaCandidates()
    QString sysfsRoot;         // built-in USBTMC provider (Linux): "/sys"
    QString deviceRoot;        //                                   "/dev"
    int ioTimeoutMs = 2000;    // its time-out for one write or one read
};

// The places a normal run searches.
ProviderSearch defaultProviderSearch();

// From the environment, in this order:
//   QVK_VISA_LIBRARY=<path>  forward every call to that VISA library;
//   QVK_SIMULATED_KITS=N     N simulated kits (1 to 8);
//   neither                  a VISA library installed on the system, else the
//                            built-in USBTMC provider on Linux, else no instruments.
// A variable set to the empty string counts as unset.
// Writes one line naming the provider chosen to the debug output. Returns a
// diagnostic sentence when the request cannot be met (the run then goes on with
// no instruments), or an empty string.
QString installFromEnvironment();
QString installFromEnvironment(const ProviderSearch& search);

} // namespace visa

#endif
