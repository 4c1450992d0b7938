// What each line plot page of a kit page shows for a frame, computed without
// any widget: the raw trace, the beat spectrum, the range profile and the
// Doppler spectrum, with their axis labels. Both kit pages draw from it; what
// differs between the kits comes in as a parameter.
#ifndef KC_DSP_PAGESERIES_H
#define KC_DSP_PAGESERIES_H

#include <QString>
#include <QVector>

class ADCdataProcessing;

namespace plotpage {

// The line plot pages, in the order of both pages' plot tabs.
enum Page { RawPage = 0, SpectrumPage = 1, RangePage = 2, DopplerPage = 3 };

// What one plot page shows for a frame.
struct Series {
    QVector<double> x;
    QVector<double> y;
    QString xLabel;
    QString yLabel;
    QString error; // why nothing can be shown (x and y then empty)
};

// The sweep settings as a page's fields hold them (GHz, GHz, ms), read at
// the time of plotting. A field that does not read as a number reads as 0.
struct Sweep {
    QString startGHz;
    QString stopGHz;
    QString rampMs;
};

// The Doppler page's abscissa: the beat frequency itself, or the radial
// velocity of a mover at the start frequency (CW operation).
enum class DopplerAxis { Frequency, Velocity };

// What a kit's page brings: its time base and its Doppler abscissa.
struct Kit {
    double samplePeriod = 5e-5;                              // s between samples
    double sampleRate() const { return 1.0 / samplePeriod; } // Hz
    DopplerAxis doppler = DopplerAxis::Velocity;
};

// Raw: samples over time. Spectrum: the beat spectrum (displayedPower) over
// frequency. Range: the same levels over range for the sweep. Doppler: the
// same levels over the kit's Doppler abscissa. An empty frame gives the
// labels alone, without error; a frame without a spectrum, or settings that
// give no usable abscissa, give an error. Other pages give an empty series.
Series pageSeries(ADCdataProcessing& processor, int page, const QVector<double>& samples,
                  const Sweep& sweep, const Kit& kit);

} // namespace plotpage

#endif
