// Chooses what stands behind the VISA calls for this run.
#ifndef KC_VISASETUP_H
#define KC_VISASETUP_H

#include <QString>

namespace visa {

// From the environment:
//   QVK_VISA_LIBRARY=<path>  forward every call to that VISA library;
//   QVK_SIMULATED_KITS=N     N simulated kits (1 to 8);
//   neither                  no instruments.
// Returns a diagnostic sentence when the request cannot be met (the run then
// goes on with no instruments), or an empty string.
QString installFromEnvironment();

} // namespace visa

#endif
