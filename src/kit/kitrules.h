// What every QVK kit has in common, whichever way it is reached: the ADC's
// code-to-volts scale, the sample period its firmware implies, and the sweep
// types with the radio buttons that stand for them. Both kit pages and the
// simulated kit use these definitions and no others.
#ifndef KC_KIT_KITRULES_H
#define KC_KIT_KITRULES_H

#include <QString>
#include <QVector>

namespace kit {

// ---- ADC: 16-bit unsigned codes over -2.5 .. +2.5 V.

constexpr double adcLowestVolts = -2.5;
constexpr double adcHighestVolts = 2.5;
constexpr unsigned adcHighestCode = 65535;

inline double codeToVolts(unsigned code)
{
    return code / double(adcHighestCode) * (adcHighestVolts - adcLowestVolts) + adcLowestVolts;
}

// The nearest code of a voltage, clipped to the ADC's range.
quint16 voltsToCode(double volts);

// ---- Time base.

// Firmware whose field contains this text (case-sensitive) samples faster.
extern const char* const fastFirmware;        // "1.1.0"
constexpr double fastSamplePeriod = 4.505e-5; // s, about 22197.56 Hz
constexpr double standardSamplePeriod = 5e-5; // s, 20000 Hz
double samplePeriodForFirmware(const QString& firmware);

// ---- Sweep types.

enum SweepType { OneWaySingle = 0, TwoWaySingle = 1, TwoWayContinuous = 2, ContinuousWave = 3 };

struct SweepTypeEntry {
    int code;
    const char* buttonText; // what a radio button's text contains
    const char* buttonName; // the radio button's object name on both forms
};

// The sweep types in the order a button text is matched against them (for a
// text holding more than one, the first listed decides); the pages group
// their radio buttons in the same order. A new sweep type is one more row
// here and one more radio button on each form.
const QVector<SweepTypeEntry>& sweepTypes();

bool isSweepType(int code);
// Code of a radio button from its text; -1 when no entry matches.
int sweepTypeFromButtonText(const QString& text);
// Object name of the radio button that stands for a code ("" if none).
QString sweepTypeButtonName(int code);

} // namespace kit

#endif
