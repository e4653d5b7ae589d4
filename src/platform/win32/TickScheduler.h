// Timer ticks for the forms' TTimer objects, on the GUI thread.
//
// Fast ticks (the input timers): SetTimer cannot tick faster than every 10-15.6 ms, but the input
// timers must poll about every millisecond. A scheduler thread waits on a high-resolution
// waitable timer and posts tick messages to a message-only window of the GUI thread, on a fixed
// grid of one millisecond (platform::TickCadence). A posted message is dispatched by any message
// loop, so ticks keep coming while a modal message box is open. At most one tick is queued at a
// time, and none while fast rounds are running: a round that outlasts its tick (a click and its
// wait) runs the overdue tick itself the moment it ends, without a thread hop or a timer wake, as
// a due timer message would, and a short round that changed something waits for the next tick
// itself, unless it saw a key change: then the next round follows at once (the hotkey switches
// on, then the held trigger clicks), so that a key is answered without waiting for a tick; when
// the queue holds something that a timer message would wait for (checked once a
// display period), the rounds leave the tick to the scheduler thread, which sleeps through them.
// What the rounds change is drawn when a wait starts or when they end, so that a click never
// waits for drawing.
//
// Display ticks (the banner, the slide of the settings panel) come from a plain window timer on
// the GUI thread, about 64 per second as on Windows' own clock; a window timer needs no other
// thread to wake and ticks in every modal loop too. They stop while no window of the program can
// be seen, and when one shows again the ticks missed meanwhile run at once (platform::
// DisplayPause). While a key is held and click rounds follow one another, a display round runs
// between two of them whenever one is due, so the banner goes on.
//
// Idle cost: a fast round that counted no change (platform/Changes.h: widgets, the model, calls
// with an outside effect) and saw no input would, repeated, do exactly the same again. After
// such a round the scheduler stops posting fast ticks until the input thread reports a change
// of the key table or the GUI thread sees a change counted (display ticks, mouse and keyboard
// messages). The program then behaves exactly as if it polled every millisecond, at a fraction
// of the cost.
#pragma once

// clang-format off
#include "Win32.h"  // before any other header: see there
// clang-format on

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "PreciseTimer.h"
#include "UniqueHandle.h"
#include "platform/Timing.h"
#include "widgets/Widgets.h"

namespace tappero::win32 {

class PhysicalKeys;
class Win32Platform;

// Told on the GUI thread around every tick round (rounds nest: a display round runs a fast round
// inside) and around every modal loop, so that the windows can draw all that a round changed in
// one go at its end.
class RoundListener {
public:
    virtual void RoundBegins() = 0;
    virtual void RoundEnds() = 0;
    // A modal loop opens (true) or closes (false), also from inside a round.
    virtual void ModalLoop(bool open) = 0;
    // A wait is about to block the GUI thread inside a round: nothing can be drawn during it, so
    // what the rounds changed so far is drawn now.
    virtual void DrawNow() = 0;

protected:
    ~RoundListener() = default;
};

class TickScheduler {
public:
    // Makes the tick window on the calling thread, which must be the GUI thread.
    TickScheduler(Win32Platform& os, HINSTANCE instance);
    ~TickScheduler();
    TickScheduler(const TickScheduler&) = delete;
    TickScheduler& operator=(const TickScheduler&) = delete;

    // The timers of every added form tick, forms in the order they were added.
    void AddForm(ui::TForm& form);
    void SetRoundListener(RoundListener* listener) { listener_ = listener; }
    // Whether any window of the program can be seen now (shown and not minimised). Without it
    // the display ticks always run.
    void SetShownTest(std::function<bool()> shown) { shown_ = std::move(shown); }
    void Start();
    void Stop();

    // Call after the GUI thread handled a message outside the tick rounds: when it counted a
    // change, parked fast rounds resume.
    void WakeOnChange();

    // A window was shown, hidden, minimised or restored: the display ticks stop when none can be
    // seen, and catch up when one shows again.
    void WindowsShownChanged();

    // A modal loop starts (true) or ends (false) on the GUI thread: ticks may come during it
    // even when it was opened from inside a fast round.
    void ModalLoop(bool open);

    // Figures for measurement.
    uint64_t FastRounds() const { return fastRounds_; }
    uint64_t DisplayRounds() const { return displayRounds_; }
    uint64_t ParkedRounds() const { return parkedRounds_; }

    static constexpr int64_t kFastPeriodUs = 1000;
    // The window timer's interval: Windows' clock ticks every 15.6 ms, and a timer of 15 ms
    // fires at each; a timer of 16 would wait for every second one.
    static constexpr UINT kDisplayIntervalMs = 15;
    static constexpr int64_t kDisplayPeriodUs = 15625;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static DWORD WINAPI ThreadMain(void* self);
    void Run();
    // The posted fast tick: a round, and the ones that follow it at once or within a tick.
    void FastTicks();
    // True when the round saw the key table move since the last one and changed something.
    bool FastRound();
    // Runs `ticks` display ticks in one round (more than one to catch up after a pause).
    void DisplayRound(int64_t ticks);
    void DisplayTimer();
    void StartDisplay();
    void StopDisplay();
    void ResumeDisplay();
    bool AnyWindowShown() const { return !shown_ || shown_(); }
    // The queue holds what a due timer message would let go first.
    static bool MessagesWaiting();
    void Park(uint32_t inputVersion);
    void Unpark();
    // Ends what a round or a run of rounds held (as it was before them), and wakes the scheduler
    // thread when it sleeps through them and nothing holds any more.
    void EndHold(bool wasHolding);

    // Runs one pace's timers between the listener's RoundBegins and RoundEnds.
    void RunRound(ui::Pace pace);

    Win32Platform& os_;
    PhysicalKeys& keys_;
    RoundListener* listener_ = nullptr;
    std::function<bool()> shown_;
    std::vector<ui::TForm*> forms_;
    UniqueWindow window_;
    UniqueKernelHandle stop_;
    UniqueKernelHandle wake_;
    UniqueKernelHandle thread_;

    // Shared with the scheduler thread.
    std::atomic<bool> fastQueued_{false};
    // A fast round is running outside any modal loop: a tick posted now would only queue up.
    std::atomic<bool> holding_{false};
    // The scheduler thread sleeps until the GUI thread ends the rounds that hold it.
    std::atomic<bool> schedulerWaitsForRounds_{false};
    // 0: fast ticks flow. Otherwise the input version + 1 at the start of the last, idle round:
    // fast ticks wait until the key table moves past it.
    std::atomic<uint64_t> parkedAt_{0};
    // When the next fast tick is due, by the GUI thread's cadence.
    std::atomic<int64_t> nextFast_{0};

    // GUI thread only.
    platform::TickCadence cadence_{kFastPeriodUs, 0};
    PreciseTimer tickTimer_;
    int64_t lastQueueCheck_ = 0;
    platform::DisplayPause displayPause_;
    bool displayRunning_ = false;
    bool windowsShown_ = false;
    int64_t lastDisplay_ = 0;
    std::vector<bool> heldStack_;
    uint64_t parkedChanges_ = 0;
    // The key table's version when the last fast round started.
    uint32_t roundVersion_ = 0;
    uint64_t fastRounds_ = 0, displayRounds_ = 0, parkedRounds_ = 0;
};

}  // namespace tappero::win32
