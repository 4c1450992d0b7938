// A provider for tests: resources, replies and failures given by the test, and a
// record of every message written.
#ifndef KC_SCRIPTEDPROVIDER_H
#define KC_SCRIPTEDPROVIDER_H

#include "visa/sessionbackend.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <functional>

namespace visa {

class ScriptedProvider : public InstrumentProvider {
public:
    struct Device {
        QString name;
        ViStatus openStatus = VI_SUCCESS; // below 0: viOpen fails with it
        ViStatus readStatus = VI_SUCCESS; // below 0: every read fails with it
        // Replies to each message, handed out in turn; the last one repeats.
        // A message with no reply here times out when read.
        QHash<QByteArray, QList<QByteArray>> replies;
        // When set, answers every read from the last message written instead.
        std::function<QByteArray(const QByteArray& lastWritten)> responder;
        int opens = 0;
    };

    // Adds a resource (listed in the order added) and returns its script.
    Device& add(const QString& name);
    Device* device(const QString& name);

    QStringList resources() override;
    ViStatus open(const QString& name, std::unique_ptr<Instrument>* out) override;

    // Every message written, as (resource name, text), in order.
    QList<QPair<QString, QByteArray>> writes;
    // Only the texts written, in order.
    QList<QByteArray> wire() const;

private:
    QList<std::shared_ptr<Device>> m_devices;
};

} // namespace visa

#endif
