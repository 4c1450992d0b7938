#include "simprovider.h"

namespace visa {

struct SimulatedKitsProvider::Entry {};

SimulatedKitsProvider::SimulatedKitsProvider(int, quint32) {}
SimulatedKitsProvider::~SimulatedKitsProvider() = default;
QStringList SimulatedKitsProvider::resources() { return {}; }
ViStatus SimulatedKitsProvider::open(const QString&, std::unique_ptr<Instrument>*)
{
    return VI_ERROR_RSRC_NFOUND;
}
int SimulatedKitsProvider::count() const { return int(m_kits.size()); }

} // namespace visa
