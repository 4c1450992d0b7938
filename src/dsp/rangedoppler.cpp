#include "rangedoppler.h"

#include "fftengine.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <vector>

namespace rangedoppler {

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

bool analyticCorrelation(const QVector<double>& data, const QVector<double>& ref, QVector<Complex>* out)
{
    out->clear();
    const int N = data.size();
    if (N == 0)
        return true;
    if (N > kMaxPulseLength)
        return false;
    const int M = 4 * N;
    const int H = M / 2;
    const int n = std::min(N, ref.size());

    // The same single-precision steps as matched_filter_core, so that the
    // power of each value is the one mf reports in dB.
    std::vector<ComplexSample> RX(static_cast<size_t>(M), ComplexSample{0, 0, 0});
    std::vector<ComplexSample> CAL(static_cast<size_t>(M), ComplexSample{0, 0, 0});
    for (int i = 0; i < N; ++i)
        RX[i].re = static_cast<float>(data[i]);
    for (int i = 0; i < n; ++i)
        CAL[i].re = static_cast<float>(ref[i]);
    if (!fft_can_transform(M))
        return false;
    A_fft(RX.data(), M, 1);
    A_fft(CAL.data(), M, 1);
    for (ComplexSample& c : CAL)
        c.im = -c.im;

    std::vector<ComplexSample> Z(static_cast<size_t>(H), ComplexSample{0, 0, 0});
    for (int k = 0; k < H; ++k) {
        const ComplexSample& a = RX[k];
        const ComplexSample& b = CAL[k];
        Z[k].re = a.re * b.re - a.im * b.im;
        Z[k].im = b.re * a.im + b.im * a.re;
    }
    // Checked only now: the forward transform may have taken the last free
    // plan slot.
    if (!fft_can_transform(H))
        return false;
    A_fft(Z.data(), H, -1);

    out->resize(N);
    for (int b = 0; b < N; ++b)
        (*out)[b] = Complex(Z[b].re, Z[b].im);
    return true;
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
