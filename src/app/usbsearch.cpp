#include "app/usbsearch.h"

#include "usbkit/usbcommands.h"

#include <QStringList>
#include <cstring>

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

QStringList findUsbResources(ViSession rm)
{
    QStringList names;
    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    ViChar desc[VI_FIND_BUFLEN] = {0};
    // A failed search leaves the count at zero.
    viFindRsrc(rm, "USB?*", &list, &count, desc);
    if (count >= 1) {
        desc[VI_FIND_BUFLEN - 1] = '\0';
        names << QString::fromLatin1(desc);
        for (ViUInt32 i = 1; i < count; ++i) {
            desc[0] = '\0';
            viFindNext(list, desc);
            desc[VI_FIND_BUFLEN - 1] = '\0';
            names << QString::fromLatin1(desc);
        }
    }
    viClose(list);
    return names;
}

QString askIdentity(ViSession rm, const QString& resourceName)
{
    ViSession device = VI_NULL;
    const QByteArray name = resourceName.toLocal8Bit();
    viOpen(rm, name.constData(), VI_NO_LOCK, 0, &device);
    const QByteArray query = usbcmd::identityQuery().toLatin1();
    viPrintf(device, query.constData());
    char reply[usbcmd::replyBufferSize];
    std::memset(reply, 0, sizeof reply);
    // Read as every kit reply is: bounded, so an over-long one stays inside the buffer.
    viScanf(device, usbcmd::replyReadFormat, reply);
    viClose(device);
    return usbcmd::replyText(reply, usbcmd::replyBufferSize);
}

} // namespace usbsearch
