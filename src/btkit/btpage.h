// The Bluetooth kit page's logic that needs no widget: the series each plot
// page shows, the numbered file names of a timed collection, and the reading
// of the collection fields. The page and the tests call these directly.
#ifndef KC_BTPAGE_H
#define KC_BTPAGE_H

#include "beatspectrum.h"
#include "fftengine.h"

#include <QString>
#include <QVector>

class ADCdataProcessing;

namespace btpage {

// Fixed time base of the Bluetooth kit.
constexpr double samplePeriod = 5e-5;
constexpr double sampleRate = 20000.0;

// Pages of plot_tab.
enum Page { RawPage = 0, SpectrumPage = 1, RangePage = 2, DopplerPage = 3 };

// What one plot page shows for a capture.
struct Series {
    QVector<double> x;
    QVector<double> y;
    QString xLabel;
    QString yLabel;
    QString error;  // why nothing can be shown (x and y then empty)
};

// The sweep settings as the page's fields hold them (GHz, GHz, ms), read at
// the time of plotting.
struct Sweep {
    QString startGHz;
    QString stopGHz;
    QString rampMs;
};

// Raw trace: samples over time. Spectrum: the beat spectrum over frequency.
// Range: the same levels over range for the sweep. Doppler: the same levels
// over radial velocity at the start frequency (CW operation). An empty
// capture gives an empty series without error; settings that give no usable
// abscissa give an error.
Series pageSeries(ADCdataProcessing& processor, int page, const QVector<double>& samples,
                  const Sweep& sweep);

// x rounded to the nearest integer, halves upward (2.5 gives 3, -2.5 gives -2).
double roundHalfUp(double x);

// How long a capture request of `samples` may go unanswered before it is given
// up, counted from the request itself (one request is in flight at a time):
// twice the reply frame's time on the link (9600 baud 8N1), plus two seconds
// for the kit's capture and the radio link's own delays. A reply that is
// merely slow must not be taken for lost: it would then be taken for the
// answer to the next request.
qint64 replyTimeoutMs(int samples);

// The most samples one capture may ask for: the spectrum pages transform 7N
// points, and the transform takes at most 524288. Larger counts are refused
// before anything is sent.
constexpr int maxCaptureSamples = kFftMaxSize / kBeatPadding;
static_assert(maxCaptureSamples == 74898, "7 * 74898 <= 524288 < 7 * 74899");
// Message for a count above that.
QString tooManySamplesMessage();

// Joins a folder and a file name with "/"; an empty folder means the
// working directory rather than the file system root.
QString joinPath(const QString& folder, const QString& name);

} // namespace btpage

#endif
