#include "dsp/timedseries.h"

#include <climits>

namespace series {

QString numberedFileName(const QString& name, int index)
{
    const QString number = QString::number(index);
    // Used unchanged, a short name would send every capture to one file.
    if (name.size() < 4)
        return name + number;
    QString numbered = name;
    numbered.insert(name.size() - 4, number);
    return numbered;
}

int intervalMs(double seconds)
{
    const double ms = seconds * 1000.0;
    if (!(ms >= 0.0))
        return 0;
    return ms >= double(INT_MAX) ? INT_MAX : int(ms);
}

} // namespace series
