#include "beatspectrum.h"

#include "adcdataprocessing.h"
#include "fftengine.h"
#include "vectorpool.h"

#include <algorithm>
#include <cmath>

namespace {

BeatSpectrum failed(const QString& why)
{
    BeatSpectrum s;
    s.error = why;
    return s;
}

} // namespace

BeatSpectrum beatSpectrum(ADCdataProcessing& processor, const QVector<double>& samples,
                          double sampleRate)
{
    const int n = samples.size();
    if (n == 0)
        return failed(QStringLiteral("No samples to transform"));
    if (!(sampleRate > 0) || !std::isfinite(sampleRate))
        return failed(QStringLiteral("Sample rate %1 Hz is not usable").arg(sampleRate));

    const qint64 length = qint64(kBeatPadding) * n;
    if (length > kFftMaxSize) {
        return failed(QStringLiteral("%1 samples are too many for the spectrum (at most %2)")
                          .arg(n)
                          .arg(kFftMaxSize / kBeatPadding));
    }
    const int L = int(length);
    // The engine would hand back the samples untransformed; better no curve
    // than a wrong one.
    if (!fft_can_transform(L)) {
        return failed(QStringLiteral("No transform plan left for %1 samples (size %2)")
                          .arg(n)
                          .arg(L));
    }

    const double* w = samples.constData();
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += w[i];
    if (!std::isfinite(sum))
        return failed(QStringLiteral("The samples hold values that are not finite numbers"));
    const double mean = sum / n;

    // Working vectors come from the pool the spectrum operations use, so that
    // capture after capture of one length reuses the same storage.
    QVector<double> padded = vectorpool::take(L);
    double* t = padded.data();
    for (int i = 0; i < n; ++i)
        t[i] = w[i] - mean;
    std::fill(t + n, t + L, 0.0);

    const QVector<double> p = processor.dB(processor.complex_mag(processor.FFT_data(padded)));
    vectorpool::keep(padded);

    BeatSpectrum s;
    s.ok = true;
    s.transformLength = L;
    s.sampleRate = sampleRate;
    s.frequencyStep = sampleRate / L;
    const int h = L / 2;
    s.levels = vectorpool::take(h);
    std::copy(p.constBegin() + h, p.constBegin() + 2 * h, s.levels.begin());
    vectorpool::keep(s.levels);
    return s;
}

QVector<double> displayedPower(const BeatSpectrum& spectrum)
{
    QVector<double> y = spectrum.levels;
    for (double& v : y)
        v += 3.0;
    if (y.size() > 1)
        y[0] = y[1];
    return y;
}

QVector<double> frequencyAxis(const BeatSpectrum& spectrum)
{
    const int h = spectrum.levels.size();
    QVector<double> x(h);
    for (int k = 0; k < h; ++k)
        x[k] = k * spectrum.sampleRate / spectrum.transformLength;
    return x;
}

double rangeSlope(double startGHz, double stopGHz, double rampMs)
{
    const double f0 = startGHz * 1e9;
    const double f1 = stopGHz * 1e9;
    const double T = rampMs / 1000.0;
    const double K = std::fabs((f1 - f0) / T * 2.0);
    if (!(rampMs > 0) || !std::isfinite(K) || K == 0.0)
        return 0.0;
    return K;
}

QVector<double> rangeAxis(const BeatSpectrum& spectrum, double startGHz, double stopGHz,
                          double rampMs, QString* error)
{
    const double K = rangeSlope(startGHz, stopGHz, rampMs);
    if (K == 0.0) {
        if (error) {
            *error = QStringLiteral("Range needs different start and stop frequencies "
                                    "and a ramp time above zero");
        }
        return {};
    }
    QVector<double> x = frequencyAxis(spectrum);
    for (double& v : x)
        v = v * kSpeedOfLight / K;
    return x;
}

QVector<double> velocityAxis(const BeatSpectrum& spectrum, double startGHz, QString* error)
{
    const double f0 = startGHz * 1e9;
    if (!(f0 > 0) || !std::isfinite(f0)) {
        if (error)
            *error = QStringLiteral("Velocity needs a start frequency above zero");
        return {};
    }
    // The echo travels the path twice: a mover at radial speed v shifts it by
    // 2 v f0 / c.
    QVector<double> x = frequencyAxis(spectrum);
    for (double& v : x)
        v = v * kSpeedOfLight / (2 * f0);
    return x;
}
