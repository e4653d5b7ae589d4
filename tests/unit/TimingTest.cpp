// The timing rules of the tick rounds and the waits, alone and as the fake platform plays them
// with the program: when the next tick is due, where a wait ends, and that a precise wait is
// never early. No test here measures real time.
#include <algorithm>
#include <random>

#include "Fixture.h"
#include "platform/Timing.h"

namespace tappero::test {
namespace {

using platform::Beat;
using platform::DisplayPause;
using platform::PreciseWait;
using platform::TickCadence;

// ---- the fast tick cadence ----

TEST(TickCadence, ARoundThatOutlastsItsTick_LeavesTheNextOneOverdue_OthersWaitForTheGrid) {
    struct Case {
        int64_t start, end;
        bool overdue;
        int64_t next;
    };
    // Grid of 1000 from 0. A round takes the tick due at its start; the next one is the first grid
    // point after the start, however late the round started.
    for (const Case c : {Case{0, 30, false, 1000}, Case{0, 999, false, 1000}, Case{0, 1000, true, 1000},
                         Case{0, 50'000, true, 1000}, Case{1200, 1300, false, 2000},
                         Case{200'400, 200'500, false, 201'000}}) {
        TickCadence cadence(1000, 0);
        cadence.RoundStarts(c.start);
        EXPECT_EQ(cadence.Overdue(c.end), c.overdue) << c.start << ".." << c.end;
        EXPECT_EQ(cadence.Next(), c.next) << c.start << ".." << c.end;
    }
}

TEST(TickCadence, ARoundBetweenGridPoints_KeepsThePhase) {
    TickCadence cadence(1000, 0);
    cadence.RoundStarts(0);
    // A key changed while the ticks were parked: that round runs at once, the next on the grid.
    cadence.RoundStarts(700);
    EXPECT_EQ(cadence.Next(), 1000);
    cadence.RoundStarts(1000);
    EXPECT_EQ(cadence.Next(), 2000);
}

// ---- the beat of the waits ----

TEST(Beat, DeadlinesAdvanceByTheWait_HoweverLongTheClicksBetweenThemTake) {
    Beat beat;
    EXPECT_EQ(beat.Deadline(5000, 5000, 10'000), 15'000);
    // Each round starts 30 us after the wait before it ended, and its input call takes 3 ms: the
    // waits absorb both.
    for (int64_t i = 1; i <= 100; ++i) {
        const int64_t lastEnd = 5000 + i * 10'000;
        EXPECT_EQ(beat.Deadline(lastEnd + 30, lastEnd + 3030, 10'000), lastEnd + 10'000);
    }
}

TEST(Beat, ARoundTakenUpLate_MovesTheBeatOn_SoNoIntervalIsShorterThanTheAllowanceAllows) {
    Beat beat;
    beat.Deadline(0, 0, 10'000);
    // The round after the wait started 600 us late: the next wait ends 10 ms after that start,
    // less the allowance, not 10 ms after the last end.
    const int64_t slipped = 20'600 - Beat::kAllowanceUs;
    EXPECT_EQ(beat.Deadline(10'600, 10'700, 10'000), slipped);
    EXPECT_EQ(beat.Deadline(slipped + 30, slipped + 130, 10'000), slipped + 10'000);
}

TEST(Beat, AStallOrAWaitOfItsOwn_IsAWholeWaitFromNow) {
    Beat beat;
    beat.Deadline(0, 0, 10'000);
    // The machine froze for 200 ms: no clicks make up for it.
    EXPECT_EQ(beat.Deadline(210'000, 210'100, 10'000), 220'100);
    EXPECT_EQ(beat.Deadline(220'150, 220'250, 10'000), 230'100);
    // The pause between two keys, long after any click: the keys' own time is not taken off it.
    EXPECT_EQ(beat.Deadline(900'000, 903'000, 120'000), 1'023'000);
}

TEST(Beat, ClicksThatTakeLongerThanTheWait_FollowOneAnotherAtOnce_AndTheBeatGoesOnFromThem) {
    Beat beat;
    beat.Deadline(0, 0, 1000);
    // Each click's input calls take 6 ms (a busy machine): no wait is left, and none piles up.
    int64_t resumed = 1000;
    for (int i = 0; i < 5; ++i) {
        EXPECT_LE(beat.Deadline(resumed, resumed + 6000, 1000), resumed + 6000);
        resumed += 6000 + 20;
    }
    // The calls get fast again: the beat goes on from the end of the last wait, not from long ago.
    EXPECT_EQ(beat.Deadline(resumed, resumed + 100, 1000), resumed - 20 + 1000);
}

TEST(Beat, NegativeOrZeroWaits_EndAtOnce) {
    Beat beat;
    EXPECT_EQ(beat.Deadline(1000, 1000, -5), 1000);
    EXPECT_EQ(beat.Deadline(1010, 1010, 0), 1000);  // on the beat: already over, so it ends now
    EXPECT_EQ(beat.Deadline(1020, 1020, 30), 1040);
}

// ---- the precise wait ----

// A clock whose timers wake late (or early) by scripted amounts, and whose spin steps cost 1 us.
class ScriptedClock : public platform::WaitClock {
public:
    using Lateness = std::function<int64_t()>;
    // Without a second timer's lateness, only timer 0 can be used.
    explicit ScriptedClock(Lateness first, Lateness second = nullptr)
        : lateness_{std::move(first), std::move(second)} {}
    int64_t Now() override { return now; }
    bool TimerUsable(int timer) override { return timer == 0 || (secondUsable && lateness_[1]); }
    void CoarseWait(int timer, int64_t us) override {
        EXPECT_TRUE(TimerUsable(timer));
        ++used[timer];
        now += std::max<int64_t>(us + lateness_[timer](), 0);
    }
    void Spin() override {
        ++spun;
        now += 1;
    }
    int64_t now = 0;
    int64_t spun = 0;
    int used[2] = {0, 0};
    bool secondUsable = true;

private:
    Lateness lateness_[2];
};

TEST(PreciseWait, NeverReturnsBeforeTheDeadline_WhateverTheTimersDo) {
    std::mt19937 random(7);
    const auto between = [&](int64_t low, int64_t high) {
        return [&random, low, high] { return low + static_cast<int64_t>(random() % (high - low + 1)); };
    };
    struct Case {
        const char* name;
        ScriptedClock::Lateness first, second;
    };
    const Case cases[] = {
        {"on time", [] { return 0; }, nullptr},
        {"Wine-like, 150..350 us late, and a second timer 60..140 us late", between(150, 350),
         between(60, 140)},
        {"early by up to 300 us", between(-300, 0), between(-50, 50)},
        {"now and then 5 ms late", [&] { return random() % 20 == 0 ? 5000 : 200; }, between(0, 3000)},
    };
    for (const Case& c : cases) {
        ScriptedClock clock(c.first, c.second);
        PreciseWait wait(clock);
        int64_t deadline = 0;
        for (int i = 0; i < 500; ++i) {
            deadline = std::max(deadline, clock.now) + 1 + static_cast<int64_t>(random() % 20'000);
            wait.Until(deadline);
            ASSERT_GE(clock.now, deadline) << c.name << ", wait " << i;
            ASSERT_GE(wait.Lead(), PreciseWait::kMinLeadUs) << c.name;
            ASSERT_LE(wait.Lead(), PreciseWait::kMaxLeadUs) << c.name;
        }
    }
}

TEST(PreciseWait, ArmsTheTimerEarlyByItsUsualLateness_SoTheSpinStaysShort) {
    std::mt19937 random(11);
    // Late by 200..300 us: after a few waits the lead settles near the 75th percentile, 275 us.
    ScriptedClock clock([&] { return 200 + static_cast<int64_t>(random() % 101); });
    PreciseWait wait(clock);
    int64_t lateSum = 0;
    for (int i = 0; i < 200; ++i) {
        const int64_t deadline = clock.now + 10'000;
        if (i == 100) clock.spun = 0;
        wait.Until(deadline);
        if (i >= 100) lateSum += clock.now - deadline;
    }
    EXPECT_GE(wait.Lead(), 250);
    EXPECT_LE(wait.Lead(), 300);
    // Spun about 50 us per wait on average, late by little: the timer is left to do the rest.
    EXPECT_LT(clock.spun / 100, 80);
    EXPECT_LT(lateSum / 100, 10);
}

TEST(PreciseWait, TakesTheTimerThatWakesCloserToItsTime_AndOnlyWhileItCanBeUsed) {
    std::mt19937 random(3);
    ScriptedClock clock([&] { return 250 + static_cast<int64_t>(random() % 50); },
                        [&] { return 80 + static_cast<int64_t>(random() % 40); });
    PreciseWait wait(clock);
    for (int i = 0; i < 640; ++i) wait.Until(clock.now + 10'000);
    EXPECT_EQ(wait.Timer(), 1);
    // Learnt in turns, then the better one, with the other tried every 64 waits.
    EXPECT_LE(clock.used[0], static_cast<int>(PreciseWait::kLearnWaits) + 10 + 5);
    EXPECT_GE(clock.used[1], 600);

    clock.secondUsable = false;
    const int before = clock.used[0];
    for (int i = 0; i < 50; ++i) wait.Until(clock.now + 10'000);
    EXPECT_EQ(clock.used[0], before + 50);
}

TEST(PreciseWait, AWildlyLateTimer_CannotMakeItSpinForLong_NorIsItTriedAgain) {
    ScriptedClock clock([] { return 50'000; });
    PreciseWait wait(clock);
    for (int i = 0; i < 50; ++i) wait.Until(clock.now + 100'000);
    EXPECT_EQ(wait.Lead(), PreciseWait::kMaxLeadUs);
    EXPECT_EQ(clock.spun, 0) << "the timer always overshot the deadline: nothing was left to spin";

    // A second timer this late (a coarse system sleep) is learnt, then left alone.
    std::mt19937 random(5);
    ScriptedClock two([&] { return 200 + static_cast<int64_t>(random() % 50); }, [] { return 15'000; });
    PreciseWait both(two);
    for (int i = 0; i < 1000; ++i) both.Until(two.now + 50'000);
    EXPECT_EQ(two.used[1], static_cast<int>(PreciseWait::kLearnWaits));
}

// A thread at a real-time priority holds its core while it spins: with a bounded lead no wait spins
// longer than the bound, however late the timer wakes, and a short wait is spun whole only when it
// is shorter than the bound.
TEST(PreciseWait, ABoundedLead_KeepsEverySpinUnderIt) {
    std::mt19937 random(13);
    ScriptedClock clock([&] { return static_cast<int64_t>(random() % 3000); });
    PreciseWait wait(clock, 300);
    for (int i = 0; i < 400; ++i) {
        const int64_t deadline = clock.now + (i % 4 == 0 ? 250 : 1000 + static_cast<int64_t>(random() % 9000));
        clock.spun = 0;
        wait.Until(deadline);
        ASSERT_GE(clock.now, deadline);
        ASSERT_LE(clock.spun, 300) << "wait " << i;
        ASSERT_LE(wait.Lead(), 300);
    }
}

// ---- display ticks paused while no window shows ----

TEST(DisplayPause, MakesUpForTheTicksMissed_BoundedToAboutAMinute) {
    struct Case {
        int64_t pausedFor;
        int64_t ticks;
    };
    for (const Case c : {Case{0, 0}, Case{15'999, 0}, Case{16'000, 1}, Case{1'600'000, 100},
                         Case{3'600'000'000, DisplayPause::kMaxCatchUp}}) {
        DisplayPause pause;
        EXPECT_EQ(pause.Resume(5, 16'000), 0) << "never paused";
        pause.Pause(1000);
        pause.Pause(9000);  // still the first pause
        EXPECT_TRUE(pause.Paused());
        EXPECT_EQ(pause.Resume(1000 + c.pausedFor, 16'000), c.ticks) << c.pausedFor;
        EXPECT_FALSE(pause.Paused());
    }
}

// ---- the rules played by the fake platform with the program ----

class Rounds : public Started {
protected:
    std::vector<int64_t> LeftClicks() const {
        std::vector<int64_t> times;
        for (const auto& e : os.sent)
            if (e.type == fake::InputEvent::Mouse && e.flags == platform::MOUSEEVENTF_LEFTDOWN)
                times.push_back(e.atMs);
        return times;
    }
};

TEST_F(Rounds, AfterTheSwitchingTick_TheClickComesAtTheNextTick) {
    program.model.settings.Key = 'Z';
    os.Press('Z');
    Run(5);
    os.Tap(117);  // F6: switched on at the next tick, clicks from the one after
    Run(3);
    EXPECT_EQ(LeftClicks(), (std::vector<int64_t>{6}));
}

TEST_F(Rounds, AStallDuringAWait_GivesNoBurstOfClicks) {
    program.model.settings.Key = 'Z';
    program.model.settings.Delay = 10;
    Main().sButton1->Click();
    os.Press('Z');
    Run(30);
    os.stallMs = 200;  // the machine freezes during the next wait
    Run(400);
    const std::vector<int64_t> clicks = LeftClicks();
    ASSERT_GE(clicks.size(), 20u);
    for (size_t i = 1; i < clicks.size(); ++i) EXPECT_GE(clicks[i] - clicks[i - 1], 10) << "click " << i;
    EXPECT_EQ(clicks[4] - clicks[3], 210);
    EXPECT_EQ(clicks[5] - clicks[4], 10);
}

TEST_F(Rounds, WhileNoWindowShows_TheBannerStands_AndShowsAgainWhereItWouldHaveBeen) {
    App twin;  // never hidden
    Run(100);
    twin.Run(100);
    Main().Hide();
    Run(1000);
    const int hiddenAt = Main().sLabel5->Left();
    Run(1000);
    EXPECT_EQ(Main().sLabel5->Left(), hiddenAt) << "no display ticks while nothing shows";
    twin.Run(2000);
    Main().Show();
    Run(1);
    EXPECT_EQ(Main().sLabel5->Left(), twin.Main().sLabel5->Left());
}

}  // namespace
}  // namespace tappero::test
