// Finding a VISA library installed on this machine (a vendor's visa32/libvisa),
// so real instruments work without naming the library.
#ifndef KC_VISA_SYSTEMVISA_H
#define KC_VISA_SYSTEMVISA_H

#include "visa/externalbackend.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace visa {

// The usual names and places of the common VISA implementations on this
// platform, in the order they are tried.
QStringList systemVisaCandidates();

// Tries each candidate in turn and returns a backend for the first one that
// loads and offers every function we call, with its name in *chosen. A
// candidate that is not installed is passed over in silence; one that is there
// but unusable adds a sentence to *problems. Null when none is usable.
std::unique_ptr<ExternalBackend> loadSystemVisa(const QStringList& candidates, QString* chosen,
                                                QStringList* problems);

} // namespace visa

#endif
