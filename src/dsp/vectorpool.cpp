#include "dsp/vectorpool.h"

#include "dsp/fftengine.h"

#include <QMutex>
#include <QMutexLocker>

namespace vectorpool {
namespace {

// A handful covers one chain call (spectrum halves, padded input, levels);
// storages larger than the largest transform are not kept.
constexpr int kCapacity = 8;
constexpr int kLargest = kFftMaxSize;

QMutex poolMutex;
QVector<QVector<double>> pool;

} // namespace

QVector<double> take(int n)
{
    {
        QMutexLocker lock(&poolMutex);
        for (int i = 0; i < pool.size(); ++i) {
            if (pool[i].size() == n && pool[i].isDetached()) {
                QVector<double> v = std::move(pool[i]);
                pool.remove(i);
                return v;
            }
        }
    }
    return QVector<double>(n);
}

void keep(const QVector<double>& v)
{
    if (v.isEmpty() || v.size() > kLargest)
        return;
    QMutexLocker lock(&poolMutex);
    for (const QVector<double>& held : qAsConst(pool)) {
        if (held.isSharedWith(v))
            return;
    }
    if (pool.size() == kCapacity)
        pool.removeFirst(); // the oldest
    pool.append(v);
}

void release(const QVector<double>& v)
{
    QMutexLocker lock(&poolMutex);
    for (int i = 0; i < pool.size(); ++i) {
        if (pool[i].isSharedWith(v)) {
            pool.remove(i);
            return;
        }
    }
}

} // namespace vectorpool
