/*
 * Reads VISA resource names and identity replies without any I/O. mayBeKit filters on the name
 * before a device is opened, and isKit decides on the reply afterwards.
 */
#include "app/usbsearch.h"

#include <QStringList>

namespace usbsearch {

const char* const kitModelPrefix = "VRM47250";

ResourceFields parseResourceName(const QString& name)
{
    ResourceFields f;
    const QStringList parts =
        name.split(QStringLiteral("::"), Qt::KeepEmptyParts, Qt::CaseSensitive);
    if (parts.size() < 4)
        return f;
    f.valid = true;
    bool ok = false;
    // Qt reads base 16 with or without "0x": "0x17" and "17" both give 23, which equals
    // kitModelCode.
    f.modelCode = parts.at(2).toInt(&ok, 16);
    if (!ok)
        f.modelCode = 0;
    f.serialNumber = parts.at(3);
    return f;
}

bool mayBeKit(const ResourceFields& fields)
{
    return fields.valid && fields.modelCode == kitModelCode;
}

Identity parseIdentity(const QString& reply)
{
    Identity id;
    // For example, "Maker,VRM47250-A,123,1.0\n" gives model "VRM47250-A" and firmware "1.0"; a
    // reply with three fields stays invalid.
    const QStringList parts = reply.split(QLatin1Char(','), Qt::KeepEmptyParts, Qt::CaseSensitive);
    if (parts.size() < 4)
        return id;
    id.valid = true;
    id.model = parts.at(1);
    id.firmware = parts.at(3);
    id.firmware.remove(QLatin1Char('\n'));
    return id;
}

bool isKit(const Identity& identity)
{
    return identity.valid
        && identity.model.startsWith(QLatin1String(kitModelPrefix), Qt::CaseSensitive);
}

} // namespace usbsearch
