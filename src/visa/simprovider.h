// Simulated kits behind the VISA layer: each resource is one simulated QVK
// answering the USB command set.
//
// Kit i (0-based) is "USB0::0x2A8D::0x0017::QVK<serial>::INSTR" with serials
// QVK00123, QVK00187, QVK00251, ... (123 + 64 i), noise seed seed + i, and
// firmware "1.1.0" for kit 0 and "1.0.4" for the others, so both ADC sample
// periods are in use. Every session opened on a kit talks to the same model and
// the same captured frame, so settings persist across sessions as on a real kit.
// A read returns the reply to the last query written on that session; with no
// reply pending it times out (VI_ERROR_TMO), as an instrument that has nothing
// to say would. Writing a new command discards an unread reply.
#ifndef KC_VISA_SIMPROVIDER_H
#define KC_VISA_SIMPROVIDER_H

#include "visa/sessionbackend.h"

#include <memory>
#include <vector>

namespace kitsim {
class KitModel;
class UsbFrontEnd;
} // namespace kitsim

namespace visa {

class SimulatedKitsProvider : public InstrumentProvider {
public:
    static constexpr int MaxKits = 8;

    // count kits (1 to 8; other counts are limited to 0..8), named
    // "USB0::0x2A8D::0x0017::<serial>::INSTR"; seed makes every kit's noise repeatable.
    explicit SimulatedKitsProvider(int count, quint32 seed = 1);
    ~SimulatedKitsProvider() override;

    QStringList resources() override;
    ViStatus open(const QString& name, std::unique_ptr<Instrument>* out) override;

    int count() const;
    kitsim::KitModel& kit(int index);
    QString resourceName(int index) const;

private:
    struct Entry;
    std::vector<std::shared_ptr<Entry>> m_kits;
};

} // namespace visa

#endif
