// A stand-in for a vendor's VISA library, loaded at run time by the tests of the
// provider choice: one USB kit that answers every query with its identity.
// Built with KC_FAKEVISA_PARTIAL it lacks the formatted I/O calls, like a library too
// old or too odd to use.
#include "visa.h"

#include <cstdarg>
#include <cstring>

#if defined(_WIN32)
#define FAKE_EXPORT extern "C" __declspec(dllexport)
#else
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {
const char kName[] = "USB0::0x0AAD::0x0017::FAKEVISA::0::INSTR";
const char kIdentity[] = "Fake Instruments,VRM47250,FAKEVISA,0.0.1\n";
}

FAKE_EXPORT ViStatus KC_VI_FUNC viOpenDefaultRM(ViSession* vi)
{
    *vi = 1;
    return VI_SUCCESS;
}

FAKE_EXPORT ViStatus KC_VI_FUNC viFindRsrc(ViSession, ViConstString, ViFindList* list,
                                           ViUInt32* count, ViChar desc[])
{
    *list = 2;
    *count = 1;
    std::strcpy(desc, kName);
    return VI_SUCCESS;
}

FAKE_EXPORT ViStatus KC_VI_FUNC viFindNext(ViFindList, ViChar desc[])
{
    desc[0] = '\0';
    return VI_ERROR_RSRC_NFOUND;
}

FAKE_EXPORT ViStatus KC_VI_FUNC viOpen(ViSession, ViConstRsrc name, ViAccessMode, ViUInt32,
                                       ViSession* vi)
{
    if (std::strcmp(name, kName) != 0)
        return VI_ERROR_RSRC_NFOUND;
    *vi = 3;
    return VI_SUCCESS;
}

FAKE_EXPORT ViStatus KC_VI_FUNC viClose(ViObject)
{
    return VI_SUCCESS;
}

#ifndef KC_FAKEVISA_PARTIAL
FAKE_EXPORT ViStatus KC_VI_FUNC viVPrintf(ViSession, ViConstString, va_list)
{
    return VI_SUCCESS;
}

FAKE_EXPORT ViStatus KC_VI_FUNC viVScanf(ViSession, ViConstString, va_list args)
{
    std::strcpy(va_arg(args, char*), kIdentity);
    return VI_SUCCESS;
}

FAKE_EXPORT ViStatus KC_VI_FUNCC viPrintf(ViSession vi, ViConstString fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const ViStatus s = viVPrintf(vi, fmt, args);
    va_end(args);
    return s;
}

FAKE_EXPORT ViStatus KC_VI_FUNCC viScanf(ViSession vi, ViConstString fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const ViStatus s = viVScanf(vi, fmt, args);
    va_end(args);
    return s;
}
#endif
