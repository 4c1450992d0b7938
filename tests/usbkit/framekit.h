// A scripted kit that delivers frames as a real one does: "CAPT:FRAM n" arms
// a frame of n samples (none for a negative n, and no more than the 4096 its
// buffer holds), and each "CAPT:FRAM?" returns the next 31 of them as four
// hexadecimal digits each, then a line feed (the last reply the rest,
// possibly none, and every reply after it none). The codes come from a function of the frame number and the
// sample index, so tests know exactly what was sent.
#ifndef KC_TESTS_FRAMEKIT_H
#define KC_TESTS_FRAMEKIT_H

#include "usbtabfixture.h"

#include <QTabWidget>
#include <cmath>
#include <functional>
#include <memory>

namespace usbtabtest {

using CodeSource = std::function<quint16(int frame, int index)>;

constexpr int kitBufferSamples = 4096;

struct FrameScript {
    CodeSource code;
    int frames = 0; // frames armed so far
    int length = 0; // samples of the frame being read
    int sent = 0;   // of them already sent
};

// Makes the kit answer the refresh queries as `state` says and deliver frames
// of the given codes. Returns the script, to count frames with.
inline std::shared_ptr<FrameScript> deliverFrames(Kit& kit, CodeSource code,
                                                  const KitState& state = KitState())
{
    auto script = std::make_shared<FrameScript>();
    script->code = std::move(code);
    const QHash<QByteArray, QByteArray> answers = {{"POWE:RF?\n", state.rf},
                                                   {"SWEEP:FREQSTOP?\n", state.stop},
                                                   {"SWEEP:FREQSTAR?\n", state.start},
                                                   {"SWEEP:RAMPTIME?\n", state.ramp},
                                                   {"SWEEP:TYPE?\n", state.type}};
    visa::ScriptedProvider* provider = kit.provider.get();
    int seenWrites = 0;
    // Replies are read right after their query, so the writes since the last
    // read tell whether a new frame was armed.
    kit.device->responder = [=](const QByteArray& last) mutable {
        for (; seenWrites < provider->writes.size(); ++seenWrites) {
            const QByteArray w = provider->writes[seenWrites].second;
            if (w.startsWith("CAPT:FRAM ")) {
                script->length = qBound(0, w.mid(10).trimmed().toInt(), kitBufferSamples);
                script->sent = 0;
                ++script->frames;
            }
        }
        if (last != "CAPT:FRAM?\n")
            return answers.value(last);
        QByteArray reply;
        const int n = qMin(31, script->length - script->sent);
        for (int i = 0; i < n; ++i) {
            const quint16 c = script->code(script->frames - 1, script->sent + i);
            reply += QByteArray::number(c, 16).rightJustified(4, '0').toUpper();
        }
        script->sent += n;
        return reply + "\n";
    };
    return script;
}

// The ADC code nearest to a voltage, as the kit's converter makes it.
inline quint16 voltsToCode(double volts)
{
    const double c = std::round((volts + 2.5) / 5.0 * 65535.0);
    return quint16(qBound(0.0, c, 65535.0));
}

// A tone of the given amplitude (V) and frequency (Hz) sampled every period seconds.
inline CodeSource tone(double amplitude, double hz, double period)
{
    return [=](int, int i) {
        return voltsToCode(amplitude * std::cos(2 * 3.14159265358979323846 * hz * i * period));
    };
}

// Number of frames the kit was asked for, from the record of VISA calls.
inline int framesAsked(const Kit& kit)
{
    int n = 0;
    for (const QString& c : kit.calls())
        n += c.startsWith(QLatin1String("viPrintf CAPT:FRAM ")) ? 1 : 0;
    return n;
}

inline void showPage(Kit& kit, int index)
{
    kit.child<QTabWidget>("plot_tab")->setCurrentIndex(index);
}

} // namespace usbtabtest

#endif
