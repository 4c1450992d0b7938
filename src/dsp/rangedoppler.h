#ifndef KC_RANGEDOPPLER_H
#define KC_RANGEDOPPLER_H

// The pieces of the offline range-Doppler processor that need no object:
// decoding recordings, cutting them into pulses and the transform across
// pulses.

#include <QByteArray>
#include <QList>
#include <QVector>

#include <complex>

namespace rangedoppler {

// Largest recording load_dat_file takes, in samples: the doubles must fit
// one QVector with room to spare.
constexpr qint64 kMaxRecordingSamples = qint64(1) << 27;

// Longest pulse the matched filter can transform (its transform is four
// pulse lengths long).
constexpr int kMaxPulseLength = 524288 / 4;
// Most pulses the transform across pulses can take (its size is the pulse
// count).
constexpr int kMaxPulses = 524288;

// Signed 16-bit samples, least significant byte first. A trailing odd byte
// is ignored; callers check the byte count first.
QVector<double> decodeLittleEndian16(const QByteArray& bytes);

// The shortest file size, in bytes, load_dat_file accepts after having seen
// a file of `largest` bytes: 50 bytes less, but never below 0.
quint32 smallestAcceptedSize(quint32 largest);

// Integer part of num / den * 100, computed exactly (0 when den <= 0).
int percent(qint64 num, qint64 den);

struct PulseSplit {
    QList<QVector<double> > pulses;
    int leftover = 0; // samples after the last whole pulse
};
// Consecutive pulses of pulseLength samples (none for pulseLength < 1).
PulseSplit splitIntoPulses(const QVector<double>& samples, int pulseLength);

using Complex = std::complex<float>;

// Magnitude spectrum across pulses of one range bin: forward transform of
// the P complex values scaled 1/P, shifted so that zero Doppler sits at
// index P/2 (integer division): index P/2 + m holds a pulse-to-pulse phase
// step of 2*pi*m/P, for m = -(P/2) .. P - 1 - P/2. Returns false (and leaves
// *out empty) when the engine cannot transform size P.
bool dopplerMagnitudes(const QVector<Complex>& column, QVector<double>* out);

} // namespace rangedoppler

#endif
