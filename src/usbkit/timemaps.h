// Arithmetic of the USB kit page's time-history maps, kept apart from the
// widgets so that it can be checked on its own.
#ifndef KC_USBKIT_TIMEMAPS_H
#define KC_USBKIT_TIMEMAPS_H

#include <QString>
#include <QVector>

namespace timemaps {

// Columns of both maps: one capture each, used in turn.
constexpr int columns = 149;
constexpr double keyUpper = 149.0;

// The column after `column`: 0 follows the last one.
int nextColumn(int column);

// Rows of the frequency map for n samples: the non-negative bins of a
// transform of 7n points, floor(3.5 n).
int freqRows(int n);

// Most rows a map takes: 149 columns of them hold about 19.5 MB, which even
// a 32-bit build can count on getting (the map's grid cannot say that it
// did not get its memory). Every kit frame fits: 4096 samples make 14336
// frequency rows. A longer loaded frame is left out of a map, with a
// diagnostic.
constexpr int maxRows = 16384;
// The longest frames the maps take: one row per sample on the raw map, the
// longest n with freqRows(n) <= maxRows on the frequency map.
constexpr int longestRawFrame = maxRows;
constexpr int longestFreqFrame = (2 * maxRows + 1) / 7;

// What the frequency map's value axis shows.
enum class Axis { None, Frequency, Range, Velocity };

struct ValueAxis {
    bool changesAxis = false; // false for Axis::None: nothing is touched
    bool usable = false;      // upper is a finite bound above zero
    bool sweepKnown = false;  // the fields the choice needs hold something
    double upper = 0;         // value of the last row; the first row is 0
    QString label;            // y-axis label; says why there are no numbers when not usable
    QString title;            // plot title
    QString problem;          // why a known sweep gives no bound (empty while waiting)
};

// The beat band of the standard kit (half its 20 kHz sample rate), in Hz: the
// span the spectrum and Doppler plots open with and their reset buttons
// return to.
constexpr double topBeatHz = 10000.0;

// The frequency of the frequency map's last row for frames of n samples at
// sampleRate: row j is bin j of the beat spectrum, j * sampleRate / (7 n).
// Before the first frame (n = 0) the top of the band, sampleRate / 2.
double lastRowHz(int n, double sampleRate);

// The time of the raw map's last row for frames of n samples samplePeriod
// apart: row i is sample i, taken at i * samplePeriod. A single sample spans
// one period.
double lastRowSeconds(int n, double samplePeriod);

// The value axis for a choice, from the texts of the start and stop
// frequency fields (GHz) and the ramp time field (ms), and the frequency of
// the last row (lastRowHz). Texts that are not numbers count as 0; empty
// fields mean the kit's sweep is not known yet. The rows show their beat
// frequency f, its range f c / K (with the range plot's slope rule,
// rangeSlope), or the radial speed of a mover whose Doppler shift f is:
// f c / (2 f0), the echo having travelled the path twice.
ValueAxis valueAxis(Axis choice, const QString& startGHz, const QString& stopGHz,
                    const QString& rampMs, double lastRowHz);

// A column ready for a map: the cells cannot draw values that are not finite
// numbers (and one of them would stop the colour range from following the
// data), so each such value becomes `fallback`.
QVector<double> finiteColumn(const QVector<double>& values, double fallback);

// A beat spectrum's levels (dB) as a column of the frequency map, whose
// colours span coloursLower .. coloursUpper at the time. A bin without power
// (minus infinity) shows as the weakest colour: the lower of the column's
// lowest finite level and coloursLower; a level too strong for a double
// (plus infinity) as the strongest: the higher of its highest finite level
// and coloursUpper.
// Empty when the spectrum has no level that is a finite number and is not
// plain silence either (every level minus infinity): the transform met
// values beyond single precision and there is nothing to show.
QVector<double> levelColumn(const QVector<double>& levels, double coloursLower,
                            double coloursUpper);

} // namespace timemaps

#endif
