// Timer ticks for the forms' TTimer objects, on the GUI thread.
//
// SetTimer cannot tick faster than every 10-15.6 ms, but the input timers must poll about every
// millisecond. A scheduler thread waits on a high-resolution waitable timer and posts tick
// messages to a message-only window of the GUI thread. A posted message is dispatched by any
// message loop, so ticks keep coming while a modal message box is open. At most one tick of
// each pace is queued at a time, and none is queued while a fast round is blocked (a click's
// wait): no backlog builds up and no tick runs during the wait.
//
// Idle cost: a fast round that changed no widget state (ui::Revision), made no call with an
// outside effect and saw no input would, repeated, do exactly the same again, because its
// result depends only on the key table and the widgets. After such a round the scheduler stops
// posting fast ticks until the input thread reports a change of the key table or the GUI thread
// sees the widget state change (display ticks, mouse and keyboard messages). The program then
// behaves exactly as if it polled every millisecond, at a fraction of the cost.
#pragma once

// clang-format off
#include "Win32.h"  // before any other header: see there
// clang-format on

#include <atomic>
#include <cstdint>
#include <vector>

#include "UniqueHandle.h"
#include "Widgets/Widgets.h"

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
    void Start();
    void Stop();

    // Call after the GUI thread handled a message outside the tick rounds: when it changed the
    // widget state, parked fast rounds resume.
    void NoteRevision();

    // A modal loop starts (true) or ends (false) on the GUI thread: ticks may come during it
    // even when it was opened from inside a fast round.
    void ModalLoop(bool open);

    // Figures for measurement.
    uint64_t FastRounds() const { return fastRounds_; }
    uint64_t DisplayRounds() const { return displayRounds_; }
    uint64_t ParkedRounds() const { return parkedRounds_; }

    static constexpr int64_t kFastPeriodUs = 1000;
    static constexpr int64_t kDisplayPeriodUs = 16667;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static DWORD WINAPI ThreadMain(void* self);
    void Run();
    void FastRound();
    void DisplayRound();
    void Park(uint32_t inputVersion);
    void Unpark();

    // Runs one pace's timers between the listener's RoundBegins and RoundEnds.
    void RunRound(ui::Pace pace);

    Win32Platform& os_;
    PhysicalKeys& keys_;
    RoundListener* listener_ = nullptr;
    std::vector<ui::TForm*> forms_;
    UniqueWindow window_;
    UniqueKernelHandle stop_;
    UniqueKernelHandle wake_;
    UniqueKernelHandle thread_;

    // Shared with the scheduler thread.
    std::atomic<bool> fastQueued_{false};
    std::atomic<bool> displayQueued_{false};
    // A fast round is running outside any modal loop: a tick posted now would only queue up.
    std::atomic<bool> holding_{false};
    // 0: fast ticks flow. Otherwise the input version + 1 at the start of the last, idle round:
    // fast ticks wait until the key table moves past it.
    std::atomic<uint64_t> parkedAt_{0};

    // GUI thread only.
    std::vector<bool> heldStack_;
    uint64_t parkedRevision_ = 0;
    uint64_t fastRounds_ = 0, displayRounds_ = 0, parkedRounds_ = 0;
};

}  // namespace tappero::win32
