#include "PreciseTimer.h"

#include <mmsystem.h>

namespace tappero::win32 {

namespace {

// Not in every SDK's headers: the flag exists from Windows 10 1803 on.
constexpr DWORD kCreateWaitableTimerHighResolution = 0x00000002;

using CreateWaitableTimerExWFn = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, LPCWSTR, DWORD, DWORD);
using SetProcessInformationFn = BOOL(WINAPI*)(HANDLE, PROCESS_INFORMATION_CLASS, LPVOID, DWORD);
// The native calls behind Sleep, which take the time in 100 ns units where Sleep takes whole ms.
using NtDelayExecutionFn = LONG(NTAPI*)(BOOLEAN alertable, PLARGE_INTEGER interval);
using NtQueryTimerResolutionFn = LONG(NTAPI*)(PULONG coarsest, PULONG finest, PULONG current);

template <class Fn>
Fn ModuleFunction(const wchar_t* module, const char* name) {
    HMODULE handle = ::GetModuleHandleW(module);
    if (!handle) return nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(handle, name)));
}

template <class Fn>
Fn Kernel32Function(const char* name) {
    return ModuleFunction<Fn>(L"kernel32.dll", name);
}

const NtDelayExecutionFn g_delay = ModuleFunction<NtDelayExecutionFn>(L"ntdll.dll", "NtDelayExecution");
const NtQueryTimerResolutionFn g_resolution =
    ModuleFunction<NtQueryTimerResolutionFn>(L"ntdll.dll", "NtQueryTimerResolution");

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

int64_t PreciseTimer::Now() { return NowMicroseconds(); }

// Timer 0: the waitable timer. Timer 1: a plain sleep of the thread, only while the system's
// timer ticks at least every millisecond: at the default 15.6 ms it would wake far too late.
bool PreciseTimer::TimerUsable(int timer) {
    if (timer == 0) return true;
    ULONG coarsest = 0, finest = 0, current = 0;
    return g_delay && g_resolution && g_resolution(&coarsest, &finest, &current) >= 0 && current > 0 &&
           current <= 10000;
}

void PreciseTimer::CoarseWait(int timer, int64_t us) {
    if (timer == 0) {
        Wait(us);
        return;
    }
    LARGE_INTEGER interval;
    interval.QuadPart = -us * 10;  // relative, in 100 ns units
    g_delay(FALSE, &interval);
}

// A pause hint to the processor, not a yield: handing the processor to another thread could cost
// a whole time slice, far longer than what is left to wait.
void PreciseTimer::Spin() { YieldProcessor(); }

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
