// The timing rules of the tick rounds and of the waits on the GUI thread, shared by the Windows
// platform and the fake one, so that the unit tests hold the real rules. They decide when things
// are due; the platforms do the waiting. Times are microseconds on a monotonic clock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tappero::platform {

// The fast timers tick on a fixed grid of one period. A round takes the tick that was due when it
// started, and the next one is due at the first grid point after that start. A round that
// outlasts it (a click and its wait) leaves that tick overdue: it runs the moment the round ends,
// as a due timer message would. A round may also start between grid points (a key changed while
// the ticks were parked); the grid keeps its phase, so the next tick still comes on it.
class TickCadence {
public:
    TickCadence(int64_t periodUs, int64_t originUs) : period_(periodUs), next_(originUs) {}

    void RoundStarts(int64_t now);
    bool Overdue(int64_t now) const { return now >= next_; }
    // When the next tick is due.
    int64_t Next() const { return next_; }

private:
    int64_t period_;
    int64_t next_;
};

// Where a wait of the GUI thread ends. A click is followed by a wait of Delay; the next click
// comes when the round after it runs, a little later than the wait's end, and the input call
// itself takes time (under Wine it waits for every low-level hook on the desktop). So a wait whose
// work was taken up soon after the previous wait's end (the overdue round, a beat that goes on)
// ends Delay after that end, not Delay after its own start: what the rounds and the input calls
// take does not add up from click to click. When that work was taken up late, the beat moves on
// with it, so that no two clicks start closer than Delay minus kAllowanceUs. A wait whose work
// began later than kContinuesWithinUs after the last end (a new hold, a pause between two keys,
// a machine that stalled) is a whole wait from now: no burst of clicks makes up for lost time.
class Beat {
public:
    static constexpr int64_t kAllowanceUs = 50;
    static constexpr int64_t kContinuesWithinUs = 5000;

    // The end of a wait of `waitUs` asked for at `now`, after work that the thread took up at
    // `resumed` (the start of its tick round, or the end of the wait before in the same round).
    // It becomes the beat's last end, or `now` when it is already past (the work took longer
    // than the wait).
    int64_t Deadline(int64_t resumed, int64_t now, int64_t waitUs);

private:
    bool started_ = false;
    int64_t last_ = 0;
};

// What a precise wait needs from the system: a clock, a busy-wait step, and up to two ways to
// sleep ("timers"), each of which wakes late by a margin of its own, now and then by much more
// (a busy machine). Timer 0 can always be used; timer 1 only where the system says so.
class WaitClock {
public:
    static constexpr int kTimers = 2;

    virtual int64_t Now() = 0;
    virtual bool TimerUsable(int timer) = 0;
    // Blocks about `us` on that timer.
    virtual void CoarseWait(int timer, int64_t us) = 0;
    // One short step of a busy wait.
    virtual void Spin() = 0;

protected:
    ~WaitClock() = default;
};

// Waits until a deadline and never returns before it. A timer is armed early by about as much as
// it has been waking late on this machine (the 75th percentile of its recent lateness, within
// kMinLeadUs..kMaxLeadUs), and the rest is spun. A timer that wakes later than that makes the wait
// late by the difference; one that wakes early is armed again. Of two usable timers it takes the
// one that has been waking closer to its time, after trying each kLearnWaits times, and tries the
// other again every kRetryEvery waits, since a machine's timers change (another program raises
// the system's timer resolution).
class PreciseWait {
public:
    static constexpr int64_t kMinLeadUs = 20;
    static constexpr int64_t kMaxLeadUs = 2000;
    static constexpr int64_t kInitialLeadUs = 500;
    static constexpr size_t kLearnWaits = 8;
    static constexpr uint64_t kRetryEvery = 64;

    // `maxLeadUs` bounds the spin before a deadline: a platform whose waiting thread may run at a
    // real-time priority keeps it short, since the spin holds a core that a game could use.
    explicit PreciseWait(WaitClock& clock, int64_t maxLeadUs = kMaxLeadUs);
    void Until(int64_t deadline);
    // The timer it would wait on now, and how early that one is armed.
    int Timer() const { return Best(); }
    int64_t Lead() const { return timers_[static_cast<size_t>(Best())].lead; }

private:
    struct Lateness {
        std::array<int64_t, 32> samples{};
        size_t count = 0;
        int64_t lead = kInitialLeadUs;
        void Add(int64_t lateness, int64_t maxLead);
    };
    int Best() const;
    int Pick();

    WaitClock& clock_;
    int64_t maxLead_;
    std::array<Lateness, WaitClock::kTimers> timers_{};
    uint64_t waits_ = 0;
};

// Display ticks (the banner, the slide of the settings panel) stop while no window of the
// program can be seen. When one shows again, the ticks that would have come meanwhile run at
// once, before anything is drawn, so that the banner stands where it would have stood had it
// gone on scrolling. At most kMaxCatchUp of them: beyond a minute or so nobody can tell.
class DisplayPause {
public:
    static constexpr int64_t kMaxCatchUp = 4096;

    void Pause(int64_t now);
    bool Paused() const { return paused_; }
    // The number of display ticks to run now.
    int64_t Resume(int64_t now, int64_t periodUs);

private:
    bool paused_ = false;
    int64_t since_ = 0;
};

}  // namespace tappero::platform
