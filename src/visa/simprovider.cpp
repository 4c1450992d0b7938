/*
 * Offers a fixed set of simulated kits as VISA resources. The provider builds each kit once and
 * keeps it in a shared entry. open matches a resource name and returns a new session holding a
 * shared reference to that kit, so all sessions on one name drive the same model and USB front
 * end. A session keeps at most one pending reply: write replaces it with whatever the front end
 * answers, and read hands it out once.
 */
#include "visa/simprovider.h"

#include "kitsim/kitmodel.h"
#include "kitsim/usbfrontend.h"

namespace visa {

namespace {
// One simulated kit: its model and the USB front end every session talks to.
struct SimulatedKit {
    SimulatedKit(const QString& serial, const QString& firmware, quint32 seed)
        : model(serial, firmware, seed), usb(model)
    { }
    // Declared before usb because members are built in declaration order, and usb is constructed
    // from model.
    kitsim::KitModel model;
    kitsim::UsbFrontEnd usb;
};

// One session on a simulated kit. It keeps the kit alive while it is open, even
// past the provider.
class SimulatedInstrument : public Instrument {
public:
    explicit SimulatedInstrument(std::shared_ptr<SimulatedKit> kit) : m_kit(std::move(kit)) { }

    ViStatus write(const QByteArray& message) override
    {
        m_hasReply = m_kit->usb.handle(message, &m_reply);
        if (!m_hasReply)
            m_reply.clear();
        return VI_SUCCESS;
    }

    ViStatus read(QByteArray* message) override
    {
        // A second read after one reply, or a read after a command that got no answer, times out.
        if (!m_hasReply)
            return VI_ERROR_TMO;
        *message = m_reply;
        m_reply.clear();
        m_hasReply = false;
        return VI_SUCCESS;
    }

private:
    std::shared_ptr<SimulatedKit> m_kit;
    QByteArray m_reply;
    bool m_hasReply = false;
};
} // namespace

struct SimulatedKitsProvider::Entry {
    QString name;
    std::shared_ptr<SimulatedKit> kit;
};

SimulatedKitsProvider::SimulatedKitsProvider(int count, quint32 seed)
{
    // Out-of-range counts are clamped: -3 gives no kits, and 12 gives 8.
    count = qBound(0, count, int(MaxKits));
    for (int i = 0; i < count; ++i) {
        // For kit 1, 123 + 64 = 187, padded to five digits, gives QVK00187.
        const QString serial = QStringLiteral("QVK%1").arg(123 + 64 * i, 5, 10, QChar('0'));
        const QString firmware = i == 0 ? QStringLiteral("1.1.0") : QStringLiteral("1.0.4");
        auto e = std::make_shared<Entry>();
        e->kit = std::make_shared<SimulatedKit>(serial, firmware, seed + quint32(i));
        e->name = QStringLiteral("USB0::0x2A8D::0x0017::%1::INSTR").arg(serial);
        m_kits.push_back(std::move(e));
    }
}

SimulatedKitsProvider::~SimulatedKitsProvider() = default;

QStringList SimulatedKitsProvider::resources()
{
    QStringList names;
    for (const auto& e : m_kits)
        names << e->name;
    return names;
}

ViStatus SimulatedKitsProvider::open(const QString& name, std::unique_ptr<Instrument>* out)
{
    if (!out)
        return VI_ERROR_SYSTEM_ERROR;
    for (const auto& e : m_kits) {
        // VISA resource names compare without regard to case.
        if (e->name.compare(name, Qt::CaseInsensitive) == 0) {
            *out = std::make_unique<SimulatedInstrument>(e->kit);
            return VI_SUCCESS;
        }
    }
    return VI_ERROR_RSRC_NFOUND;
}

int SimulatedKitsProvider::count() const
{
    return int(m_kits.size());
}

kitsim::KitModel& SimulatedKitsProvider::kit(int index)
{
    // Here an out-of-range index breaks a precondition, while resourceName returns an empty string
    // for one.
    Q_ASSERT(index >= 0 && index < count());
    return m_kits.at(size_t(index))->kit->model;
}

QString SimulatedKitsProvider::resourceName(int index) const
{
    if (index < 0 || index >= count())
        return QString();
    return m_kits.at(size_t(index))->name;
}

} // namespace visa
