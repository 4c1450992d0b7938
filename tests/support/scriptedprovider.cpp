/*
 * Plays a VISA provider in tests. add() registers named resources, and open() hands out
 * instruments that share their resource's Device script through a shared_ptr. Each instrument
 * records its writes in the provider's list and answers a read from the script, keyed by the last
 * message written. A write must therefore come before the read it is meant to answer.
 */
#include "scriptedprovider.h"

namespace visa {

namespace {
class ScriptedInstrument : public Instrument {
public:
    ScriptedInstrument(ScriptedProvider* provider, std::shared_ptr<ScriptedProvider::Device> d)
        : m_provider(provider), m_device(std::move(d))
    { }

    ViStatus write(const QByteArray& message) override
    {
        m_provider->writes.append(qMakePair(m_device->name, message));
        m_last = message;
        return VI_SUCCESS;
    }

    ViStatus read(QByteArray* message) override
    {
        if (m_device->readStatus < VI_SUCCESS)
            return m_device->readStatus;
        if (m_device->responder) {
            *message = m_device->responder(m_last);
            return VI_SUCCESS;
        }
        // Replies are found by the exact last message. For example, with "A?" mapped to ["1","2"],
        // successive reads after writing "A?" give "1", then "2", then "2" again, because the last
        // reply is only copied, never taken.
        auto it = m_device->replies.find(m_last);
        if (it == m_device->replies.end() || it->isEmpty())
            return VI_ERROR_TMO;
        *message = it->size() > 1 ? it->takeFirst() : it->first();
        return VI_SUCCESS;
    }

private:
    ScriptedProvider* m_provider;
    std::shared_ptr<ScriptedProvider::Device> m_device;
    QByteArray m_last;
};
} // namespace

ScriptedProvider::Device& ScriptedProvider::add(const QString& name)
{
    auto d = std::make_shared<Device>();
    d->name = name;
    m_devices.append(d);
    return *d;
}

ScriptedProvider::Device* ScriptedProvider::device(const QString& name)
{
    for (const auto& d : m_devices)
        if (d->name == name)
            return d.get();
    return nullptr;
}

QStringList ScriptedProvider::resources()
{
    QStringList names;
    for (const auto& d : m_devices)
        names << d->name;
    return names;
}

ViStatus ScriptedProvider::open(const QString& name, std::unique_ptr<Instrument>* out)
{
    for (const auto& d : m_devices) {
        if (d->name != name)
            continue;
        // The count is raised before the status check, so failed opens count too.
        ++d->opens;
        if (d->openStatus < VI_SUCCESS)
            return d->openStatus;
        *out = std::make_unique<ScriptedInstrument>(this, d);
        return VI_SUCCESS;
    }
    // device() and open() both take the first device with a name, so a later duplicate shows in
    // resources() but is never reached.
    return VI_ERROR_RSRC_NFOUND;
}

QList<QByteArray> ScriptedProvider::wire() const
{
    QList<QByteArray> texts;
    for (const auto& w : writes)
        texts << w.second;
    return texts;
}

} // namespace visa
