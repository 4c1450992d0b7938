// Forwards every call unchanged to a VISA library loaded at run time (a vendor's
// visa32/libvisa), so the program can drive real instruments through it.
#ifndef KC_VISA_EXTERNALBACKEND_H
#define KC_VISA_EXTERNALBACKEND_H

#include "visa/visabackend.h"

#include <QLibrary>

namespace visa {

class ExternalBackend : public Backend {
public:
    // Loads the library and resolves every function it needs. Returns null and
    // sets *error (a sentence naming the library and what is wrong) on failure.
    static std::unique_ptr<ExternalBackend> load(const QString& path, QString* error);
    ~ExternalBackend() override;

    ViStatus openDefaultRM(ViSession* rm) override;
    ViStatus findRsrc(ViSession rm, ViConstString expr, ViFindList* list, ViUInt32* count,
                      ViChar* desc) override;
    ViStatus findNext(ViFindList list, ViChar* desc) override;
    ViStatus open(ViSession rm, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout,
                  ViSession* vi) override;
    ViStatus close(ViObject obj) override;
    ViStatus vprintf(ViSession vi, ViConstString fmt, va_list args) override;
    ViStatus vscanf(ViSession vi, ViConstString fmt, va_list args) override;

private:
    ExternalBackend() = default;

    using OpenDefaultRM = ViStatus(KC_VI_FUNC*)(ViSession*);
    using FindRsrc = ViStatus(KC_VI_FUNC*)(ViSession, ViConstString, ViFindList*, ViUInt32*,
                                           ViChar*);
    using FindNext = ViStatus(KC_VI_FUNC*)(ViFindList, ViChar*);
    using Open = ViStatus(KC_VI_FUNC*)(ViSession, ViConstRsrc, ViAccessMode, ViUInt32, ViSession*);
    using Close = ViStatus(KC_VI_FUNC*)(ViObject);
    using VPrintf = ViStatus(KC_VI_FUNC*)(ViSession, ViConstString, va_list);
    using VScanf = ViStatus(KC_VI_FUNC*)(ViSession, ViConstString, va_list);

    QLibrary m_library;
    OpenDefaultRM m_openDefaultRM = nullptr;
    FindRsrc m_findRsrc = nullptr;
    FindNext m_findNext = nullptr;
    Open m_open = nullptr;
    Close m_close = nullptr;
    VPrintf m_vprintf = nullptr;
    VScanf m_vscanf = nullptr;
};

} // namespace visa

#endif
