// Helpers for the simulated-kit tests: reading a frame the way a host does, and a
// direct discrete-time Fourier transform to check tones against.
#ifndef KC_KITSIMTESTUTIL_H
#define KC_KITSIMTESTUTIL_H

#include <QByteArray>
#include <QVector>

#include <cmath>
#include <complex>

namespace kitsimtest {

constexpr double Pi = 3.14159265358979323846;

inline double codeToVolts(uint code)
{
    return code / 65535.0 * 5.0 - 2.5;
}

// Four hex digits per code, line feeds removed; null when the text is not that.
inline bool hexToCodes(const QByteArray& text, QVector<uint>* codes)
{
    QByteArray t = text;
    t.replace('\n', QByteArray());
    if (t.size() % 4 != 0)
        return false;
    for (int i = 0; i < t.size(); i += 4) {
        bool ok = false;
        const uint c = t.mid(i, 4).toUInt(&ok, 16);
        if (!ok)
            return false;
        codes->append(c);
    }
    return true;
}

inline QVector<double> toVolts(const QVector<uint>& codes)
{
    QVector<double> v;
    for (uint c : codes)
        v << codeToVolts(c);
    return v;
}

inline QVector<double> withoutMean(QVector<double> x)
{
    double m = 0;
    for (double v : x)
        m += v;
    m /= x.isEmpty() ? 1 : x.size();
    for (double& v : x)
        v -= m;
    return x;
}

// X(f) = sum x[i] exp(-j 2 pi f i ts).
inline std::complex<double> dtft(const QVector<double>& x, double f, double ts)
{
    std::complex<double> s = 0;
    for (int i = 0; i < x.size(); ++i)
        s += x[i] * std::polar(1.0, -2.0 * Pi * f * i * ts);
    return s;
}

// Frequency of the largest |X(f)| on a grid from fmin to fmax.
inline double peakFrequency(const QVector<double>& x, double ts, double fmin, double fmax,
                            double step)
{
    double best = fmin, bestMag = -1;
    for (double f = fmin; f <= fmax; f += step) {
        const double m = std::abs(dtft(x, f, ts));
        if (m > bestMag) {
            bestMag = m;
            best = f;
        }
    }
    return best;
}

// Amplitude of a real tone at f seen in x (for a tone that fits many cycles).
inline double toneAmplitude(const QVector<double>& x, double f, double ts)
{
    return 2.0 * std::abs(dtft(x, f, ts)) / x.size();
}

} // namespace kitsimtest

#endif
