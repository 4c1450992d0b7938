// What happens to a USB kit frame between the wire and the plots, as pure
// functions: decoding the sample text, the ten-capture history and its
// averaging, two-pulse clutter cancellation, and the names and timing of
// the timed capture series.
#ifndef KC_USBKIT_CAPTUREDECODE_H
#define KC_USBKIT_CAPTUREDECODE_H

#include "kit/kitrules.h"

#include <QList>
#include <QString>
#include <QVector>

namespace capture {

// Captures kept for the average.
constexpr int historyLength = 10;

// Volts of a 16-bit ADC code: the kits' common scale.
using kit::codeToVolts;

// The frame text (line feeds already removed) as volts: one sample per four
// hexadecimal digits, most significant digit first; a last, shorter group
// is read with the digits it has. A group that is not hexadecimal reads as
// code 0 (-2.5 V); *unreadable (when given) counts such groups.
QVector<double> decodeSamples(const QString& frame, int* unreadable = nullptr);

// The history of Collect frames, newest first, and what the page shows of
// the newest one. Restarts the history with ten zero frames when the frame
// length changes, drops the oldest, keeps the raw frame at the front, and
// when averaging replaces *samples by the mean of the ten frames (the
// current one included), or by itself minus that mean when subtracting.
// Writes the history size before and after the trim to the debug output
// ("Cap History Size: 10").
void updateCaptureHistory(QList<QVector<double>>* history, QVector<double>* samples, bool average,
                          bool subtract);

// The vector the plots process: samples minus previous when cancellation is
// on and both have the same length (static echoes cancel), else samples.
QVector<double> cancelClutter(const QVector<double>& samples, const QVector<double>& previous,
                              bool cancellation);

} // namespace capture

#endif
