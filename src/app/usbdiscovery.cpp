// The search's exchanges with the library: listing the USB resources and
// asking one of them who it is. Apart from the pure rules in usbsearch.cpp,
// which the fuzzer builds without any VISA library.
#include "app/usbsearch.h"

#include "usbkit/usbcommands.h"

#include <cstring>

namespace usbsearch {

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
