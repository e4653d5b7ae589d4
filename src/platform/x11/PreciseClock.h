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
    platform::PreciseWait precise_{*this};
};

}  // namespace tappero::x11
