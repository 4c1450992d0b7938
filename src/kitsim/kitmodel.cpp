/*
 * Computes what the simulated kit's ADC would deliver. The setters range-check the settings, and
 * slope and beatFrequency are derived from them. captureFrame sums one cosine per target, adds
 * seeded Gaussian noise and turns each sample into a 16-bit code. Each target gives its range at
 * any scene time through rangeAt, which folds a mover's path between its limits. Each captureFrame
 * reads the scene time and then moves it on by the frame's length plus FrameGap, so the next frame
 * sees the targets at later ranges and continues the same noise sequence.
 */
#include "kitsim/kitmodel.h"

#include <cmath>

namespace kitsim {

namespace {
constexpr double Pi = 3.14159265358979323846;

// Magnitude of the IF anti-alias filter at frequency f for sample rate fs.
double antiAliasGain(double f, double fs)
{
    // The magnitude is 1/sqrt(2) at the corner, where x is 1. At twice the corner x^16 is 65536,
    // so the gain drops to about 0.0039.
    const double corner = 0.45 * fs;
    const double x = std::fabs(f) / corner;
    return 1.0 / std::sqrt(1.0 + std::pow(x, 16));
}
} // namespace

Target Target::fixed(double range, double strength)
{
    Target t;
    t.range = range;
    t.strength = strength;
    return t;
}

Target Target::mover(double range, double strength, double speed, double minRange, double maxRange)
{
    Target t;
    t.range = range;
    t.strength = strength;
    t.speed = speed;
    t.minRange = minRange;
    t.maxRange = maxRange;
    return t;
}

double Target::rangeAt(double t) const
{
    const double span = maxRange - minRange;
    // Static targets, and movers whose limits give no positive span (a NaN span included), stay at
    // their starting range.
    if (speed == 0.0 || !(span > 0.0))
        return range;
    // Unfold the bouncing path onto a line of period 2*span, then fold it back.
    const double x0 = qBound(0.0, range - minRange, span);
    double s = std::fmod(x0 + speed * t, 2.0 * span);
    // fmod keeps the sign of its first operand, so a negative speed or time gives a negative s,
    // shifted here into 0..2*span.
    if (s < 0)
        s += 2.0 * span;
    if (s > span)
        s = 2.0 * span - s;
    return minRange + s;
}

KitModel::KitModel(const QString& serial, const QString& firmware, quint32 seed)
    : m_serial(serial), m_firmware(firmware)
{
    setSeed(seed);
    setDefaultScene();
}

double KitModel::samplePeriod() const
{
    return kit::samplePeriodForFirmware(m_firmware);
}

bool KitModel::setStartFrequency(float ghz)
{
    // Written as a negated range test so that NaN, for which every comparison is false, is refused
    // as well.
    if (!(ghz >= 1.0f && ghz <= 100.0f))
        return false;
    m_start = ghz;
    return true;
}

bool KitModel::setStopFrequency(float ghz)
{
    if (!(ghz >= 1.0f && ghz <= 100.0f))
        return false;
    m_stop = ghz;
    return true;
}

bool KitModel::setRampTime(float ms)
{
    if (!(ms >= 0.01f && ms <= 10000.0f))
        return false;
    m_ramp = ms;
    return true;
}

bool KitModel::setSweepType(int type)
{
    if (!kit::isSweepType(type))
        return false;
    m_type = type;
    return true;
}

double KitModel::slope() const
{
    // With the power-up settings, (24.2 - 24.0) * 1e9 / 0.001 gives about 2e11 Hz/s. The ramp
    // can't be zero because setRampTime refuses values below 0.01 ms.
    return (double(m_stop) - double(m_start)) * 1e9 / (double(m_ramp) / 1000.0);
}

double KitModel::beatFrequency(double range) const
{
    if (m_type == ContinuousWave)
        return 0.0;
    // Example at the power-up slope: a target at 3 m beats at 2 * 3 * 2e11 / 3e8 = 4000 Hz.
    return 2.0 * range * std::fabs(slope()) / SpeedOfLight;
}

void KitModel::setDefaultScene()
{
    m_targets.clear();
    m_targets.append(Target::fixed(1.5, 0.5));
    m_targets.append(Target::fixed(3.0, 1.0));
    m_targets.append(Target::fixed(4.5, 1.5));
    m_targets.append(Target::mover(2.0, 0.5, 0.4, 1.0, 5.5));
}

void KitModel::setSeed(quint32 seed)
{
    m_seed = seed;
    m_rng.seed(seed);
}

quint16 KitModel::voltsToCode(double volts)
{
    // A NaN sample is given the fixed code 32768 here and is not passed on to kit::voltsToCode.
    if (std::isnan(volts))
        return 32768;
    return kit::voltsToCode(volts);
}

QVector<quint16> KitModel::captureFrame(int n)
{
    // Negative requests give an empty frame, but time still advances by FrameGap.
    n = qBound(0, n, int(MaxFrameSamples));
    const double ts = samplePeriod();
    const double t0 = m_time;
    QVector<double> v(n, 0.0);

    if (m_rf && m_sweeping) {
        const double f0 = double(m_start) * 1e9;
        const double fs = 1.0 / ts;
        for (const Target& target : qAsConst(m_targets)) {
            const double r0 = target.rangeAt(t0);
            const double fb = beatFrequency(r0);
            // Example: strength 1 at 3 m gives 2 / (1 + 9) = 0.2 V before the filter gain.
            const double a = target.strength * 2.0 / (1.0 + r0 * r0) * antiAliasGain(fb, fs);
            for (int i = 0; i < n; ++i) {
                const double t = i * ts;
                // Static targets skip the per-sample rangeAt call; movers take their range at each
                // sample's own time.
                const double r = target.speed == 0.0 ? r0 : target.rangeAt(t0 + t);
                v[i] += a * std::cos(2.0 * Pi * fb * t + 4.0 * Pi * f0 * r / SpeedOfLight);
            }
        }
    }

    // Noise is drawn for every sample even with RF off, so the generator advances by n draws per
    // frame in every case.
    std::normal_distribution<double> noise(0.0, 1.0);
    QVector<quint16> codes(n);
    for (int i = 0; i < n; ++i)
        codes[i] = voltsToCode(v[i] + m_noise * noise(m_rng));

    // With 1024 samples at 5e-5 s the scene moves on by 0.0512 + 0.05 s.
    m_time = t0 + n * ts + FrameGap;
    return codes;
}

} // namespace kitsim
