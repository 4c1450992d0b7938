// Simulated kits behind the VISA layer: each resource is one simulated QVK
// answering the USB command set.
#ifndef KC_SIMPROVIDER_H
#define KC_SIMPROVIDER_H

#include "sessionbackend.h"

#include <vector>

namespace kitsim {
class KitModel;
class UsbFrontEnd;
}

namespace visa {

class SimulatedKitsProvider : public InstrumentProvider {
public:
    // count kits (1 to 8), named "USB0::0x....::0x0017::<serial>::INSTR"; seed makes
    // every kit's noise repeatable.
    explicit SimulatedKitsProvider(int count, quint32 seed = 1);
    ~SimulatedKitsProvider() override;

    QStringList resources() override;
    ViStatus open(const QString& name, std::unique_ptr<Instrument>* out) override;

    int count() const;
    kitsim::KitModel& kit(int index);

private:
    struct Entry;
    std::vector<std::unique_ptr<Entry>> m_kits;
};

} // namespace visa

#endif
