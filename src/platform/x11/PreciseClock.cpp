#include "PreciseClock.h"

#include <cerrno>
#include <ctime>

namespace tappero::x11 {

int64_t NowMicroseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000000 + now.tv_nsec / 1000;
}

void SleepUntil(int64_t deadline) {
    const timespec until{static_cast<time_t>(deadline / 1000000),
                         static_cast<long>(deadline % 1000000) * 1000};
    // A signal handler interrupts the sleep; the deadline stays where it was.
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

// PreciseWait asks for a duration from its last reading of the clock: the sleep ends at that
// reading plus the duration, absolutely, however long arming it took.
void PreciseClock::CoarseWait(int, int64_t us) { SleepUntil(lastNow_ + us); }

// A pause hint to the processor, not a yield: handing the processor to another thread could cost a
// whole time slice, far longer than what is left to wait.
void PreciseClock::Spin() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

}  // namespace tappero::x11
