// What the USB kit page tests share: a scripted kit behind our VISA layer, a
// record of every VISA call with the time it was made, and helpers to drive
// the page and to answer its modal boxes.
#ifndef KC_TESTS_USBTABFIXTURE_H
#define KC_TESTS_USBTABFIXTURE_H

#include "scriptedprovider.h"
#include "usbkit/qvkusbtab.h"
#include "visa/sessionbackend.h"
#include "visa/simprovider.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace usbtabtest {

const QString kitResource = QStringLiteral("USB0::0x2A8D::0x0017::K1::INSTR");

// The kit's answers to the five refresh queries.
struct KitState {
    QByteArray rf = "1\n";
    QByteArray stop = "24.25\n";
    QByteArray start = "24.125\n";
    QByteArray ramp = "2\n";
    QByteArray type = "2\n";
};

// Forwards every call to our session backend and notes it with its time:
// "viOpen <name>", "viPrintf <text>", "viScanf <format>", "viClose".
class RecordingBackend : public visa::Backend {
public:
    struct Call {
        double ms;
        QString text;
    };

    explicit RecordingBackend(std::shared_ptr<visa::InstrumentProvider> provider)
        : m_inner(std::move(provider))
    {
        m_clock.start();
    }

    QList<Call> calls;

    QStringList texts() const
    {
        QStringList t;
        for (const Call& c : calls)
            t << c.text;
        return t;
    }

    ViStatus openDefaultRM(ViSession* rm) override { return m_inner.openDefaultRM(rm); }
    ViStatus findRsrc(ViSession rm, ViConstString expr, ViFindList* list, ViUInt32* count,
                      ViChar* desc) override
    {
        return m_inner.findRsrc(rm, expr, list, count, desc);
    }
    ViStatus findNext(ViFindList list, ViChar* desc) override
    {
        return m_inner.findNext(list, desc);
    }
    ViStatus open(ViSession rm, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout,
                  ViSession* vi) override
    {
        note(QStringLiteral("viOpen ") + QString::fromLatin1(name));
        return m_inner.open(rm, name, mode, timeout, vi);
    }
    ViStatus close(ViObject obj) override
    {
        note(QStringLiteral("viClose"));
        return m_inner.close(obj);
    }
    ViStatus vprintf(ViSession vi, ViConstString fmt, va_list args) override
    {
        note(QStringLiteral("viPrintf ") + QString::fromLatin1(fmt));
        return m_inner.vprintf(vi, fmt, args);
    }
    ViStatus vscanf(ViSession vi, ViConstString fmt, va_list args) override
    {
        note(QStringLiteral("viScanf ") + QString::fromLatin1(fmt));
        return m_inner.vscanf(vi, fmt, args);
    }

private:
    void note(const QString& text) { calls.append({m_clock.nsecsElapsed() / 1e6, text}); }

    visa::SessionBackend m_inner;
    QElapsedTimer m_clock;
};

// The calls of one query on an open session.
inline QStringList query(const QString& text)
{
    return {QStringLiteral("viPrintf ") + text, QStringLiteral("viScanf %255t")};
}

// The calls of one whole settings refresh that succeeds.
inline QStringList refreshCalls(const QString& resource = kitResource)
{
    return QStringList{QStringLiteral("viOpen ") + resource} + query("POWE:RF?\n")
        + query("SWEEP:FREQSTOP?\n") + query("SWEEP:FREQSTAR?\n") + query("SWEEP:RAMPTIME?\n")
        + query("SWEEP:TYPE?\n") + QStringList{"viClose"};
}

// The calls of one exchange that only sends commands.
inline QStringList sendCalls(const QStringList& commands, const QString& resource = kitResource)
{
    QStringList calls{QStringLiteral("viOpen ") + resource};
    for (const QString& c : commands)
        calls << QStringLiteral("viPrintf ") + c;
    calls << QStringLiteral("viClose");
    return calls;
}

// Answers the next modal message box (from inside its event loop), keeps its
// text and closes it.
class ModalBoxCloser : public QObject {
public:
    ModalBoxCloser()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            texts << box->text();
            box->done(QMessageBox::Ok);
        });
        m_timer.start(10);
    }
    QStringList texts;

private:
    QTimer m_timer;
};

// A page on a kit behind the recording backend: what both fixtures below offer.
struct PageOnKit {
    ~PageOnKit()
    {
        delete tab.data();
        visa::setBackend(nullptr);
    }

    // Puts the provider behind the VISA calls and makes the page for its kit.
    void openPage(std::shared_ptr<visa::InstrumentProvider> provider, const QString& resource,
                  const QString& firmware, const QString& serial)
    {
        auto b = std::make_unique<RecordingBackend>(std::move(provider));
        backend = b.get();
        visa::setBackend(std::move(b));
        viOpenDefaultRM(&rm);
        tab = new QVKUSBTab(rm, resource, firmware, QStringLiteral("VRM47250"), serial, 0);
    }

    // A refresh as the timer runs it: by then the single-shot timer has stopped.
    void refresh()
    {
        tab->refreshTimer->stop();
        QMetaObject::invokeMethod(tab, "refreshInterface");
    }

    QStringList calls() const { return backend->texts(); }
    void forget() { backend->calls.clear(); }

    template <typename T> T* child(const char* name) const
    {
        return tab->findChild<T*>(QLatin1String(name));
    }

    RecordingBackend* backend = nullptr;
    ViSession rm = VI_NULL;
    QPointer<QVKUSBTab> tab;
};

// One scripted kit and one page for it; the page is deleted with the fixture.
struct Kit : PageOnKit {
    Kit(const QString& firmware = QStringLiteral("1.0"))
    {
        provider = std::make_shared<visa::ScriptedProvider>();
        device = &provider->add(kitResource);
        answer(KitState());
        openPage(provider, kitResource, firmware, QStringLiteral("K1"));
    }

    void answer(const KitState& s)
    {
        device->replies["POWE:RF?\n"] = {s.rf};
        device->replies["SWEEP:FREQSTOP?\n"] = {s.stop};
        device->replies["SWEEP:FREQSTAR?\n"] = {s.start};
        device->replies["SWEEP:RAMPTIME?\n"] = {s.ramp};
        device->replies["SWEEP:TYPE?\n"] = {s.type};
    }

    std::shared_ptr<visa::ScriptedProvider> provider;
    visa::ScriptedProvider::Device* device = nullptr;
};

// One simulated kit, which keeps what it is told, and one page for it.
struct SimulatedKit : PageOnKit {
    SimulatedKit()
    {
        provider = std::make_shared<visa::SimulatedKitsProvider>(1);
        resource = provider->resourceName(0);
        openPage(provider, resource, QStringLiteral("1.1.0"), QStringLiteral("QVK00123"));
    }

    std::shared_ptr<visa::SimulatedKitsProvider> provider;
    QString resource;
};

} // namespace usbtabtest

#endif
