// A simulated QVK: the kit's settings, its identity, and the frames its ADC
// would deliver for a scene of point targets.
//
// The model, as a bench engineer would see it:
//
// Sweep. The synthesiser sweeps from startFrequency() to stopFrequency() (GHz)
// in rampTime() (ms); the slope is (stop - start) * 1e9 / (ramp / 1000) Hz/s.
// Sweep types: 0 "1 way sweep, Single", 1 "2 way sweep, Single",
// 2 "2 way sweep Continuous", 3 "Continuous Wave". Types 0 to 2 all give the
// same beat signal here (a "Single" sweep is re-armed by every capture); type 3
// transmits the start frequency without sweeping.
//
// Signal. Each target at range R (metres) with strength s (volts at 1 m) adds
//     a(R) * cos(2*pi*fb*t + 4*pi*f0*R(t)/c),   c = 3e8 m/s, f0 = start frequency
// with fb = 2*R*|slope|/c the beat frequency (0 in Continuous Wave) and
// a(R) = s * 2 / (1 + R^2): s at 1 m, the 1/R^2 voltage fall-off of the radar
// equation further out, and never more than 2*s close to the antenna.
// R(t) is the target's range at each sample, so a mover's carrier phase turns
// during a frame at its Doppler frequency 2*v*f0/c: in Continuous Wave that is
// the mover's tone (static targets give only DC); in the sweep types it shifts
// the mover's beat by that much. Between two frames the changed phase and range
// are what two-pulse clutter cancellation leaves. fb and a(R) use the range at
// the start of the frame.
// The IF chain ends in an anti-alias low-pass (8th order Butterworth magnitude,
// corner at 0.45 of the sample rate), so a target beyond the unambiguous
// range fades instead of folding back at full strength.
// RF off, or sweeping stopped: only the receiver noise remains.
//
// ADC. Gaussian noise of noiseLevel() volts (standard deviation) is added, then
// v becomes the 16-bit code round((v + 2.5) / 5 * 65535), clamped to 0..65535,
// so 0 V sits at mid-scale and code c stands for c / 65535 * 5 - 2.5 V. Samples
// are samplePeriod() apart: 4.505e-5 s when the firmware text contains "1.1.0",
// otherwise 5e-5 s.
//
// Time. Scene time starts at 0 and advances by the frame's duration plus 50 ms
// with every captured frame; movers bounce between their limits. Noise comes
// from std::mt19937 under seed(), so a model with the same seed, settings and
// scene delivers the same frames.
//
// Power-up: 24.0 to 24.2 GHz, 1 ms ramp (slope 2e11 Hz/s, so 7.5 m of range fit
// below half of a 20 kHz sample rate), type 2, RF on, sweeping, and a default
// scene that shows at once: static targets at 1.5 m, 3 m and 4.5 m of different
// strengths, and one mover starting at 2 m, moving out at 0.4 m/s, bouncing
// between 1 m and 5.5 m. The signal stays within about +-1.2 V.
#ifndef KC_KITSIM_KITMODEL_H
#define KC_KITSIM_KITMODEL_H

#include "kit/kitrules.h"

#include <QString>
#include <QVector>
#include <QtGlobal>

#include <random>

namespace kitsim {

// One point target. A static target has speed 0; a mover starts at range and
// moves at speed (m/s, positive = away from the kit), reflecting at minRange
// and maxRange.
struct Target {
    double range = 1.0;    // m, at scene time 0
    double strength = 0.5; // V at 1 m
    double speed = 0.0;    // m/s
    double minRange = 0.0; // m, movers only
    double maxRange = 0.0; // m, movers only

    static Target fixed(double range, double strength);
    static Target mover(double range, double strength, double speed, double minRange,
                        double maxRange);
    // Range (m) at scene time t (s).
    double rangeAt(double t) const;
};

class KitModel {
public:
    static constexpr int MaxFrameSamples = 4096;
    static constexpr double SpeedOfLight = 3e8;
    // Time the kit needs between two frames on top of the frame itself.
    static constexpr double FrameGap = 0.05;

    using SweepType = kit::SweepType;
    static constexpr SweepType OneWaySingle = kit::OneWaySingle;
    static constexpr SweepType TwoWaySingle = kit::TwoWaySingle;
    static constexpr SweepType TwoWayContinuous = kit::TwoWayContinuous;
    static constexpr SweepType ContinuousWave = kit::ContinuousWave;

    explicit KitModel(const QString& serial = QStringLiteral("QVK00123"),
                      const QString& firmware = QStringLiteral("1.1.0"), quint32 seed = 1);

    // Identity, as "*IDN?" reports it.
    QString manufacturer() const { return m_manufacturer; }
    QString model() const { return QStringLiteral("VRM47250"); }
    QString serial() const { return m_serial; }
    QString firmware() const { return m_firmware; }
    void setFirmware(const QString& firmware) { m_firmware = firmware; }
    double samplePeriod() const;

    // Settings. Each setter returns false and keeps the old value when the kit
    // cannot take the new one: frequencies must lie in 1..100 GHz, the ramp time
    // in 0.01..10000 ms, the sweep type in 0..3.
    float startFrequency() const { return m_start; }
    float stopFrequency() const { return m_stop; }
    float rampTime() const { return m_ramp; }
    int sweepType() const { return m_type; }
    bool rfOn() const { return m_rf; }
    bool sweeping() const { return m_sweeping; }
    bool setStartFrequency(float ghz);
    bool setStopFrequency(float ghz);
    bool setRampTime(float ms);
    bool setSweepType(int type);
    void setRfOn(bool on) { m_rf = on; }
    void setSweeping(bool on) { m_sweeping = on; }
    // Sweep slope in Hz/s (negative for a falling sweep).
    double slope() const;
    // Beat frequency (Hz) of a target at range metres under the current sweep.
    double beatFrequency(double range) const;

    // Scene.
    const QVector<Target>& targets() const { return m_targets; }
    void clearTargets() { m_targets.clear(); }
    void addTarget(const Target& t) { m_targets.append(t); }
    void setDefaultScene();
    double noiseLevel() const { return m_noise; }
    void setNoiseLevel(double volts) { m_noise = volts > 0 ? volts : 0.0; }
    quint32 seed() const { return m_seed; }
    void setSeed(quint32 seed); // also restarts the noise sequence
    double sceneTime() const { return m_time; }
    void setSceneTime(double seconds) { m_time = seconds; }

    // Captures one frame of n ADC codes (n is limited to 0..MaxFrameSamples) and
    // advances scene time.
    QVector<quint16> captureFrame(int n);

    static quint16 voltsToCode(double volts);
    static double codeToVolts(quint16 code) { return kit::codeToVolts(code); }

private:
    QString m_manufacturer = QStringLiteral("QVK Radar Kits");
    QString m_serial;
    QString m_firmware;
    float m_start = 24.0f;
    float m_stop = 24.2f;
    float m_ramp = 1.0f;
    int m_type = TwoWayContinuous;
    bool m_rf = true;
    bool m_sweeping = true;
    QVector<Target> m_targets;
    double m_noise = 0.005;
    quint32 m_seed = 1;
    std::mt19937 m_rng;
    double m_time = 0.0;
};

} // namespace kitsim

#endif
