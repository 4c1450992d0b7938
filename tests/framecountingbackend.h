// Our VISA layer over a provider, counting the frames the page asks for
// ("CAPT:FRAM n"): the soak run and the continuous-collection benchmark
// measure their frame rates with it.
#ifndef KC_TESTS_FRAMECOUNTINGBACKEND_H
#define KC_TESTS_FRAMECOUNTINGBACKEND_H

#include "sessionbackend.h"

#include <QByteArray>

class FrameCountingBackend : public visa::SessionBackend {
public:
    using visa::SessionBackend::SessionBackend;
    ViStatus vprintf(ViSession vi, ViConstString fmt, va_list args) override
    {
        if (qstrncmp(fmt, "CAPT:FRAM ", 10) == 0)
            ++frames;
        return visa::SessionBackend::vprintf(vi, fmt, args);
    }
    long frames = 0;
};

#endif
