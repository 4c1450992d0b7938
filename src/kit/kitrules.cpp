/*
 * Converts a voltage to the nearest ADC code, picks the sample period from a firmware string, and
 * answers lookups on the one static sweep-type table, walking its rows in listed order so that the
 * first matching row decides.
 */
#include "kit/kitrules.h"

#include <QtGlobal>
#include <cmath>

namespace kit {

quint16 voltsToCode(double volts)
{
    // Scales the offset from the lowest voltage onto 0..adcHighestCode; std::round takes halves
    // away from zero, so 0 V gives 32767.5 and then 32768, and -3 V gives -6553.5, then -6554,
    // before clipping.
    const double code =
        std::round((volts - adcLowestVolts) / (adcHighestVolts - adcLowestVolts) * adcHighestCode);
    // Clipping happens in double before the cast, so out-of-range voltages end at 0 or 65535
    // rather than wrapping.
    return quint16(qBound(0.0, code, double(adcHighestCode)));
}

const char* const fastFirmware = "1.1.0";

double samplePeriodForFirmware(const QString& firmware)
{
    // This is a substring test, so any firmware text that contains "1.1.0" anywhere gets the fast
    // period.
    return firmware.contains(QLatin1String(fastFirmware), Qt::CaseSensitive) ? fastSamplePeriod
                                                                             : standardSamplePeriod;
}

const QVector<SweepTypeEntry>& sweepTypes()
{
    // The function-local static is built once, on the first call; C++ makes that first
    // initialisation thread-safe.
    static const QVector<SweepTypeEntry> table{
        {TwoWayContinuous, "2 way sweep Continuous", "twoWayCont_rdbtn"},
        {TwoWaySingle, "2 way sweep, Single", "twoWaySingle_rdbtn"},
        {OneWaySingle, "1 way sweep, Single", "oneWaySingle_rdbtn"},
        {ContinuousWave, "Continuous Wave", "continuousWave_rdbtn"},
    };
    return table;
}

bool isSweepType(int code)
{
    for (const SweepTypeEntry& e : sweepTypes()) {
        if (e.code == code)
            return true;
    }
    return false;
}

int sweepTypeFromButtonText(const QString& text)
{
    for (const SweepTypeEntry& e : sweepTypes()) {
        if (text.contains(QLatin1String(e.buttonText), Qt::CaseSensitive))
            return e.code;
    }
    return -1;
}

QString sweepTypeButtonName(int code)
{
    for (const SweepTypeEntry& e : sweepTypes()) {
        if (e.code == code)
            return QLatin1String(e.buttonName);
    }
    return QString();
}

} // namespace kit
