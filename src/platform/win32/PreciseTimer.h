// Waits precise to about a millisecond, and WaitUntil to a few microseconds. Windows' default
// timer tick is 15.6 ms, so a plain Sleep(1) can take 16 ms; a high-resolution waitable timer
// (Windows 10 1803 and later) wakes on time without raising the resolution for the whole system.
// Where the system's sleeps are fine-grained anyway (the resolution raised to 1 ms or finer, by
// another program or by the system itself), WaitUntil also tries a plain sleep of the thread,
// which wakes no other thread or process, and keeps to whichever has woken closer to its time.
#pragma once

// clang-format off
#include "Win32.h"  // before any other header: see there
// clang-format on

#include <cstdint>

#include "UniqueHandle.h"
#include "platform/Timing.h"

namespace tappero::win32 {

class PreciseTimer : private platform::WaitClock {
public:
    PreciseTimer();
    PreciseTimer(const PreciseTimer&) = delete;
    PreciseTimer& operator=(const PreciseTimer&) = delete;

    // The waitable timer, for waits on several objects at once. Arm it first.
    HANDLE Handle() const { return timer_.Get(); }
    bool HighResolution() const { return highResolution_; }
    // Sets the timer to fire `microseconds` from now (0 fires at once).
    void Arm(int64_t microseconds);
    // Blocks the calling thread for about `microseconds`.
    void Wait(int64_t microseconds);
    // Blocks the calling thread until NowMicroseconds() reaches `deadline`, never less: the
    // timer wakes it shortly before, and it spins the rest.
    void WaitUntil(int64_t deadline) { precise_.Until(deadline); }
    // How early the timer is armed for WaitUntil now, in microseconds.
    int64_t Lead() const { return precise_.Lead(); }

private:
    int64_t Now() override;
    bool TimerUsable(int timer) override;
    void CoarseWait(int timer, int64_t us) override;
    void Spin() override;

    UniqueKernelHandle timer_;
    bool highResolution_ = false;
    platform::PreciseWait precise_{*this};
};

// Windows 11 may coarsen the timer resolution of a process whose windows are hidden or
// covered (a game in front of us is the normal case); ask it not to. Ignored where Windows
// does not know the setting.
void OptOutOfTimerThrottling();

// Microseconds on the performance counter.
int64_t NowMicroseconds();

}  // namespace tappero::win32
