#ifndef KC_DSP_BEATSPECTRUM_H
#define KC_DSP_BEATSPECTRUM_H

#include <QString>
#include <QVector>

// The beat spectrum of one capture, as both kit pages and the frequency map
// draw it: mean removed, zero padded to 7*N points, transformed (normalised by
// the transform length), levels in dB of the non-negative frequencies.
struct BeatSpectrum {
    bool ok = false;
    QString error;            // why ok is false
    QVector<double> levels;   // dB of bin k, k = 0 .. h-1, h = transformLength / 2
    QVector<double> shown;    // the levels as displayedPower gives them, made in the same pass
    int transformLength = 0;  // L = 7 * N
    double sampleRate = 0;    // Hz
    double frequencyStep = 0; // Hz per bin: sampleRate / L
};

// Zero padding factor of the beat spectrum.
constexpr int kBeatPadding = 7;
// Speed of light as the range and velocity scales take it.
constexpr double kSpeedOfLight = 300000000.0;

class ADCdataProcessing;

// The page's own spectrum object is handed over as before; the spectrum
// itself comes from the engine's real-input transform, bins beyond h never
// computed, with the levels FFT_data, complex_mag and dB would give (within
// the rounding of the single-precision steps).
BeatSpectrum beatSpectrum(ADCdataProcessing& processor, const QVector<double>& samples,
                          double sampleRate);

// The levels as the spectrum, range and Doppler plots show them: +3 dB, and
// the DC bin (emptied by the mean removal) showing its neighbour's value.
// A spectrum from beatSpectrum carries them ready (no pass, no copy).
QVector<double> displayedPower(const BeatSpectrum& spectrum);

// Abscissas for the bins of a beat spectrum. Each returns one value per level.
// The frequency and range axes are kept for the last few (length, rate,
// sweep) combinations and handed out shared: frame after frame of one
// setting costs no pass over the bins.
// Frequency in Hz.
QVector<double> frequencyAxis(const BeatSpectrum& spectrum);

// The one rule for the range scale of a sweep from startGHz to stopGHz in
// rampMs: K = |f1 - f0| / T * 2, twice the sweep slope in Hz/s (a falling
// sweep maps beat frequency to range like a rising one). 0 when the sweep
// gives no usable scale: a ramp time not above zero, equal frequencies, or
// values that are not numbers.
double rangeSlope(double startGHz, double stopGHz, double rampMs);

// Range in metres: f * c / K, K from rangeSlope. Empty, with *error set,
// when the sweep settings give no usable slope.
QVector<double> rangeAxis(const BeatSpectrum& spectrum, double startGHz, double stopGHz,
                          double rampMs, QString* error = nullptr);

// Radial velocity in m/s of a mover whose echo is shifted by f at carrier
// startGHz: f * c / (2 f0), the shift of a two-way path being 2 v f0 / c.
// Empty, with *error set, when the carrier frequency is zero or not finite.
QVector<double> velocityAxis(const BeatSpectrum& spectrum, double startGHz,
                             QString* error = nullptr);

#endif
