// The rules by which the USB search recognises a kit, as pure functions.
#ifndef KC_APP_USBSEARCH_H
#define KC_APP_USBSEARCH_H

#include "visa/visa.h"

#include <QString>
#include <QStringList>

namespace usbsearch {

// The USB model code of the kit.
constexpr int kitModelCode = 0x17;
// The model field of a kit's identity reply begins with this.
extern const char* const kitModelPrefix;

struct ResourceFields {
    bool valid = false;   // the name has at least four "::" fields
    int modelCode = 0;    // field 2 read in base 16 ("0x" allowed); 0 when it is no number
    QString serialNumber; // field 3
};
ResourceFields parseResourceName(const QString& name);

// A resource that may be a kit: a valid name whose model code is 0x17.
bool mayBeKit(const ResourceFields& fields);

struct Identity {
    bool valid = false; // at least four "," fields
    QString model;      // field 1, unchanged
    QString firmware;   // field 3, every line feed removed
};
Identity parseIdentity(const QString& reply);

// A kit answers with a model field that begins with the kit's model word.
bool isKit(const Identity& identity);

// The USB resources the library lists, in its order ("USB?*"); the find list
// is closed again. Empty when the search fails or finds nothing.
QStringList findUsbResources(ViSession rm);

// Opens the resource, asks "*IDN?\n", reads the reply (bounded, as every kit
// reply is) and closes the session again. Empty when nothing answers.
QString askIdentity(ViSession rm, const QString& resourceName);

} // namespace usbsearch

#endif
