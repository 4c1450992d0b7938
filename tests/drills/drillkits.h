// Simulated USB kits that can be unplugged and plugged in again, for the fault
// drills. While a kit is away it is not listed, it cannot be opened, and the
// sessions still open on it fail every read and write, as a kit whose cable
// was pulled does.
#ifndef KC_TESTS_DRILLKITS_H
#define KC_TESTS_DRILLKITS_H

#include "visa/simprovider.h"

#include <QByteArray>
#include <memory>

namespace drill {

class UnpluggableKits : public visa::InstrumentProvider {
public:
    explicit UnpluggableKits(int count = 1)
        : m_sim(std::make_shared<visa::SimulatedKitsProvider>(count, 7))
    { }

    QStringList resources() override { return present ? m_sim->resources() : QStringList(); }

    ViStatus open(const QString& name, std::unique_ptr<visa::Instrument>* out) override
    {
        if (unplugAfterFrames >= 0 && framesArmed >= unplugAfterFrames)
            present = false;
        if (!present)
            return VI_ERROR_RSRC_NFOUND;
        std::unique_ptr<visa::Instrument> inner;
        const ViStatus status = m_sim->open(name, &inner);
        if (status >= VI_SUCCESS)
            out->reset(new Session(this, std::move(inner)));
        return status;
    }

    QString resourceName(int i = 0) const { return m_sim->resourceName(i); }

    // The kit is attached.
    bool present = true;
    // When set (0 or more): the kit is pulled as the first session opens
    // after that many frames were asked for.
    int unplugAfterFrames = -1;
    // When set (1 or more): the kit is pulled in the middle of frame number
    // unplugInFrame (counted like framesArmed), after unplugAfterReplies of
    // its sample replies.
    int unplugInFrame = -1;
    int unplugAfterReplies = 0;

    int framesArmed = 0;
    int sampleReplies = 0; // of the frame being read

private:
    class Session : public visa::Instrument {
    public:
        Session(UnpluggableKits* kits, std::unique_ptr<visa::Instrument> inner)
            : m_kits(kits), m_inner(std::move(inner))
        { }
        ViStatus write(const QByteArray& message) override
        {
            if (!m_kits->present)
                return VI_ERROR_CONN_LOST;
            if (message.startsWith("CAPT:FRAM ")) {
                ++m_kits->framesArmed;
                m_kits->sampleReplies = 0;
            }
            m_last = message;
            return m_inner->write(message);
        }
        ViStatus read(QByteArray* message) override
        {
            if (m_last == "CAPT:FRAM?\n" && m_kits->unplugInFrame > 0
                && m_kits->framesArmed >= m_kits->unplugInFrame
                && m_kits->sampleReplies >= m_kits->unplugAfterReplies) {
                m_kits->present = false;
            }
            if (!m_kits->present)
                return VI_ERROR_CONN_LOST;
            if (m_last == "CAPT:FRAM?\n")
                ++m_kits->sampleReplies;
            return m_inner->read(message);
        }

    private:
        UnpluggableKits* m_kits;
        std::unique_ptr<visa::Instrument> m_inner;
        QByteArray m_last;
    };

    std::shared_ptr<visa::SimulatedKitsProvider> m_sim;
};

} // namespace drill

#endif
