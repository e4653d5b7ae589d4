// Waits precise to about a millisecond. Windows' default timer tick is 15.6 ms, so a plain
// Sleep(1) can take 16 ms; a high-resolution waitable timer (Windows 10 1803 and later) wakes
// on time without raising the resolution for the whole system.
#pragma once

// clang-format off
#include "Win32.h"  // before any other header: see there
// clang-format on

#include <cstdint>

#include "UniqueHandle.h"

namespace tappero::win32 {

class PreciseTimer {
public:
    PreciseTimer();
    // The waitable timer, for waits on several objects at once. Arm it first.
    HANDLE Handle() const { return timer_.Get(); }
    bool HighResolution() const { return highResolution_; }
    // Sets the timer to fire `microseconds` from now (0 fires at once).
    void Arm(int64_t microseconds);
    // Blocks the calling thread for about `microseconds`.
    void Wait(int64_t microseconds);

private:
    UniqueKernelHandle timer_;
    bool highResolution_ = false;
};

// Windows 11 may coarsen the timer resolution of a process whose windows are hidden or
// covered (a game in front of us is the normal case); ask it not to. Ignored where Windows
// does not know the setting.
void OptOutOfTimerThrottling();

// Microseconds on the performance counter.
int64_t NowMicroseconds();

}  // namespace tappero::win32
