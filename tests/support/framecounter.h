// Counts the frames a page asks its kit for ("CAPT:FRAM n"): the soak run and
// the continuous-collection benchmark measure their frame rates with it.
#ifndef KC_TESTS_SUPPORT_FRAMECOUNTER_H
#define KC_TESTS_SUPPORT_FRAMECOUNTER_H

#include "visa/visabackend.h"

#include <atomic>
#include <cstring>

class FrameCounter : public visa::CallObserver {
public:
    FrameCounter() { visa::setCallObserver(this); }
    ~FrameCounter() override { visa::setCallObserver(nullptr); }
    FrameCounter(const FrameCounter&) = delete;
    FrameCounter& operator=(const FrameCounter&) = delete;

    void called(const visa::CallRecord& call) override
    {
        if (call.call == visa::Call::Printf && std::strncmp(call.text, "CAPT:FRAM ", 10) == 0)
            frames.fetch_add(1, std::memory_order_relaxed);
    }
    long count() const { return frames.load(std::memory_order_relaxed); }

private:
    std::atomic<long> frames{0};
};

#endif
