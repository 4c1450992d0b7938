// The Bluetooth kit page's logic that needs no widget: what its plot pages
// need of the kit, the reply deadline of a capture, and the reading of the
// collection fields. The page and the tests call these directly.
#ifndef KC_BTKIT_BTPAGE_H
#define KC_BTKIT_BTPAGE_H

#include "dsp/beatspectrum.h"
#include "dsp/fftengine.h"
#include "dsp/pageseries.h"
#include "kit/kitrules.h"

#include <QString>
#include <QVector>

namespace btpage {

// Fixed time base of the Bluetooth kit: the kits' standard one.
constexpr double samplePeriod = kit::standardSamplePeriod;
constexpr double sampleRate = 1.0 / samplePeriod;

// Pages of plot_tab: the line plot pages both kits show.
using plotpage::DopplerPage;
using plotpage::Page;
using plotpage::RangePage;
using plotpage::RawPage;
using plotpage::SpectrumPage;

// What the plot pages need of this kit: its fixed time base, and the Doppler
// page over radial velocity at the start frequency (CW operation).
inline plotpage::Kit seriesKit()
{
    plotpage::Kit kit;
    kit.samplePeriod = samplePeriod;
    kit.doppler = plotpage::DopplerAxis::Velocity;
    return kit;
}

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
