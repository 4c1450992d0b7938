#include "timemaps.h"

#include "beatspectrum.h"

#include <cmath>

namespace timemaps {

int nextColumn(int column)
{
    return column >= columns - 1 ? 0 : column + 1;
}

int freqRows(int n)
{
    return n > 0 ? int(qint64(7) * n / 2) : 0;
}

ValueAxis valueAxis(Axis choice, const QString& startGHz, const QString& stopGHz,
                    const QString& rampMs)
{
    ValueAxis a;
    if (choice == Axis::None)
        return a;
    a.changesAxis = true;

    const double f0 = startGHz.toDouble() * 1e9;

    switch (choice) {
    case Axis::Frequency:
        a.upper = topBeatHz;
        a.label = QStringLiteral("Frequency (Hz)");
        a.title = QStringLiteral("Frequency Vs Time");
        break;
    case Axis::Velocity:
        a.upper = topBeatHz * kSpeedOfLight / f0;
        a.label = QStringLiteral("Velocity (m/s)");
        a.title = QStringLiteral("Velocity Vs Time");
        a.problem = QStringLiteral("Velocity axis needs a start frequency above zero");
        break;
    case Axis::Range: {
        // 0 for settings the range plot refuses too: the bound is then not finite.
        const double K = rangeSlope(startGHz.toDouble(), stopGHz.toDouble(), rampMs.toDouble());
        a.upper = topBeatHz * kSpeedOfLight / K;
        a.label = QStringLiteral("Range (m)");
        a.title = QStringLiteral("Range Vs Time");
        a.problem = QStringLiteral(
            "Range axis needs different start and stop frequencies and a ramp time above zero");
        break;
    }
    case Axis::None:
        break;
    }
    a.usable = std::isfinite(a.upper) && a.upper > 0;
    if (a.usable)
        a.problem.clear();
    return a;
}

QVector<double> finiteColumn(const QVector<double>& values, double fallback)
{
    QVector<double> out = values;
    for (double& v : out) {
        if (!std::isfinite(v))
            v = fallback;
    }
    return out;
}

double lowestFinite(const QVector<double>& values, double otherwise)
{
    bool found = false;
    double lowest = 0;
    for (double v : values) {
        if (std::isfinite(v) && (!found || v < lowest)) {
            lowest = v;
            found = true;
        }
    }
    return found ? lowest : otherwise;
}

} // namespace timemaps
