#include "btpage.h"

#include "beatspectrum.h"
#include "btprotocol.h"

#include <QtGlobal>

#include <cmath>

namespace btpage {

namespace {

// A field that does not read as a number reads as 0, like any typed number.
double fieldValue(const QString& text)
{
    return text.toDouble();
}

} // namespace

Series pageSeries(ADCdataProcessing& processor, int page, const QVector<double>& samples,
                  const Sweep& sweep)
{
    Series s;
    s.yLabel = QStringLiteral("Power (dBm)");
    switch (page) {
    case RawPage:
        s.xLabel = QStringLiteral("Time (s)");
        s.yLabel = QStringLiteral("Amplitude (V)");
        s.x.resize(samples.size());
        for (int i = 0; i < samples.size(); ++i)
            s.x[i] = i * samplePeriod;
        s.y = samples;
        return s;
    case SpectrumPage:
        s.xLabel = QStringLiteral("Frequency (Hz)");
        break;
    case RangePage:
        s.xLabel = QStringLiteral("Range (m)");
        break;
    case DopplerPage:
        s.xLabel = QStringLiteral("Velocity (m/s)");
        break;
    default:
        return s;
    }
    if (samples.isEmpty())
        return s;

    const BeatSpectrum spectrum = beatSpectrum(processor, samples, sampleRate);
    if (!spectrum.ok) {
        s.error = spectrum.error;
        return s;
    }
    QVector<double> x;
    switch (page) {
    case SpectrumPage:
        x = frequencyAxis(spectrum);
        break;
    case RangePage:
        x = rangeAxis(spectrum, fieldValue(sweep.startGHz), fieldValue(sweep.stopGHz),
                      fieldValue(sweep.rampMs), &s.error);
        break;
    case DopplerPage:
        x = velocityAxis(spectrum, fieldValue(sweep.startGHz), &s.error);
        break;
    }
    if (x.isEmpty())
        return s;
    s.x = x;
    s.y = displayedPower(spectrum);
    return s;
}

double roundHalfUp(double x)
{
    return std::floor(x + 0.5);
}

qint64 replyTimeoutMs(int samples)
{
    return 2 * btproto::transferMs(btproto::dataFrameBytes(samples)) + 2000;
}

QString tooManySamplesMessage()
{
    return QStringLiteral("Number of samples must be at most ") + QString::number(maxCaptureSamples);
}

QString joinPath(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return name;
    return folder + QLatin1Char('/') + name;
}

} // namespace btpage
