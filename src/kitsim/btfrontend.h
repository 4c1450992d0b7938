// The simulated kit as the Bluetooth kit speaks on its serial link: bytes in,
// bytes out. Meant to share its KitModel with a UsbFrontEnd or to stand alone
// behind a serial port; it knows nothing of ports.
//
// Commands end with "$" and may arrive several to a write or split across
// writes; white space around a command (a console's line ending) is ignored.
// Replies are frames "<KEYWORD>:<value>:END\r\n":
//   SWEEP:FREQSTAR?$  STARTF:24:END\r\n      SWEEP:FREQSTOP?$  STOPF:24.2:END\r\n
//   SWEEP:RAMPTIME?$  RAMP:1:END\r\n         SWEEP:TYPE?$      TYPE:2:END\r\n
//   POWE:RF?$         RFPOW:1:END\r\n
//   CAPT:STRE n$      "DATA:" + n as a big-endian 16-bit word + n samples as
//                     big-endian 16-bit ADC codes + ":END\r\n" (13 + 2n bytes)
// The settings and actions (SWEEP:FREQSTAR f$, SWEEP:FREQSTOP f$,
// SWEEP:RAMPTIME t$, SWEEP:TYPE n$, POWE:RF n$, SWEEP:START$, SWEEP:STOP$) are
// not answered; the host reads them back with the queries.
//
// Bad input is never answered: an unknown or malformed command, or a value the
// kit cannot take, leaves one "kitsim" warning line and changes nothing.
// "CAPT:STRE n$" with n above 4096 sends the 4096 samples the kit holds; with n
// negative or not a whole number nothing is captured. Bytes that grow beyond
// MaxCommandLength without a "$" are dropped with a warning.
//
// The payload is not escaped, as on the real link. With the signal kept well
// within the ADC's range it cannot contain ":END\r\n": that needs a word of
// 0x0D0A or 0x0Axx, a sample below -2.2 V.
//
// The host's Bluetooth page assumes a 5e-5 s sample period, so a kit served this
// way should carry firmware without "1.1.0".
#ifndef KC_KITSIM_BTFRONTEND_H
#define KC_KITSIM_BTFRONTEND_H

#include <QByteArray>

namespace kitsim {

class KitModel;

class BtFrontEnd {
public:
    static constexpr int MaxCommandLength = 256;

    explicit BtFrontEnd(KitModel& kit);

    // Takes bytes as they arrive; returns what the kit sends back: zero or more
    // whole frames, in the order of the commands.
    QByteArray receive(const QByteArray& bytes);

    // Bytes of a command still waiting for its "$".
    QByteArray pendingInput() const { return m_input; }
    KitModel& kit() { return m_kit; }

private:
    QByteArray handleOne(const QByteArray& text);
    void warn(const QString& text) const;

    KitModel& m_kit;
    QByteArray m_input;
};

} // namespace kitsim

#endif
