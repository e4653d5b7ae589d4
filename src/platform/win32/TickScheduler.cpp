#include "TickScheduler.h"

#include <algorithm>

#include "PhysicalKeys.h"
#include "PreciseTimer.h"
#include "Win32Platform.h"

namespace tappero::win32 {

namespace {

constexpr wchar_t kTickWindowClass[] = L"TapperoTicks";
constexpr UINT kFastTick = WM_APP + 1;
constexpr UINT kDisplayTick = WM_APP + 2;

// Runs the enabled timers of one pace, forms in creation order and each form's timers in its
// own order. TTimer::Tick routes a handler's error to the general error handler already;
// anything else is stopped here, since nothing may escape a window procedure.
void RunTimers(const std::vector<ui::TForm*>& forms, ui::Pace pace) {
    for (ui::TForm* form : forms) {
        for (const auto& timer : form->Timers()) {
            if (timer->GetPace() != pace || !timer->Enabled()) continue;
            try {
                timer->Tick();
            } catch (...) {
            }
        }
    }
}

}  // namespace

TickScheduler::TickScheduler(Win32Platform& os, HINSTANCE instance)
    : os_(os),
      keys_(os.Keys()),
      stop_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      wake_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &TickScheduler::WindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = kTickWindowClass;
    ::RegisterClassExW(&wc);  // fails harmlessly when a second scheduler registers it again
    window_.Reset(
        ::CreateWindowExW(0, kTickWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr));
    ::SetWindowLongPtrW(window_.Get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    os_.onModal = [this](bool open) { ModalLoop(open); };
}

TickScheduler::~TickScheduler() {
    Stop();
    os_.onModal = nullptr;
    ::SetWindowLongPtrW(window_.Get(), GWLP_USERDATA, 0);
}

void TickScheduler::AddForm(ui::TForm& form) { forms_.push_back(&form); }

void TickScheduler::Start() {
    if (thread_ || !window_) return;
    ::ResetEvent(stop_.Get());
    parkedRevision_ = ui::Revision();
    thread_.Reset(::CreateThread(nullptr, 0, &TickScheduler::ThreadMain, this, 0, nullptr));
    // Ticks must come on time even while a game keeps the processor busy.
    if (thread_) ::SetThreadPriority(thread_.Get(), THREAD_PRIORITY_HIGHEST);
}

void TickScheduler::Stop() {
    if (!thread_) return;
    ::SetEvent(stop_.Get());
    ::WaitForSingleObject(thread_.Get(), INFINITE);
    thread_.Reset();
    // Ticks still queued find no forms to run.
    forms_.clear();
}

DWORD WINAPI TickScheduler::ThreadMain(void* self) {
    static_cast<TickScheduler*>(self)->Run();
    return 0;
}

void TickScheduler::Run() {
    PreciseTimer timer;
    const HANDLE waits[] = {stop_.Get(), keys_.ChangedEvent(), wake_.Get(), timer.Handle()};
    const HWND window = window_.Get();
    int64_t nextFast = NowMicroseconds();
    int64_t nextDisplay = nextFast + kDisplayPeriodUs;
    for (;;) {
        const int64_t now = NowMicroseconds();
        if (now >= nextDisplay) {
            if (!displayQueued_.exchange(true) && !::PostMessageW(window, kDisplayTick, 0, 0))
                displayQueued_.store(false);  // a full queue: try again next time
            nextDisplay += kDisplayPeriodUs;
            // After a stall, go on from now instead of catching up with a burst.
            if (nextDisplay <= now) nextDisplay = now + kDisplayPeriodUs;
        }
        const uint64_t parkedAt = parkedAt_.load(std::memory_order_acquire);
        const bool fastWanted = parkedAt == 0 || parkedAt != uint64_t{keys_.Version()} + 1;
        if (fastWanted && now >= nextFast) {
            // A busy GUI thread gets the next tick at the first millisecond boundary after its
            // round, as a 1 ms timer would give it.
            if (!holding_.load(std::memory_order_acquire) && !fastQueued_.exchange(true) &&
                !::PostMessageW(window, kFastTick, 0, 0))
                fastQueued_.store(false);
            // On a fixed cadence, so that a timer that wakes a little late (Wine: about 0.15 ms)
            // does not stretch every period; after a stall or a park, from now.
            nextFast += kFastPeriodUs;
            if (nextFast <= now) nextFast = now + kFastPeriodUs;
        }
        const int64_t deadline = fastWanted ? std::min(nextFast, nextDisplay) : nextDisplay;
        timer.Arm(std::max<int64_t>(deadline - NowMicroseconds(), 0));
        const DWORD woke = ::WaitForMultipleObjects(4, waits, FALSE, INFINITE);
        if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED) return;
    }
}

LRESULT CALLBACK TickScheduler::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<TickScheduler*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && message == kFastTick) {
        self->FastRound();
        return 0;
    }
    if (self && message == kDisplayTick) {
        self->DisplayRound();
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

void TickScheduler::FastRound() {
    const uint64_t revision = ui::Revision();
    const uint64_t activity = os_.Activity();
    const uint32_t inputVersion = keys_.Version();
    // Cleared first: a modal box opened by a handler lets the next tick in at once.
    fastQueued_.store(false, std::memory_order_release);
    const bool wasHolding = holding_.exchange(true, std::memory_order_acq_rel);
    RunRound(ui::Pace::Fast);
    holding_.store(wasHolding, std::memory_order_release);
    ++fastRounds_;
    if (ui::Revision() == revision && os_.Activity() == activity)
        Park(inputVersion);
    else
        Unpark();
}

void TickScheduler::RunRound(ui::Pace pace) {
    if (listener_) listener_->RoundBegins();
    RunTimers(forms_, pace);
    if (listener_) listener_->RoundEnds();
}

void TickScheduler::DisplayRound() {
    displayQueued_.store(false, std::memory_order_release);
    // One drawing for the display round and the fast round that may follow it.
    if (listener_) listener_->RoundBegins();
    RunTimers(forms_, ui::Pace::Display);
    ++displayRounds_;
    // The banner changes the widgets at every display tick. With fast ticks parked, the fast
    // round that this change calls for runs right here: the one a 1 ms timer would bring
    // within the next millisecond, without waking the scheduler thread for it.
    if (parkedAt_.load(std::memory_order_acquire) != 0 && ui::Revision() != parkedRevision_ &&
        !fastQueued_.load(std::memory_order_acquire) && !holding_.load(std::memory_order_acquire))
        FastRound();
    else
        NoteRevision();
    if (listener_) listener_->RoundEnds();
}

void TickScheduler::Park(uint32_t inputVersion) {
    // The input version is the one from the round's start: a change during the round already
    // differs from it, so the scheduler cannot miss it.
    parkedRevision_ = ui::Revision();
    parkedAt_.store(uint64_t{inputVersion} + 1, std::memory_order_release);
    ++parkedRounds_;
}

void TickScheduler::Unpark() {
    if (parkedAt_.exchange(0, std::memory_order_acq_rel) != 0) ::SetEvent(wake_.Get());
}

void TickScheduler::NoteRevision() {
    if (ui::Revision() != parkedRevision_) {
        parkedRevision_ = ui::Revision();
        Unpark();
    }
}

void TickScheduler::ModalLoop(bool open) {
    if (listener_) listener_->ModalLoop(open);
    if (open) {
        heldStack_.push_back(holding_.exchange(false, std::memory_order_acq_rel));
        // The round that opens a box is no idle one; fast ticks come during the box until one
        // of its own rounds finds nothing to do.
        parkedAt_.store(0, std::memory_order_release);
        ::SetEvent(wake_.Get());
    } else if (!heldStack_.empty()) {
        holding_.store(heldStack_.back(), std::memory_order_release);
        heldStack_.pop_back();
    }
}

}  // namespace tappero::win32
