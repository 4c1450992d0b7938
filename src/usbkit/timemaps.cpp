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

QVector<double> levelColumn(const QVector<double>& levels, double coloursLower, double coloursUpper)
{
    bool anyFinite = false;
    bool silent = true;
    double lowest = coloursLower;
    double highest = coloursUpper;
    for (double v : levels) {
        if (std::isfinite(v)) {
            anyFinite = true;
            lowest = std::fmin(lowest, v);
            highest = std::fmax(highest, v);
        }
        silent = silent && v == -HUGE_VAL;
    }
    if (!anyFinite && !silent)
        return {};
    QVector<double> column = levels;
    for (double& v : column) {
        if (v == HUGE_VAL)
            v = highest;
        else if (!std::isfinite(v))
            v = lowest; // no power, or no reading among readings
    }
    return column;
}

} // namespace timemaps
