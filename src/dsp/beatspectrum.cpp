#include "dsp/beatspectrum.h"

#include "dsp/adcdataprocessing.h"
#include "dsp/fftengine.h"
#include "dsp/spectrumkernels.h"
#include "dsp/vectorpool.h"

#include <QMutex>
#include <QMutexLocker>
#include <QPair>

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
    // The spectrum operations keep no state in the object; the real-input
    // transform lives in the engine itself.
    Q_UNUSED(processor)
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
        return failed(
            QStringLiteral("No transform plan left for %1 samples (size %2)").arg(n).arg(L));
    }

    const double* w = samples.constData();
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += w[i];
    if (!std::isfinite(sum))
        return failed(QStringLiteral("The samples hold values that are not finite numbers"));
    const double mean = sum / n;

    // The levels and the shown levels come from the pool the spectrum
    // operations use, so that capture after capture of one length reuses
    // the same storage. Only the h bins shown are narrowed and logged.
    const int h = L / 2;
    QVector<double> levels = vectorpool::take(h);
    QVector<double> shown = vectorpool::take(h);
    if (!fft_padded_real_magnitudes(w, n, mean, L, levels.data(), h)) {
        vectorpool::keep(levels);
        vectorpool::keep(shown);
        return failed(QStringLiteral("No memory for the transform of %1 samples").arg(n));
    }
    kernels::decibelsShifted(levels.data(), levels.data(), 3.0, shown.data(), h);
    if (h > 1)
        shown[0] = shown[1];
    vectorpool::keep(levels);
    vectorpool::keep(shown);

    BeatSpectrum s;
    s.ok = true;
    s.transformLength = L;
    s.sampleRate = sampleRate;
    s.frequencyStep = sampleRate / L;
    s.levels = std::move(levels);
    s.shown = std::move(shown);
    return s;
}

QVector<double> displayedPower(const BeatSpectrum& spectrum)
{
    if (spectrum.shown.size() == spectrum.levels.size())
        return spectrum.shown;
    QVector<double> y = spectrum.levels;
    for (double& v : y)
        v += 3.0;
    if (y.size() > 1)
        y[0] = y[1];
    return y;
}

namespace {

// The last few axes made, each with what it was made from. A page shows
// one setting frame after frame; a handful covers both pages of a kit and
// a second kit besides.
struct AxisKey {
    int bins;
    int length;
    double sampleRate;
    double slope; // 0 for the frequency axis
    bool operator==(const AxisKey& o) const
    {
        return bins == o.bins && length == o.length && sampleRate == o.sampleRate
            && slope == o.slope;
    }
};

class AxisCache {
public:
    template <typename Make> QVector<double> get(const AxisKey& key, Make make)
    {
        QMutexLocker lock(&mutex);
        for (const auto& entry : qAsConst(entries)) {
            if (entry.first == key)
                return entry.second;
        }
        const QVector<double> axis = make();
        if (entries.size() == kEntries)
            entries.removeFirst(); // the oldest
        entries.append(qMakePair(key, axis));
        return axis;
    }

private:
    static constexpr int kEntries = 4;
    QMutex mutex;
    QVector<QPair<AxisKey, QVector<double>>> entries;
};

AxisCache& axisCache()
{
    static AxisCache cache;
    return cache;
}

QVector<double> makeFrequencyAxis(int h, double sampleRate, int L)
{
    QVector<double> x(h);
    for (int k = 0; k < h; ++k)
        x[k] = k * sampleRate / L;
    return x;
}

} // namespace

QVector<double> frequencyAxis(const BeatSpectrum& spectrum)
{
    const int h = spectrum.levels.size();
    if (h == 0)
        return {};
    const double rate = spectrum.sampleRate;
    const int L = spectrum.transformLength;
    return axisCache().get({h, L, rate, 0.0}, [&] { return makeFrequencyAxis(h, rate, L); });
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
    const int h = spectrum.levels.size();
    if (h == 0)
        return {};
    const double rate = spectrum.sampleRate;
    const int L = spectrum.transformLength;
    return axisCache().get({h, L, rate, K}, [&] {
        QVector<double> x = makeFrequencyAxis(h, rate, L);
        for (double& v : x)
            v = v * kSpeedOfLight / K;
        return x;
    });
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
