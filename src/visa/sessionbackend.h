// Our own resource manager: VISA sessions, find lists and formatted I/O on top
// of a small provider of instruments (simulated kits, a test script, ...).
#ifndef KC_VISA_SESSIONBACKEND_H
#define KC_VISA_SESSIONBACKEND_H

#include "visa/visabackend.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <memory>

namespace visa {

// One open connection to an instrument: whole messages in, whole messages out.
class Instrument {
public:
    virtual ~Instrument() = default;
    // Sends one message (a command, usually ending in a line feed).
    virtual ViStatus write(const QByteArray& message) = 0;
    // Reads the next message, up to and including the END indicator.
    virtual ViStatus read(QByteArray* message) = 0;
};

class InstrumentProvider {
public:
    virtual ~InstrumentProvider() = default;
    // Every resource name the provider offers, in a stable order.
    virtual QStringList resources() = 0;
    // Opens the named resource; on failure returns a status below 0 and leaves *out empty.
    virtual ViStatus open(const QString& name, std::unique_ptr<Instrument>* out) = 0;
};

// VISA resource expression ("USB?*", "ASRL[0-9]*::?*INSTR", ...) matched against a name:
// '?' any one character, '*' zero or more of the preceding item, '+' one or more,
// "[...]" and "[^...]" character sets; case-insensitive, as VISA matches.
bool matchesResourceExpression(const QString& expr, const QString& name);

class SessionBackend : public Backend {
public:
    explicit SessionBackend(std::shared_ptr<InstrumentProvider> provider);
    ~SessionBackend() override;

    ViStatus openDefaultRM(ViSession* rm) override;
    ViStatus findRsrc(ViSession rm, ViConstString expr, ViFindList* list, ViUInt32* count,
                      ViChar* desc) override;
    ViStatus findNext(ViFindList list, ViChar* desc) override;
    ViStatus open(ViSession rm, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout,
                  ViSession* vi) override;
    ViStatus close(ViObject obj) override;
    ViStatus vprintf(ViSession vi, ViConstString fmt, va_list args) override;
    ViStatus vscanf(ViSession vi, ViConstString fmt, va_list args) override;

    // Handles that are open now (resource managers, find lists and devices).
    int openHandleCount() const;

private:
    struct Object;
    ViObject add(std::unique_ptr<Object> object);
    Object* find(ViObject handle, int kind) const;

    std::shared_ptr<InstrumentProvider> m_provider;
    QHash<ViObject, Object*> m_objects;
    ViObject m_next = 1;
};

} // namespace visa

#endif
