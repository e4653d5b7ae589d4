#include "TickScheduler.h"

#include <algorithm>

#include "PhysicalKeys.h"
#include "PreciseTimer.h"
#include "Win32Platform.h"
#include "platform/Changes.h"

namespace tappero::win32 {

namespace {

constexpr wchar_t kTickWindowClass[] = L"TapperoTicks";
constexpr UINT kFastTick = WM_APP + 1;
constexpr UINT kResumeDisplay = WM_APP + 2;
constexpr UINT_PTR kDisplayTimer = 1;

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
    os_.beforeWait = [this] {
        if (listener_) listener_->DrawNow();
    };
}

TickScheduler::~TickScheduler() {
    Stop();
    os_.onModal = nullptr;
    os_.beforeWait = nullptr;
    ::SetWindowLongPtrW(window_.Get(), GWLP_USERDATA, 0);
}

void TickScheduler::AddForm(ui::TForm& form) { forms_.push_back(&form); }

void TickScheduler::Start() {
    if (thread_ || !window_) return;
    ::ResetEvent(stop_.Get());
    parkedChanges_ = platform::ChangeCount();
    const int64_t now = NowMicroseconds();
    cadence_ = platform::TickCadence(kFastPeriodUs, now);
    nextFast_.store(now, std::memory_order_release);
    thread_.Reset(::CreateThread(nullptr, 0, &TickScheduler::ThreadMain, this, 0, nullptr));
    // Ticks must come on time even while a game keeps the processor busy.
    if (thread_) ::SetThreadPriority(thread_.Get(), THREAD_PRIORITY_HIGHEST);
    // Before the first window shows there is nothing to catch up with: the banner starts where
    // it stands.
    windowsShown_ = AnyWindowShown();
    if (windowsShown_) StartDisplay();
}

void TickScheduler::Stop() {
    if (!thread_) return;
    ::SetEvent(stop_.Get());
    ::WaitForSingleObject(thread_.Get(), INFINITE);
    thread_.Reset();
    if (displayRunning_) ::KillTimer(window_.Get(), kDisplayTimer);
    displayRunning_ = false;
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
    // While a round holds the GUI thread, this thread sleeps until told that the rounds are over:
    // they run the tick that comes due meanwhile themselves.
    const auto roundsHold = [this] {
        if (!holding_.load(std::memory_order_acquire)) return false;
        schedulerWaitsForRounds_.store(true, std::memory_order_seq_cst);
        if (holding_.load(std::memory_order_seq_cst)) return true;
        schedulerWaitsForRounds_.store(false, std::memory_order_relaxed);
        return false;
    };
    for (;;) {
        const int64_t now = NowMicroseconds();
        const uint64_t parkedAt = parkedAt_.load(std::memory_order_acquire);
        const bool fastWanted = parkedAt == 0 || parkedAt != uint64_t{keys_.Version()} + 1;
        int64_t due = nextFast_.load(std::memory_order_acquire);
        bool arm = fastWanted;
        if (fastWanted && now >= due) {
            if (roundsHold()) {
                arm = false;
            } else {
                if (!fastQueued_.exchange(true) && !::PostMessageW(window, kFastTick, 0, 0))
                    fastQueued_.store(false);  // a full queue: try again at the next tick
                // The next grid point; the round that takes this tick moves nextFast_ there too.
                due += ((now - due) / kFastPeriodUs + 1) * kFastPeriodUs;
            }
        }
        if (arm) timer.Arm(std::max<int64_t>(due - NowMicroseconds(), 0));
        const DWORD woke = ::WaitForMultipleObjects(4, waits, FALSE, INFINITE);
        if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED) return;
    }
}

LRESULT CALLBACK TickScheduler::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<TickScheduler*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && message == kFastTick) {
        self->FastTicks();
        return 0;
    }
    if (self && message == WM_TIMER && wParam == kDisplayTimer) {
        self->DisplayTimer();
        return 0;
    }
    if (self && message == kResumeDisplay) {
        self->ResumeDisplay();
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

void TickScheduler::FastTicks() {
    // Cleared first: a modal box opened by a handler lets the next tick in at once.
    fastQueued_.store(false, std::memory_order_release);
    // The scheduler thread posts nothing while these rounds go on.
    const bool wasHolding = holding_.exchange(true, std::memory_order_seq_cst);
    if (listener_) listener_->RoundBegins();
    bool waited = false;
    for (;;) {
        const bool keyMoved = FastRound();
        if (!thread_ || parkedAt_.load(std::memory_order_acquire) != 0) break;
        // What a key set going may leave to the next round (the hotkey switches on, then the held
        // trigger's first click) follows at once rather than at the next tick.
        if (keyMoved) continue;
        const int64_t now = NowMicroseconds();
        // After a round that outlasted its tick (a click and its wait), the tick that came due
        // meanwhile runs at once, as a due timer message would. After a shorter one that changed
        // something, the next tick is less than a tick away: it is waited for here rather than
        // woken for on two threads; a second short round in a row leaves the ticks to the
        // scheduler thread, so that a handler that changes something at every tick cannot keep
        // the message loop waiting. What the rounds change is drawn when the next wait starts
        // (the first click after the on/off hotkey goes out before the buttons are drawn anew,
        // and a click after a banner step before the banner), or when the rounds end.
        const bool overdue = cadence_.Overdue(now);
        if (overdue)
            waited = false;
        else if (waited)
            break;
        // Once a display period, what a timer message would wait for goes first: the queue's
        // messages (the scheduler thread then posts the tick), and the banner's step.
        if (now - lastQueueCheck_ >= kDisplayPeriodUs) {
            lastQueueCheck_ = now;
            if (MessagesWaiting()) break;
            if (displayRunning_ && now - lastDisplay_ >= kDisplayPeriodUs) DisplayRound(1);
        }
        if (!overdue) {
            waited = true;
            tickTimer_.WaitUntil(cadence_.Next());
        }
    }
    if (listener_) listener_->RoundEnds();
    EndHold(wasHolding);
}

bool TickScheduler::MessagesWaiting() {
    // Input, posted and sent messages and paint requests; not timer messages (the display ticks
    // run by time here). Spelled out: QS_INPUT includes flags that older systems refuse.
    return HIWORD(::GetQueueStatus(QS_KEY | QS_MOUSE | QS_POSTMESSAGE | QS_PAINT | QS_SENDMESSAGE |
                                   QS_HOTKEY)) != 0;
}

void TickScheduler::EndHold(bool wasHolding) {
    holding_.store(wasHolding, std::memory_order_seq_cst);
    // The scheduler thread may have gone to sleep until the rounds end; they have.
    if (!wasHolding && schedulerWaitsForRounds_.exchange(false, std::memory_order_seq_cst))
        ::SetEvent(wake_.Get());
}

bool TickScheduler::FastRound() {
    const int64_t start = NowMicroseconds();
    os_.RoundStarts(start);
    cadence_.RoundStarts(start);
    nextFast_.store(cadence_.Next(), std::memory_order_release);
    const uint64_t changes = platform::ChangeCount();
    const uint32_t inputVersion = keys_.Version();
    const bool keyMoved = inputVersion != roundVersion_;
    roundVersion_ = inputVersion;
    const bool wasHolding = holding_.exchange(true, std::memory_order_seq_cst);
    RunRound(ui::Pace::Fast);
    EndHold(wasHolding);
    ++fastRounds_;
    if (platform::ChangeCount() == changes) {
        Park(inputVersion);
        return false;
    }
    Unpark();
    return keyMoved;
}

void TickScheduler::RunRound(ui::Pace pace) {
    if (listener_) listener_->RoundBegins();
    RunTimers(forms_, pace);
    if (listener_) listener_->RoundEnds();
}

void TickScheduler::DisplayTimer() {
    // Also a change that no window reported ends the display ticks.
    if (!AnyWindowShown()) {
        windowsShown_ = false;
        StopDisplay();
        return;
    }
    // A display round ran between click rounds just now.
    if (NowMicroseconds() - lastDisplay_ < kDisplayPeriodUs / 2) return;
    DisplayRound(1);
}

void TickScheduler::DisplayRound(int64_t ticks) {
    lastDisplay_ = NowMicroseconds();
    // One drawing for all ticks of the round and the fast round that may follow them.
    if (listener_) listener_->RoundBegins();
    for (int64_t i = 0; i < ticks; ++i) RunTimers(forms_, ui::Pace::Display);
    ++displayRounds_;
    // The banner changes the widgets at every display tick. With fast ticks parked, the fast
    // round that this change calls for runs right here: the one a 1 ms timer would bring
    // within the next millisecond, without waking the scheduler thread for it.
    if (parkedAt_.load(std::memory_order_acquire) != 0 && platform::ChangeCount() != parkedChanges_ &&
        !fastQueued_.load(std::memory_order_acquire) && !holding_.load(std::memory_order_acquire))
        FastRound();
    else
        WakeOnChange();
    if (listener_) listener_->RoundEnds();
}

void TickScheduler::StartDisplay() {
    lastDisplay_ = NowMicroseconds();
    displayRunning_ = ::SetTimer(window_.Get(), kDisplayTimer, kDisplayIntervalMs, nullptr) != 0;
}

void TickScheduler::StopDisplay() {
    if (!displayRunning_) return;
    ::KillTimer(window_.Get(), kDisplayTimer);
    displayRunning_ = false;
    displayPause_.Pause(NowMicroseconds());
}

void TickScheduler::WindowsShownChanged() {
    if (!thread_) return;
    const bool shown = AnyWindowShown();
    if (shown == windowsShown_) return;
    windowsShown_ = shown;
    if (!shown)
        StopDisplay();
    else
        // After whatever showed the window (it may be a round of ticks itself), and before its
        // first drawing, which waits behind posted messages.
        ::PostMessageW(window_.Get(), kResumeDisplay, 0, 0);
}

void TickScheduler::ResumeDisplay() {
    if (!thread_ || displayRunning_ || !windowsShown_) return;
    const int64_t missed = displayPause_.Resume(NowMicroseconds(), kDisplayPeriodUs);
    StartDisplay();
    if (missed > 0) DisplayRound(missed);
}

void TickScheduler::Park(uint32_t inputVersion) {
    // The input version is the one from the round's start: a change during the round already
    // differs from it, so the scheduler cannot miss it.
    parkedChanges_ = platform::ChangeCount();
    parkedAt_.store(uint64_t{inputVersion} + 1, std::memory_order_release);
    ++parkedRounds_;
}

void TickScheduler::Unpark() {
    if (parkedAt_.exchange(0, std::memory_order_acq_rel) != 0) ::SetEvent(wake_.Get());
}

void TickScheduler::WakeOnChange() {
    if (platform::ChangeCount() != parkedChanges_) {
        parkedChanges_ = platform::ChangeCount();
        Unpark();
    }
}

void TickScheduler::ModalLoop(bool open) {
    if (listener_) listener_->ModalLoop(open);
    if (open) {
        heldStack_.push_back(holding_.exchange(false, std::memory_order_seq_cst));
        // The round that opens a box is no idle one; fast ticks come during the box until one
        // of its own rounds finds nothing to do.
        parkedAt_.store(0, std::memory_order_release);
        schedulerWaitsForRounds_.store(false, std::memory_order_seq_cst);
        ::SetEvent(wake_.Get());
    } else if (!heldStack_.empty()) {
        holding_.store(heldStack_.back(), std::memory_order_seq_cst);
        heldStack_.pop_back();
    }
}

}  // namespace tappero::win32
