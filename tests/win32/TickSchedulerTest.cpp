// The tick machinery: fast timers about every millisecond while busy, parked while idle and
// woken by the key table or by a counted change, one tick at most queued behind a blocking wait,
// ticks during a modal message box, and display ticks that stop while no window shows.
// clang-format off
#include "Win32.h"
// clang-format on

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "PreciseTimer.h"
#include "TickScheduler.h"
#include "Win32Platform.h"
#include "platform/Changes.h"
#include "widgets/Widgets.h"

namespace tappero::win32 {
namespace {

// Dispatches the test thread's messages (the tick window's among them) for `ms`.
void Pump(int ms) {
    const int64_t end = NowMicroseconds() + int64_t{ms} * 1000;
    for (;;) {
        const int64_t left = end - NowMicroseconds();
        if (left <= 0) return;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::max<int64_t>(left / 1000, 1)),
                                    QS_ALLINPUT);
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
    }
}

double Median(std::vector<double> v) {
    if (v.empty()) return 1e9;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Fixture {
    Win32Platform os;
    TickScheduler ticks{os, ::GetModuleHandleW(nullptr)};
    ui::TForm form{"TTickTest", "TickTest", 100, 100};

    void Start() {
        // The first message call of a process connects to the display, which can take a second
        // under Wine; it must not fall into a measured span.
        MSG msg;
        ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
        ticks.AddForm(form);
        ticks.Start();
    }
};

// A handler that changes something at every tick: every round is busy. Records when it ran.
void MakeBusy(ui::TTimer& t, std::vector<int64_t>& times) {
    t.OnTimer = [&times] {
        times.push_back(NowMicroseconds());
        platform::NoteChange();
    };
}

// Median gap between ticks in milliseconds: robust to the stalls of a shared machine.
double MedianGapMs(const std::vector<int64_t>& times) {
    std::vector<double> gaps;
    for (size_t i = 1; i < times.size(); ++i) gaps.push_back((times[i] - times[i - 1]) / 1000.0);
    return Median(gaps);
}

TEST(TickScheduler, BusyFastTimers_TickAboutEveryMillisecond_DisplayTimersAboutSixtyFourPerSecond) {
    Fixture f;
    std::vector<int64_t> fast, display, disabled;
    MakeBusy(f.form.AddTimer("fast", ui::Pace::Fast, true), fast);
    MakeBusy(f.form.AddTimer("display", ui::Pace::Display, true), display);
    MakeBusy(f.form.AddTimer("off", ui::Pace::Fast, false), disabled);
    f.Start();
    Pump(500);
    ::testing::Test::RecordProperty("fast_ticks_in_500ms", static_cast<int>(fast.size()));
    ::testing::Test::RecordProperty("display_ticks_in_500ms", static_cast<int>(display.size()));
    // About 1 ms and 15-16 ms; SetTimer could not go below 10 ms. Never more often than asked.
    EXPECT_LT(MedianGapMs(fast), 3.0);
    EXPECT_LE(fast.size(), 520u);
    EXPECT_GT(MedianGapMs(display), 12.0);
    EXPECT_LT(MedianGapMs(display), 25.0);
    EXPECT_LE(display.size(), 36u);
    EXPECT_TRUE(disabled.empty());
}

TEST(TickScheduler, IdleFastRounds_Park_AndAKeyChangeBringsATickWithinAboutAMillisecond) {
    Fixture f;
    std::atomic<int64_t> changedAt{0};
    uint32_t seenVersion = f.os.Keys().Version();
    int rounds = 0;
    std::vector<double> latencies;
    f.form.AddTimer("hotkey", ui::Pace::Fast, true).OnTimer = [&] {
        ++rounds;
        const uint32_t version = f.os.Keys().Version();
        if (version != seenVersion) {
            seenVersion = version;
            latencies.push_back((NowMicroseconds() - changedAt.load()) / 1000.0);
        }
    };
    f.Start();
    Pump(300);
    EXPECT_LE(rounds, 5) << "an idle round repeats nothing new; the scheduler must stop posting";

    std::thread user([&] {
        for (int i = 0; i < 12; ++i) {
            ::Sleep(40);
            changedAt.store(NowMicroseconds());
            f.os.Keys().KeyEvent(VK_F6, i % 2 == 0);
        }
    });
    Pump(700);
    user.join();
    ASSERT_GE(latencies.size(), 10u);
    ::testing::Test::RecordProperty("key_change_to_tick_median_us",
                                    static_cast<int>(Median(latencies) * 1000));
    EXPECT_LT(Median(latencies), 2.0);
    EXPECT_LE(rounds, 5 + 3 * 12);
}

// The hotkey's round switches the automation on, and the held trigger's first click is the next
// round's: that round must not wait for the next tick of the grid.
TEST(TickScheduler, ARoundThatAnswersAKeyChange_IsFollowedAtOnceByTheNext) {
    Fixture f;
    uint32_t seenVersion = f.os.Keys().Version();
    int64_t answeredAt = 0;
    std::vector<double> gaps;
    // Ahead of the hotkey in the round, as the click channel is: it acts in the round after.
    f.form.AddTimer("trigger", ui::Pace::Fast, true).OnTimer = [&] {
        if (answeredAt == 0) return;
        gaps.push_back((NowMicroseconds() - answeredAt) / 1000.0);
        answeredAt = 0;
    };
    f.form.AddTimer("hotkey", ui::Pace::Fast, true).OnTimer = [&] {
        const uint32_t version = f.os.Keys().Version();
        if (version == seenVersion) return;
        seenVersion = version;
        answeredAt = NowMicroseconds();
        platform::NoteChange();  // switched on
    };
    f.Start();
    std::thread user([&] {
        for (int i = 0; i < 12; ++i) {
            ::Sleep(40);
            f.os.Keys().KeyEvent(VK_F6, i % 2 == 0);
        }
    });
    Pump(700);
    user.join();
    ASSERT_GE(gaps.size(), 10u);
    ::testing::Test::RecordProperty("answer_to_next_round_median_us", static_cast<int>(Median(gaps) * 1000));
    // Waiting for the grid's next point would add half a tick on average.
    EXPECT_LT(Median(gaps), 0.3);
}

TEST(TickScheduler, AWidgetChangeOutsideTheFastRounds_ResumesThem) {
    Fixture f;
    int idleFast = 0;
    std::vector<int64_t> display;
    f.form.AddTimer("poll", ui::Pace::Fast, true).OnTimer = [&] { ++idleFast; };
    ui::TTimer& banner = f.form.AddTimer("banner", ui::Pace::Display, true);
    MakeBusy(banner, display);
    f.Start();
    Pump(500);
    // One fast round follows each banner step: as often as the display ticks, not 1000 per second.
    const int steps = static_cast<int>(display.size());
    EXPECT_GE(idleFast, steps - 2);
    EXPECT_LE(idleFast, 2 * steps + 5);

    banner.SetEnabled(false);
    Pump(100);
    const int before = idleFast;
    Pump(100);
    EXPECT_EQ(idleFast, before) << "nothing changes: the fast rounds stay parked";

    // A user action handled by the message loop changes a widget: one fast round follows, and
    // finding nothing to do, it parks again.
    platform::NoteChange();
    f.ticks.WakeOnChange();
    Pump(100);
    EXPECT_EQ(idleFast, before + 1);
}

TEST(TickScheduler, ABlockingWait_LeavesAtMostOneTickQueued) {
    Fixture f;
    std::vector<int64_t> times;
    ui::TTimer& t = f.form.AddTimer("channel", ui::Pace::Fast, true);
    int64_t waitEnd = 0;
    t.OnTimer = [&] {
        times.push_back(NowMicroseconds());
        platform::NoteChange();
        if (times.size() == 5) {
            f.os.Sleep(100);
            waitEnd = NowMicroseconds();
        }
    };
    f.Start();
    Pump(200);
    ASSERT_GT(waitEnd, 0);
    const auto soon = std::count_if(times.begin(), times.end(),
                                    [&](int64_t at) { return at >= waitEnd && at < waitEnd + 5000; });
    // A backlog would run about a hundred ticks at once here.
    EXPECT_GE(soon, 1);
    EXPECT_LE(soon, 7);
}

TEST(TickScheduler, AHandlerThatThrows_StopsNeitherTheOtherTimersNorTheTicks) {
    Fixture f;
    int thrown = 0, after = 0, afterInThrowingRound = 0;
    f.form.AddTimer("throws", ui::Pace::Fast, true).OnTimer = [&] {
        if (thrown++ == 0) throw 42;  // not a std::exception: the general error handler never sees it
    };
    ui::TTimer& next = f.form.AddTimer("after", ui::Pace::Fast, true);
    next.OnTimer = [&] {
        if (++after == 1) afterInThrowingRound = thrown;
        platform::NoteChange();
    };
    f.Start();
    Pump(150);
    EXPECT_EQ(afterInThrowingRound, 1);
    EXPECT_GT(after, 30);
}

TEST(TickScheduler, TicksKeepComing_WhileAMessageBoxOpenedByATickIsOpen) {
    Fixture f;
    int fast = 0, boxes = 0;
    std::vector<int64_t> display;
    int64_t openedAt = 0, closedAt = 0;
    int fastWhileOpen = 0, displayWhileOpen = 0;
    ui::TTimer& t = f.form.AddTimer("fast", ui::Pace::Fast, true);
    t.OnTimer = [&] {
        ++fast;
        platform::NoteChange();
        if (fast == 3) {
            ++boxes;
            openedAt = NowMicroseconds();
            const int fast0 = fast, display0 = static_cast<int>(display.size());
            f.os.MessageBox("tick test", "TapperoTickTest", platform::MB_OK);
            closedAt = NowMicroseconds();
            fastWhileOpen = fast - fast0;
            displayWhileOpen = static_cast<int>(display.size()) - display0;
        }
    };
    MakeBusy(f.form.AddTimer("display", ui::Pace::Display, true), display);
    f.Start();
    std::atomic<bool> done{false};
    std::thread closer([&done] {
        for (int i = 0; i < 100 && !done; ++i) {
            ::Sleep(30);
            if (HWND box = ::FindWindowW(L"#32770", L"TapperoTickTest")) {
                ::Sleep(300);
                ::PostMessageW(box, WM_COMMAND, platform::IDOK, 0);
                return;
            }
        }
    });
    Pump(1500);
    done = true;
    closer.join();
    ASSERT_EQ(boxes, 1) << "fast " << fast << ", display " << display.size();
    if (closedAt - openedAt < 100000) GTEST_SKIP() << "no message box without a display";
    // The box is open for about 300 ms: about 300 and 18 undisturbed, none at all without the
    // posted ticks.
    EXPECT_GT(fastWhileOpen, 30);
    EXPECT_GE(displayWhileOpen, 5);
}

TEST(TickScheduler, DisplayTicks_StopWhileNoWindowShows_AndCatchUpInOneRoundWhenOneShowsAgain) {
    Fixture f;
    bool shown = true;
    f.ticks.SetShownTest([&shown] { return shown; });
    int display = 0, fast = 0;
    ui::TTimer& banner = f.form.AddTimer("banner", ui::Pace::Display, true);
    banner.OnTimer = [&] {
        ++display;
        platform::NoteChange();
    };
    f.form.AddTimer("poll", ui::Pace::Fast, true).OnTimer = [&] { ++fast; };
    f.Start();
    Pump(100);
    ASSERT_GT(display, 2);

    shown = false;
    f.ticks.WindowsShownChanged();
    const int hiddenAt = display;
    const uint64_t roundsAt = f.ticks.DisplayRounds();
    Pump(400);
    EXPECT_EQ(display, hiddenAt) << "nothing ticks for a window that nobody sees";

    shown = true;
    f.ticks.WindowsShownChanged();
    Pump(5);
    // About 25 ticks missed; all of them run in the round that resumes the display.
    EXPECT_GE(display - hiddenAt, 15);
    EXPECT_LE(f.ticks.DisplayRounds() - roundsAt, 2u);
}

// Counts how deep the GUI thread is in tick rounds, as the windows' deferred painting does.
struct RoundDepth : RoundListener {
    int depth = 0, deepest = 0;
    std::vector<int> depthAtModal;
    void RoundBegins() override { deepest = std::max(deepest, ++depth); }
    void RoundEnds() override { --depth; }
    void ModalLoop(bool open) override { depthAtModal.push_back(open ? depth : -depth); }
    void DrawNow() override {}
};

TEST(TickScheduler, EveryRoundIsBracketedForTheListener_EvenWhenAHandlerThrows) {
    Fixture f;
    RoundDepth rounds;
    f.ticks.SetRoundListener(&rounds);
    std::vector<int> depthInHandlers;
    std::vector<int64_t> display;
    int fast = 0;
    ui::TTimer& banner = f.form.AddTimer("banner", ui::Pace::Display, true);
    banner.OnTimer = [&] {
        depthInHandlers.push_back(rounds.depth);
        display.push_back(NowMicroseconds());
        platform::NoteChange();
    };
    f.form.AddTimer("poll", ui::Pace::Fast, true).OnTimer = [&] {
        depthInHandlers.push_back(rounds.depth);
        if (++fast % 3 == 0) throw 7;
        if (fast == 4) {
            // What Win32Platform reports around a message box.
            f.os.onModal(true);
            f.os.onModal(false);
        }
    };
    f.Start();
    Pump(300);
    f.ticks.Stop();
    ASSERT_GE(display.size(), 5u);
    EXPECT_EQ(rounds.depth, 0) << "a round left open would keep the windows from drawing for good";
    EXPECT_EQ(rounds.deepest, 2) << "the fast round that follows a banner step runs inside the display round";
    EXPECT_TRUE(std::all_of(depthInHandlers.begin(), depthInHandlers.end(), [](int d) { return d >= 1; }));
    // Told from inside the round (the fast round may run inside a display round).
    ASSERT_EQ(rounds.depthAtModal.size(), 2u);
    EXPECT_GE(rounds.depthAtModal[0], 1);
    EXPECT_EQ(rounds.depthAtModal[1], -rounds.depthAtModal[0]);
}

}  // namespace
}  // namespace tappero::win32
