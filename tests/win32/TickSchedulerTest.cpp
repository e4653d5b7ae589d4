// The tick machinery: fast timers about every millisecond while busy, parked while idle and
// woken by the key table or by a widget change, one tick at most queued behind a blocking wait,
// and ticks during a modal message box.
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
#include "Widgets/Widgets.h"
#include "Win32Platform.h"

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

// A handler that changes the widgets at every tick: every round is busy.
void MakeBusy(ui::TTimer& t, int& count) {
    t.OnTimer = [&t, &count] {
        ++count;
        t.SetTag(t.Tag() + 1);
    };
}

TEST(TickScheduler, BusyFastTimers_TickAboutEveryMillisecond_DisplayTimersAboutSixtyPerSecond) {
    Fixture f;
    int fast = 0, display = 0;
    MakeBusy(f.form.AddTimer("fast", ui::Pace::Fast, true), fast);
    MakeBusy(f.form.AddTimer("display", ui::Pace::Display, true), display);
    int disabled = 0;
    MakeBusy(f.form.AddTimer("off", ui::Pace::Fast, false), disabled);
    f.Start();
    Pump(500);
    ::testing::Test::RecordProperty("fast_ticks_in_500ms", fast);
    ::testing::Test::RecordProperty("display_ticks_in_500ms", display);
    // About 500 and 30; a shared machine stalls now and then, so the bounds are wide.
    EXPECT_GT(fast, 250);
    EXPECT_LE(fast, 520);
    EXPECT_GE(display, 20);
    EXPECT_LE(display, 33);
    EXPECT_EQ(disabled, 0);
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

TEST(TickScheduler, AWidgetChangeOutsideTheFastRounds_ResumesThem) {
    Fixture f;
    int idleFast = 0, display = 0;
    f.form.AddTimer("poll", ui::Pace::Fast, true).OnTimer = [&] { ++idleFast; };
    ui::TTimer& banner = f.form.AddTimer("banner", ui::Pace::Display, true);
    MakeBusy(banner, display);
    f.Start();
    Pump(500);
    // One fast round follows each banner step: as often as the display ticks, not 1000 per second.
    EXPECT_GE(idleFast, display - 2);
    EXPECT_LE(idleFast, 2 * display + 5);

    banner.SetEnabled(false);
    Pump(100);
    const int before = idleFast;
    Pump(100);
    EXPECT_EQ(idleFast, before) << "nothing changes: the fast rounds stay parked";

    // A user action handled by the message loop changes a widget: one fast round follows, and
    // finding nothing to do, it parks again.
    ui::BumpRevision();
    f.ticks.NoteRevision();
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
        t.SetTag(t.Tag() + 1);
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
        next.SetTag(after);
    };
    f.Start();
    Pump(150);
    EXPECT_EQ(afterInThrowingRound, 1);
    EXPECT_GT(after, 30);
}

TEST(TickScheduler, TicksKeepComing_WhileAMessageBoxOpenedByATickIsOpen) {
    Fixture f;
    int fast = 0, display = 0, boxes = 0;
    int64_t openedAt = 0, closedAt = 0;
    int fastWhileOpen = 0, displayWhileOpen = 0;
    ui::TTimer& t = f.form.AddTimer("fast", ui::Pace::Fast, true);
    t.OnTimer = [&] {
        ++fast;
        t.SetTag(t.Tag() + 1);
        if (fast == 3) {
            ++boxes;
            openedAt = NowMicroseconds();
            const int fast0 = fast, display0 = display;
            f.os.MessageBox("tick test", "TapperoTickTest", platform::MB_OK);
            closedAt = NowMicroseconds();
            fastWhileOpen = fast - fast0;
            displayWhileOpen = display - display0;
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
    ASSERT_EQ(boxes, 1) << "fast " << fast << ", display " << display;
    if (closedAt - openedAt < 100000) GTEST_SKIP() << "no message box without a display";
    // The box is open for about 300 ms: about 300 and 18 undisturbed, none at all without the
    // posted ticks.
    EXPECT_GT(fastWhileOpen, 30);
    EXPECT_GE(displayWhileOpen, 5);
}

}  // namespace
}  // namespace tappero::win32
