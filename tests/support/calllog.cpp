/*
 * Turns each VISA call reported to the observer into one text line and appends it to a list the
 * test hands over. One static observer holds the list pointer behind a mutex, because calls can
 * arrive from another thread. setCallLog swaps the pointer under the lock and then attaches or
 * detaches the observer.
 */
#include "calllog.h"

#include <QMutex>
#include <QMutexLocker>

namespace visa {

QString describeCall(const CallRecord& c)
{
    switch (c.call) {
    case Call::OpenDefaultRM:
        return QStringLiteral("viOpenDefaultRM -> %1").arg(c.result);
    case Call::FindRsrc:
        return QStringLiteral("viFindRsrc %1 %2 -> %3")
            .arg(c.session)
            .arg(QString::fromLatin1(c.text))
            .arg(c.result);
    case Call::FindNext:
        return QStringLiteral("viFindNext %1").arg(c.session);
    // The resource name is decoded with the local 8-bit codec, while the find pattern, printf text
    // and scanf format are read as Latin-1.
    case Call::Open:
        return QStringLiteral("viOpen %1 %2 -> %3")
            .arg(c.session)
            .arg(QString::fromLocal8Bit(c.text))
            .arg(c.result);
    case Call::Close:
        return QStringLiteral("viClose %1").arg(c.session);
    case Call::Printf:
        return QStringLiteral("viPrintf %1 ").arg(c.session) + QString::fromLatin1(c.text);
    case Call::Scanf:
        return QStringLiteral("viScanf %1 ").arg(c.session) + QString::fromLatin1(c.text);
    }
    // Reached only for a Call value outside the cases above, which is then logged as an empty
    // line.
    return QString();
}

namespace {
// Calls may come from a kit's I/O thread while the test reads on its own.
class LogObserver : public CallObserver {
public:
    void called(const CallRecord& call) override
    {
        // The text is formatted before the lock is taken, so the lock covers only the append.
        const QString line = describeCall(call);
        QMutexLocker lock(&mutex);
        if (log)
            log->append(line);
    }
    QMutex mutex;
    QStringList* log = nullptr;
};

LogObserver& logObserver()
{
    static LogObserver observer;
    return observer;
}
} // namespace

void setCallLog(QStringList* log)
{
    LogObserver& o = logObserver();
    {
        QMutexLocker lock(&o.mutex);
        o.log = log;
    }
    // The pointer is cleared under the lock before the observer is detached, so a call already in
    // flight sees null and appends nothing to the old list.
    setCallObserver(log ? &o : nullptr);
}

} // namespace visa
