#include "timemaps.h"

#include <cmath>

namespace timemaps {

namespace {
constexpr double speedOfLight = 3e8;
} // namespace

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

    const double topBeat = topBeatHz;
    const double f0 = startGHz.toDouble() * 1e9;
    const double f1 = stopGHz.toDouble() * 1e9;
    const double T = rampMs.toDouble() / 1000.0;

    switch (choice) {
    case Axis::Frequency:
        a.upper = topBeat;
        a.label = QStringLiteral("Frequency (Hz)");
        a.title = QStringLiteral("Frequency Vs Time");
        break;
    case Axis::Velocity:
        a.upper = topBeat * speedOfLight / f0;
        a.label = QStringLiteral("Velocity (m/s)");
        a.title = QStringLiteral("Velocity Vs Time");
        a.problem = QStringLiteral("Velocity axis needs a start frequency above zero");
        break;
    case Axis::Range:
        a.upper = std::fabs(topBeat * speedOfLight / ((f1 - f0) / T * 2.0));
        a.label = QStringLiteral("Range (m)");
        a.title = QStringLiteral("Range Vs Time");
        a.problem = QStringLiteral(
            "Range axis needs different start and stop frequencies and a ramp time above zero");
        break;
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
