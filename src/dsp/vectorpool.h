#ifndef KC_DSP_VECTORPOOL_H
#define KC_DSP_VECTORPOOL_H

// Recycles the storage of the large vectors the spectrum chain hands out.
// Plotting transforms one capture after another at the same length; without
// reuse every call frees and re-obtains a few hundred kilobytes, which the C
// library may give back to the system and fault in again each time, costing
// more than the transform itself. The pool keeps a reference to the vectors
// it has seen and hands a storage out again once nobody else holds it.
// Internal to the spectrum library.

#include <QVector>

namespace vectorpool {

// An unshared vector of n elements; its contents are unspecified.
QVector<double> take(int n);

// Lets the pool reuse v's storage once every other holder has let it go.
void keep(const QVector<double>& v);

// The pool lets go of v's storage, so that a sole holder can write into it
// without a copy.
void release(const QVector<double>& v);

} // namespace vectorpool

#endif
