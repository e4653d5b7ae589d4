#include "PreciseTimer.h"

#include <mmsystem.h>

namespace tappero::win32 {

namespace {

// Not in every SDK's headers: the flag exists from Windows 10 1803 on.
constexpr DWORD kCreateWaitableTimerHighResolution = 0x00000002;

using CreateWaitableTimerExWFn = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, LPCWSTR, DWORD, DWORD);
using SetProcessInformationFn = BOOL(WINAPI*)(HANDLE, PROCESS_INFORMATION_CLASS, LPVOID, DWORD);

template <class Fn>
Fn Kernel32Function(const char* name) {
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    if (!kernel) return nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(kernel, name)));
}

// Older Windows has no high-resolution timer: raise the timer resolution to 1 ms once for the
// life of the process, which ordinary waitable timers then follow.
void RaiseTimerResolutionOnce() {
    static const bool raised = [] { return ::timeBeginPeriod(1) == TIMERR_NOERROR; }();
    (void)raised;
}

}  // namespace

PreciseTimer::PreciseTimer() {
    if (auto create = Kernel32Function<CreateWaitableTimerExWFn>("CreateWaitableTimerExW")) {
        timer_.Reset(create(nullptr, nullptr, kCreateWaitableTimerHighResolution, TIMER_ALL_ACCESS));
        highResolution_ = static_cast<bool>(timer_);
    }
    if (!timer_) {
        RaiseTimerResolutionOnce();
        timer_.Reset(::CreateWaitableTimerW(nullptr, FALSE, nullptr));
    }
}

void PreciseTimer::Arm(int64_t microseconds) {
    LARGE_INTEGER due;
    // Negative: relative, in 100 ns units. Zero would mean an absolute time long past, which
    // also fires at once, but say "now" plainly.
    due.QuadPart = -(microseconds > 0 ? microseconds * 10 : 1);
    ::SetWaitableTimer(timer_.Get(), &due, 0, nullptr, nullptr, FALSE);
}

void PreciseTimer::Wait(int64_t microseconds) {
    if (!timer_) {
        ::Sleep(static_cast<DWORD>((microseconds + 999) / 1000));
        return;
    }
    Arm(microseconds);
    ::WaitForSingleObject(timer_.Get(), INFINITE);
}

void OptOutOfTimerThrottling() {
    auto set = Kernel32Function<SetProcessInformationFn>("SetProcessInformation");
    if (!set) return;
    PROCESS_POWER_THROTTLING_STATE state{};
    state.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION;
    // Control bit set, state bit clear: the process always gets the resolution it asks for.
    state.ControlMask = PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION;
    state.StateMask = 0;
    set(::GetCurrentProcess(), ProcessPowerThrottling, &state, sizeof(state));
}

int64_t NowMicroseconds() {
    static const int64_t frequency = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    // Split to avoid overflow of now * 1e6 on long uptimes.
    return now.QuadPart / frequency * 1000000 + now.QuadPart % frequency * 1000000 / frequency;
}

}  // namespace tappero::win32
