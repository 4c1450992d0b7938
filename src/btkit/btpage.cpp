/*
 * Widget-free helpers of the Bluetooth page.
 */
#include "btkit/btpage.h"

#include "btkit/btprotocol.h"

#include <QtGlobal>

#include <cmath>

namespace btpage {

double roundHalfUp(double x)
{
    return std::floor(x + 0.5);
}

qint64 replyTimeoutMs(int samples)
{
    // For 1024 samples the frame is 2061 bytes, which takes 2147 ms on the link, so the timeout is
    // 2 × 2147 + 2000 = 6294 ms.
    return 2 * btproto::transferMs(btproto::dataFrameBytes(samples)) + 2000;
}

QString tooManySamplesMessage()
{
    return QStringLiteral("Number of samples must be at most ")
        + QString::number(maxCaptureSamples);
}

QString joinPath(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return name;
    return folder + QLatin1Char('/') + name;
}

} // namespace btpage
