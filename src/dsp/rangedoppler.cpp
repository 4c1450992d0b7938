#include "rangedoppler.h"

#include "fftengine.h"

#include <QtEndian>

#include <cmath>
#include <vector>

namespace rangedoppler {

static_assert(4 * kMaxPulseLength == kFftMaxSize && kMaxPulses == kFftMaxSize,
              "the processor's limits are the transform sizes of the FFT engine");

QVector<double> decodeLittleEndian16(const QByteArray& bytes)
{
    const int count = bytes.size() / 2;
    QVector<double> samples(count);
    const uchar* p = reinterpret_cast<const uchar*>(bytes.constData());
    for (int i = 0; i < count; ++i)
        samples[i] = qFromLittleEndian<qint16>(p + 2 * i);
    return samples;
}

quint32 smallestAcceptedSize(quint32 largest)
{
    // Saturates: while the largest file seen is under 50 bytes, every
    // size is acceptable.
    return largest > 50u ? largest - 50u : 0u;
}

int percent(qint64 num, qint64 den)
{
    if (den <= 0)
        return 0;
    // Integer arithmetic: i / P * 100 in doubles gives 28 for 29 / 100.
    return static_cast<int>(num * 100 / den);
}

PulseSplit splitIntoPulses(const QVector<double>& samples, int pulseLength)
{
    PulseSplit split;
    if (pulseLength < 1) {
        split.leftover = samples.size();
        return split;
    }
    const int count = samples.size() / pulseLength;
    split.pulses.reserve(count);
    for (int i = 0; i < count; ++i)
        split.pulses.append(samples.mid(i * pulseLength, pulseLength));
    split.leftover = samples.size() - count * pulseLength;
    return split;
}

bool dopplerMagnitudes(const QVector<Complex>& column, QVector<double>* out)
{
    out->clear();
    const int P = column.size();
    if (P >= kFftMinSize && !fft_can_transform(P))
        return false;
    std::vector<ComplexSample> x(static_cast<size_t>(P));
    for (int j = 0; j < P; ++j)
        x[j] = ComplexSample{column[j].real(), column[j].imag(), 0};
    if (P >= kFftMinSize)
        fft_forward(x.data(), P);
    // A circular shift rather than fft_swap_halves: for an odd count the
    // swap would leave the last bin out of order and the Doppler axis
    // would no longer run from the most negative to the most positive.
    const int h = P / 2;
    out->resize(P);
    for (int i = 0; i < P; ++i) {
        const ComplexSample& c = x[(i - h + P) % P];
        const double re = c.re;
        const double im = c.im;
        (*out)[i] = std::sqrt(re * re + im * im);
    }
    return true;
}

} // namespace rangedoppler
