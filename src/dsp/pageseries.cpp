/*
 * Builds the series for one plot page of a frame. The raw page is the samples against time. The
 * other three pages share one beat spectrum from beatSpectrum, whose displayedPower levels are
 * paired with the abscissa that the page asks for. Labels are set before anything is computed, so
 * an empty frame or a failed spectrum still returns them.
 */
#include "dsp/pageseries.h"

#include "dsp/beatspectrum.h"

namespace plotpage {

Series pageSeries(ADCdataProcessing& processor, int page, const QVector<double>& samples,
                  const Sweep& sweep, const Kit& kit)
{
    Series s;
    s.yLabel = QStringLiteral("Power (dBm)");
    switch (page) {
    case RawPage:
        s.xLabel = QStringLiteral("Time (s)");
        s.yLabel = QStringLiteral("Amplitude (V)");
        s.x.resize(samples.size());
        for (int i = 0; i < samples.size(); ++i)
            s.x[i] = i * kit.samplePeriod;
        s.y = samples;
        return s;
    case SpectrumPage:
        s.xLabel = QStringLiteral("Frequency (Hz)");
        break;
    case RangePage:
        s.xLabel = QStringLiteral("Range (m)");
        break;
    case DopplerPage:
        s.xLabel = kit.doppler == DopplerAxis::Velocity ? QStringLiteral("Velocity (m/s)")
                                                        : QStringLiteral("Doppler Shift (Hz)");
        break;
    default:
        return s;
    }
    if (samples.isEmpty())
        return s;

    const BeatSpectrum spectrum = beatSpectrum(processor, samples, kit.sampleRate());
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
        x = rangeAxis(spectrum, sweep.startGHz.toDouble(), sweep.stopGHz.toDouble(),
                      sweep.rampMs.toDouble(), &s.error);
        break;
    case DopplerPage:
        if (kit.doppler == DopplerAxis::Velocity)
            x = velocityAxis(spectrum, sweep.startGHz.toDouble(), &s.error);
        else
            x = frequencyAxis(spectrum);
        break;
    }
    // An axis function that cannot give an abscissa returns it empty and may have set s.error
    // through the pointer. x and y then stay empty together.
    if (x.isEmpty())
        return s;
    s.x = x;
    s.y = displayedPower(spectrum);
    return s;
}

} // namespace plotpage
