// The simulated kit as a USB instrument: text commands in, text replies out.
//
// Commands (each ended by a line feed; one message may hold several lines, the
// reply is then that of the last query among them):
//   *IDN?                   "<manufacturer>,VRM47250,<serial>,<firmware>\n"
//   POWE:RF?, SWEEP:FREQSTAR?, SWEEP:FREQSTOP?, SWEEP:RAMPTIME?, SWEEP:TYPE?
//                           the setting, e.g. "1\n", "24.2\n", "2\n"
//   POWE:RF n, SWEEP:FREQSTAR f, SWEEP:FREQSTOP f, SWEEP:RAMPTIME t, SWEEP:TYPE n,
//   SWEEP:START, SWEEP:STOP  change the kit (see kitcommands.h), no reply
//   CAPT:FRAM n             captures a frame of n samples, no reply
//   CAPT:FRAM?              the next 31 samples of that frame (fewer in the last
//                           reply, none once the frame is read), each as four
//                           upper-case hex digits, then "\n"
//
// What the kit does with bad input, as an instrument would: it never answers
// it. An unknown or malformed command, or a setting it cannot take, is ignored
// and leaves one "kitsim" warning line; the settings keep their values.
// "CAPT:FRAM n" with n above 4096 captures the 4096 samples the kit's buffer
// holds (with a warning). With n negative or not a whole number nothing is
// captured and whatever was left unread of the previous frame is discarded, so
// that old samples are never read back as a new frame.
#ifndef KC_KITSIM_USBFRONTEND_H
#define KC_KITSIM_USBFRONTEND_H

#include <QByteArray>
#include <QVector>

namespace kitsim {

class KitModel;

class UsbFrontEnd {
public:
    static constexpr int SamplesPerReply = 31;

    explicit UsbFrontEnd(KitModel& kit);

    // Handles one message written to the kit. Returns true and sets *reply when
    // the message held a query; false when the kit has nothing to say.
    bool handle(const QByteArray& message, QByteArray* reply);

    KitModel& kit() { return m_kit; }
    // Samples of the captured frame not yet read out.
    int samplesLeft() const { return m_frame.size() - m_next; }

private:
    bool handleOne(const QByteArray& line, QByteArray* reply);
    void warn(const QString& text) const;

    KitModel& m_kit;
    QVector<quint16> m_frame;
    int m_next = 0;
};

} // namespace kitsim

#endif
