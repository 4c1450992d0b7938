/*
 * Pure arithmetic for the time-history maps, with no widget involved. It covers stepping through
 * the 149 capture columns, the row counts and last-row values for a frame length, and the value
 * axis and its label for an axis choice. It also turns raw samples and dB levels into columns
 * whose values are all finite, so the map can draw them.
 */
#include "usbkit/timemaps.h"

#include "dsp/beatspectrum.h"

#include <cmath>

namespace timemaps {

int nextColumn(int column)
{
    // The columns are 0 to 148; column 148 is followed by 0.
    return column >= columns - 1 ? 0 : column + 1;
}

int freqRows(int n)
{
    // The product is computed in 64 bits so that 7n cannot overflow an int. For example, n = 4096
    // gives 14336 rows, n = 1 gives 3, and n ≤ 0 gives 0.
    return n > 0 ? int(qint64(7) * n / 2) : 0;
}

double lastRowHz(int n, double sampleRate)
{
    if (n <= 0)
        return sampleRate / 2;
    // Example: n = 1024 at 20 kHz gives 3584 rows, and 3583 × 20000 / 7168 ≈ 9997.2 Hz.
    return (freqRows(n) - 1) * sampleRate / (double(kBeatPadding) * n);
}

double lastRowSeconds(int n, double samplePeriod)
{
    // With one sample, the span is one period rather than zero, so the row range is never empty.
    return n > 1 ? (n - 1) * samplePeriod : samplePeriod;
}

namespace {

bool filled(const QString& field)
{
    // A field that holds only white space counts as empty.
    return !field.trimmed().isEmpty();
}

} // namespace

ValueAxis valueAxis(Axis choice, const QString& startGHz, const QString& stopGHz,
                    const QString& rampMs, double lastRowHz)
{
    ValueAxis a;
    if (choice == Axis::None)
        return a;
    // The problem text is set for every choice and is cleared below once the bound turns out
    // usable.
    a.changesAxis = true;

    switch (choice) {
    case Axis::Frequency:
        // This choice is unusable only when lastRowHz itself is not a finite value above zero.
        a.sweepKnown = true; // the rows' frequencies need no sweep
        a.upper = lastRowHz;
        a.label = QStringLiteral("Frequency (Hz)");
        a.title = QStringLiteral("Frequency Vs Time");
        a.problem = QStringLiteral("Frequency axis needs a sample rate above zero");
        break;
    case Axis::Velocity: {
        a.sweepKnown = filled(startGHz);
        // Example: a start of 24 GHz and a lastRowHz of 9997.2 give 9997.2 × c / 48e9, about 62.4
        // m/s.
        const double f0 = startGHz.toDouble() * 1e9;
        a.upper = lastRowHz * kSpeedOfLight / (2 * f0);
        a.label = QStringLiteral("Velocity (m/s)");
        a.title = QStringLiteral("Velocity Vs Time");
        a.problem = QStringLiteral("Velocity axis needs a start frequency above zero");
        break;
    }
    case Axis::Range: {
        a.sweepKnown = filled(startGHz) && filled(stopGHz) && filled(rampMs);
        // 0 for settings the range plot refuses too: the bound is then not finite.
        const double K = rangeSlope(startGHz.toDouble(), stopGHz.toDouble(), rampMs.toDouble());
        a.upper = lastRowHz * kSpeedOfLight / K;
        a.label = QStringLiteral("Range (m)");
        a.title = QStringLiteral("Range Vs Time");
        a.problem = QStringLiteral(
            "Range axis needs different start and stop frequencies and a ramp time above zero");
        break;
    }
    case Axis::None:
        break;
    }
    a.usable = a.sweepKnown && std::isfinite(a.upper) && a.upper > 0;
    if (a.usable) {
        a.problem.clear();
    } else if (!a.sweepKnown) {
        // Not a fault: the first settings refresh brings the sweep.
        a.problem.clear();
        a.label += QStringLiteral(", waiting for the kit's sweep");
    } else {
        a.label += QStringLiteral(", not available for this sweep");
    }
    return a;
}

// The input is copied, and only the copy's non-finite entries are replaced.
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
    // The fill values start from the colour range. A missing level therefore never sits inside the
    // current colours; it always reaches the edge of them at least.
    double lowest = coloursLower;
    double highest = coloursUpper;
    for (double v : levels) {
        if (std::isfinite(v)) {
            anyFinite = true;
            lowest = std::fmin(lowest, v);
            highest = std::fmax(highest, v);
        }
        // Silence means every level is minus infinity. An empty levels vector also counts as
        // silent.
        silent = silent && v == -HUGE_VAL;
    }
    // For example, levels that are all NaN, or a mix of NaN and minus infinity, give an empty
    // column.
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
