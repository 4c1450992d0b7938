// A stand-in for a vendor's VISA library, loaded at run time by the tests of the
// provider choice and of forwarding: one USB kit that answers "*IDN?" with its
// identity and echoes any other command, plus one device that is not a kit.
// It checks the sessions it is handed (a wrong one fails with
// VI_ERROR_INV_OBJECT, as a real library's would) and records every call with
// the sessions, formats and texts it received; fakeVisaCalls() hands out that
// record, fakeVisaReset() starts it afresh.
// Built with KC_FAKEVISA_PARTIAL it lacks the formatted I/O calls, like a library
// too old or too odd to use.
#include "visa/visa.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#if defined(_WIN32)
#define FAKE_EXPORT extern "C" __declspec(dllexport)
#else
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {
const char kKit[] = "USB0::0x0AAD::0x0017::FAKEVISA::0::INSTR";
const char kOther[] = "USB0::0x0AAD::0x0018::OTHERDEV::0::INSTR";
const char kIdentity[] = "Fake Instruments,VRM47250,FAKEVISA,0.0.1\n";

// Session numbers of our own, far from those of our resource manager, so a
// session mixed up on the way through shows.
constexpr ViSession kRm = 11;
constexpr ViFindList kList = 22;
constexpr ViSession kFirstDevice = 33;

struct State {
    bool rmOpen = false;
    bool listOpen = false;
    ViSession nextDevice = kFirstDevice;
    std::map<ViSession, std::string> lastWritten; // open device sessions
    std::string calls;
};

State& state()
{
    static State s;
    return s;
}

// Line feeds written as "\n", so each call stays one line of the record.
std::string visible(const char* text)
{
    std::string out;
    for (const char* c = text ? text : "(null)"; *c; ++c) {
        if (*c == '\n')
            out += "\\n";
        else
            out += *c;
    }
    return out;
}

void record(const std::string& line)
{
    state().calls += line + '\n';
}

#ifndef KC_FAKEVISA_PARTIAL
bool isDevice(ViSession vi)
{
    return state().lastWritten.count(vi) != 0;
}
#endif
} // namespace

FAKE_EXPORT const char* fakeVisaCalls()
{
    return state().calls.c_str();
}

FAKE_EXPORT void fakeVisaReset()
{
    state() = State();
}

FAKE_EXPORT ViStatus KC_VI_FUNC viOpenDefaultRM(ViSession* vi)
{
    state().rmOpen = true;
    *vi = kRm;
    record("viOpenDefaultRM -> " + std::to_string(kRm));
    return VI_SUCCESS;
}

FAKE_EXPORT ViStatus KC_VI_FUNC viFindRsrc(ViSession sesn, ViConstString expr, ViFindList* list,
                                           ViUInt32* count, ViChar desc[])
{
    const std::string line = "viFindRsrc " + std::to_string(sesn) + ' ' + visible(expr);
    *count = 0;
    *list = VI_NULL;
    ViStatus status = VI_ERROR_INV_OBJECT;
    if (sesn == kRm && state().rmOpen) {
        state().listOpen = true;
        *list = kList;
        *count = 2;
        std::strcpy(desc, kKit);
        status = VI_SUCCESS;
    }
    record(line + " -> " + std::to_string(*list));
    return status;
}

FAKE_EXPORT ViStatus KC_VI_FUNC viFindNext(ViFindList list, ViChar desc[])
{
    record("viFindNext " + std::to_string(list));
    if (list != kList || !state().listOpen)
        return VI_ERROR_INV_OBJECT;
    std::strcpy(desc, kOther);
    return VI_SUCCESS;
}

FAKE_EXPORT ViStatus KC_VI_FUNC viOpen(ViSession sesn, ViConstRsrc name, ViAccessMode mode,
                                       ViUInt32 timeout, ViSession* vi)
{
    const std::string line = "viOpen " + std::to_string(sesn) + ' ' + visible(name) + ' '
        + std::to_string(mode) + ' ' + std::to_string(timeout);
    *vi = VI_NULL;
    ViStatus status = VI_SUCCESS;
    if (sesn != kRm || !state().rmOpen) {
        status = VI_ERROR_INV_OBJECT;
    } else if (std::strcmp(name, kKit) != 0 && std::strcmp(name, kOther) != 0) {
        status = VI_ERROR_RSRC_NFOUND;
    } else {
        *vi = state().nextDevice++;
        state().lastWritten[*vi] = std::string();
    }
    record(line + " -> " + std::to_string(*vi));
    return status;
}

FAKE_EXPORT ViStatus KC_VI_FUNC viClose(ViObject vi)
{
    record("viClose " + std::to_string(vi));
    State& s = state();
    if (vi == kRm && s.rmOpen) {
        // Closing the resource manager closes everything opened through it.
        s.rmOpen = false;
        s.listOpen = false;
        s.lastWritten.clear();
        return VI_SUCCESS;
    }
    if (vi == kList && s.listOpen) {
        s.listOpen = false;
        return VI_SUCCESS;
    }
    if (s.lastWritten.erase(vi) != 0)
        return VI_SUCCESS;
    return VI_ERROR_INV_OBJECT;
}

#ifndef KC_FAKEVISA_PARTIAL
FAKE_EXPORT ViStatus KC_VI_FUNC viVPrintf(ViSession vi, ViConstString fmt, va_list args)
{
    char text[512] = "";
    std::vsnprintf(text, sizeof text, fmt, args);
    record("viVPrintf " + std::to_string(vi) + ' ' + visible(fmt) + " => " + visible(text));
    if (!isDevice(vi))
        return VI_ERROR_INV_OBJECT;
    state().lastWritten[vi] = text;
    return VI_SUCCESS;
}

// Understands what the program asks for: "%t" or "%<width>t" into a character buffer.
FAKE_EXPORT ViStatus KC_VI_FUNC viVScanf(ViSession vi, ViConstString fmt, va_list args)
{
    record("viVScanf " + std::to_string(vi) + ' ' + visible(fmt));
    if (!isDevice(vi))
        return VI_ERROR_INV_OBJECT;
    const size_t n = std::strlen(fmt);
    if (n < 2 || fmt[0] != '%' || fmt[n - 1] != 't' || std::strspn(fmt + 1, "0123456789") != n - 2)
        return VI_ERROR_NSUP_FMT;
    char* out = va_arg(args, char*);
    const std::string& written = state().lastWritten[vi];
    const std::string reply = written == "*IDN?\n" ? std::string(kIdentity) : written;
    size_t length = reply.size();
    if (n > 2)
        length = std::min<size_t>(length, std::strtoul(fmt + 1, nullptr, 10));
    std::memcpy(out, reply.data(), length);
    out[length] = '\0';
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
