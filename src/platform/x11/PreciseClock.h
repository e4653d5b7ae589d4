// Waits on the monotonic clock with absolute deadlines: a sleep of clock_nanosleep(TIMER_ABSTIME)
// that ends shortly before the deadline, and a short spin for the rest (platform::PreciseWait).
// An absolute deadline does not drift by the time it takes to compute and arm it.
#pragma once

#include <cstdint>

#include "platform/Timing.h"

namespace tappero::x11 {

// Microseconds on CLOCK_MONOTONIC.
int64_t NowMicroseconds();
// Sleeps until the monotonic clock reaches `deadline` (microseconds), or later.
void SleepUntil(int64_t deadline);

class PreciseClock : private platform::WaitClock {
public:
    PreciseClock() = default;
    PreciseClock(const PreciseClock&) = delete;
    PreciseClock& operator=(const PreciseClock&) = delete;

    // Returns when NowMicroseconds() has reached `deadline`, never before.
    void WaitUntil(int64_t deadline) { precise_.Until(deadline); }
    int64_t Lead() const { return precise_.Lead(); }

private:
    int64_t Now() override { return lastNow_ = NowMicroseconds(); }
    bool TimerUsable(int timer) override { return timer == 0; }
    void CoarseWait(int timer, int64_t us) override;
    void Spin() override;

    // The reading that PreciseWait measured its wait from, so that the sleep ends at its absolute
    // deadline.
    int64_t lastNow_ = 0;
    // The spin before a deadline stays this short: the clicking thread may run at a real-time
    // priority, where a spin holds a core that a game would use, and where the monotonic clock's
    // sleep wakes within tens of microseconds, so a longer lead buys nothing.
    static constexpr int64_t kMaxSpinUs = 300;
    platform::PreciseWait precise_{*this, kMaxSpinUs};
};

}  // namespace tappero::x11
