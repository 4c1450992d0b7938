#include "dsp/adcdataprocessing.h"

#include "dsp/fftengine.h"
#include "dsp/rangedoppler.h"
#include "dsp/spectrumkernels.h"
#include "dsp/vectorpool.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMetaType>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

ADCdataProcessing::ADCdataProcessing(QObject* parent) : QObject(parent)
{
    registerMetaTypes();
}

void ADCdataProcessing::registerMetaTypes()
{
    static const bool registered = [] {
        qRegisterMetaType<QVector<double>>("QVector<double>");
        qRegisterMetaType<QList<QVector<double>>>("QList<QVector<double> >");
        qRegisterMetaType<QPair<QVector<double>, QVector<double>>>(
            "QPair<QVector<double>,QVector<double> >");
        return true;
    }();
    Q_UNUSED(registered)
}

// The vectors handed out go through the pool, so that the next call of the
// same length reuses their storage once the caller has let go of them.

// NOLINTNEXTLINE(performance-unnecessary-value-param): a fixed signature
QPair<QVector<double>, QVector<double>> ADCdataProcessing::FFT_data(QVector<double> samples)
{
    const int n = samples.size();
    QVector<double> re = vectorpool::take(n);
    QVector<double> im = vectorpool::take(n);
    fft_forward_centred(samples.constData(), n, re.data(), im.data());
    vectorpool::keep(re);
    vectorpool::keep(im);
    return qMakePair(re, im);
}

QVector<double> ADCdataProcessing::complex_mag(QPair<QVector<double>, QVector<double>> data)
{
    if (data.first.size() != data.second.size())
        return QVector<double>{-1.0};

    // Written over the real parts: when the caller hands its spectrum over
    // (as the plotting chain does) this needs no new vector.
    QVector<double> mag = std::move(data.first);
    vectorpool::release(mag);
    double* m = mag.data();
    kernels::magnitudes(m, data.second.constData(), m, mag.size());
    vectorpool::keep(mag);
    return mag;
}

QVector<double> ADCdataProcessing::dB(QVector<double> data)
{
    // In place, for the same reason as complex_mag.
    vectorpool::release(data);
    double* x = data.data();
    kernels::decibels(x, x, data.size());
    vectorpool::keep(data);
    return data;
}

// ---------------------------------------------------------------------------
// Offline range-Doppler processing

namespace {

QVector<double> failed()
{
    return QVector<double>{-1.0};
}

constexpr qint64 kMaxRecordingBytes = 2 * rangedoppler::kMaxRecordingSamples;

// Matched filter as mf computes it; false when the engine could not run a
// transform the pulse needs (the result is then meaningless). With
// `correlation` it also hands back the complex value behind each of the N
// dB figures (the last one included, which mf reports as 0): their phase
// carries the Doppler.
bool matchedFilter(const QVector<double>& data, const QVector<double>& ref, QVector<double>* result,
                   QVector<rangedoppler::Complex>* correlation = nullptr)
{
    const int N = data.size();
    const int n = std::min(N, ref.size());
    qDebug().nospace() << "numSamples: " << n;
    if (N > rangedoppler::kMaxPulseLength) {
        qDebug().noquote() << QStringLiteral(
                                  "mf: a pulse of %1 samples is longer than the matched filter "
                                  "can transform (at most %2)")
                                  .arg(N)
                                  .arg(rangedoppler::kMaxPulseLength);
        return false;
    }

    // The whole pulse takes part: a reference shorter than the pulse is
    // padded, it does not cut off the later echoes.
    std::vector<float> rx(static_cast<size_t>(N), 0.0f);
    std::vector<float> cal(static_cast<size_t>(N), 0.0f);
    for (int i = 0; i < N; ++i)
        rx[i] = static_cast<float>(data[i]);
    for (int i = 0; i < n; ++i)
        cal[i] = static_cast<float>(ref[i]);
    std::vector<ComplexSample> out(static_cast<size_t>(N), ComplexSample{0, 0, 0});
    std::vector<ComplexSample> z;
    matched_filter_core(rx.data(), cal.data(), N, 4 * N, out.data(), correlation ? &z : nullptr);

    // Plan slots are never freed: if both sizes can be transformed now, the
    // run above had their plans.
    if (N > 0 && !(fft_can_transform(4 * N) && fft_can_transform(2 * N))) {
        qDebug().noquote() << QStringLiteral(
                                  "mf: the FFT engine has no plan left for size %1 or %2; "
                                  "no correlation for this pulse")
                                  .arg(4 * N)
                                  .arg(2 * N);
        return false;
    }
    result->resize(N);
    for (int i = 0; i < N; ++i)
        (*result)[i] = out[i].re;
    if (correlation) {
        correlation->resize(N);
        for (int b = 0; b < N; ++b)
            (*correlation)[b] = rangedoppler::Complex(z[b].re, z[b].im);
    }
    return true;
}

} // namespace

void ADCdataProcessing::setReferencePulse(QVector<double> ref)
{
    referencePulse = std::move(ref);
}

QVector<double> ADCdataProcessing::refuseLoad(const QString& filename, const QString& why,
                                              const QString& logLine)
{
    loadError = filename + QStringLiteral(": ") + why;
    qDebug().noquote() << (logLine.isEmpty() ? QStringLiteral("load_dat_file: ") + loadError
                                             : logLine);
    return failed();
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): a fixed signature
QVector<double> ADCdataProcessing::load_dat_file(QString filename)
{
    emit status(QStringLiteral("Loading Data..."));
    if (QFileInfo(filename).isDir())
        return refuseLoad(filename, QStringLiteral("is a folder, not a recording"));
    QFile file(filename);
    if (!file.open(QIODevice::ReadOnly))
        return refuseLoad(filename, QStringLiteral("cannot open: ") + file.errorString());

    // Read in chunks so that a pipe or a file still growing is taken as it
    // is. Reading stops one byte past the largest recording: load_dat_bytes
    // refuses that, and a huge file is never all in memory.
    const qint64 enough = kMaxRecordingBytes + 1;
    QByteArray bytes;
    bytes.reserve(static_cast<int>(std::min(file.size(), enough)));
    while (bytes.size() < enough) {
        const QByteArray chunk = file.read(std::min<qint64>(1 << 20, enough - bytes.size()));
        if (chunk.isEmpty())
            break;
        bytes.append(chunk);
    }
    if (file.error() != QFileDevice::NoError)
        return refuseLoad(filename, QStringLiteral("read error: ") + file.errorString());
    file.close();
    return load_dat_bytes(bytes, filename);
}

QVector<double> ADCdataProcessing::load_dat_bytes(const QByteArray& bytes, const QString& filename)
{
    loadError.clear();
    const qint64 size = bytes.size();
    if (size > kMaxRecordingBytes)
        return refuseLoad(filename,
                          QStringLiteral("too large (more than %1 bytes)").arg(kMaxRecordingBytes));
    // A half sample at the end would otherwise read as a made-up 0.
    if (size % 2 != 0)
        return refuseLoad(
            filename, QStringLiteral("%1 bytes, not a whole number of 16-bit samples").arg(size));

    const quint32 S = static_cast<quint32>(size);
    if (S > largestFileSize)
        largestFileSize = S;
    if (S < rangedoppler::smallestAcceptedSize(largestFileSize))
        return refuseLoad(
            filename,
            QStringLiteral("bad file size: %1 bytes, more than 50 bytes shorter than the "
                           "largest file loaded before (%2 bytes)")
                .arg(S)
                .arg(largestFileSize),
            QStringLiteral("bad file size"));
    return rangedoppler::decodeLittleEndian16(bytes);
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): a fixed signature
QVector<double> ADCdataProcessing::mf(QVector<double> data, QVector<double> ref)
{
    QVector<double> result;
    if (!matchedFilter(data, ref, &result))
        return failed();
    return result;
}

QList<QVector<double>> ADCdataProcessing::range_doppler(QList<QVector<double>> data)
{
    auto abandon = [this](const QString& why) {
        qDebug().noquote() << QStringLiteral("range_doppler: ") + why;
        emit status(QStringLiteral("Range Doppler Processing Failed: ") + why);
        return QList<QVector<double>>();
    };

    const int P = data.size();
    // The transform across pulses comes last: a pulse count it cannot take
    // is refused before P matched filters and their dump files are spent.
    if (P > rangedoppler::kMaxPulses)
        return abandon(
            QStringLiteral("%1 pulses, more than the %2 the transform across pulses can take")
                .arg(P)
                .arg(rangedoppler::kMaxPulses));

    emit status(QStringLiteral("Computing Matched Filter..."));
    int L = P > 0 ? data.first().size() : 0;
    QList<QVector<double>> profiles;
    // The profiles carry power only; the transform across pulses needs the
    // phase of each range bin, which carries the Doppler.
    QVector<QVector<rangedoppler::Complex>> correlations;
    profiles.reserve(P);
    correlations.reserve(P);
    for (int i = 0; i < P; ++i) {
        L = std::min(L, data[i].size());
        QVector<double> profile;
        QVector<rangedoppler::Complex> correlation;
        if (!matchedFilter(data[i], referencePulse, &profile, &correlation))
            return abandon(QStringLiteral("pulse %1 of %2 (%3 samples) cannot be filtered")
                               .arg(i + 1)
                               .arg(P)
                               .arg(data[i].size()));
        profiles.append(profile);
        correlations.append(correlation);
        emit progress(rangedoppler::percent(i, P));
    }

    emit status(QStringLiteral("Performing FFT Across Range Bins..."));
    QList<QVector<double>> doppler;
    doppler.reserve(L);
    QVector<rangedoppler::Complex> column(P);
    for (int b = 0; b < L; ++b) {
        for (int j = 0; j < P; ++j)
            column[j] = correlations[j][b];
        QVector<double> magnitudes;
        if (!rangedoppler::dopplerMagnitudes(column, &magnitudes))
            return abandon(QStringLiteral("the FFT engine has no plan left for %1 pulses").arg(P));
        doppler.append(magnitudes);
        emit progress(rangedoppler::percent(b, 2 * qint64(L)));
    }

    emit status(QStringLiteral("Range Doppler Processing Complete..."));
    emit progress(100);
    emit RD_data(profiles);
    emit RD_doppler(doppler);
    return profiles;
}

namespace {

// The largest element, starting from 0 as the scale of normalize.
double peakOf(const QVector<double>& data, double from = 0)
{
    for (double x : data)
        if (x > from)
            from = x;
    return from;
}

// Dividing by m only makes sense for a finite positive m.
bool usableScale(double m)
{
    if (m > 0 && std::isfinite(m))
        return true;
    qDebug().noquote() << (m > 0 ? QStringLiteral(
                               "normalize: the largest element is infinite; no scale")
                                 : QStringLiteral("normalize: no element is positive; no scale"));
    return false;
}

} // namespace

QVector<double> ADCdataProcessing::normalize(QVector<double> data)
{
    if (data.isEmpty())
        return data;
    const double m = peakOf(data);
    if (!usableScale(m))
        return failed();
    for (double& x : data)
        x /= m;
    return data;
}

QList<QVector<double>> ADCdataProcessing::normalize(QList<QVector<double>> data)
{
    double m = 0;
    bool any = false;
    for (const QVector<double>& v : qAsConst(data)) {
        m = peakOf(v, m);
        any = any || !v.isEmpty();
    }
    if (!any)
        return data;
    if (!usableScale(m))
        return {failed()};
    for (QVector<double>& v : data)
        for (double& x : v)
            x /= m;
    return data;
}
