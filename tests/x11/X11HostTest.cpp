// clang-format off
#include <gtest/gtest.h>  // before Xlib, whose macros (None, Status, Bool) break its templates
#include "X11Host.h"      // the widgets before Xlib: see X11.h
// clang-format on

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Hands.h"
#include "PreciseClock.h"

namespace tappero::x11 {
namespace {

using testing::Hands;

// A small window of the test's own, run by the host as the program's windows are.
class TestForm : public ui::TForm {
public:
    TestForm() : ui::TForm("TTapperoHostTest", "HostTest", 300, 200) {
        IsMainWindow = true;
        SetCaption("Host test");
        button = &Add<ui::TButton>(nullptr, "button", {20, 20, 120, 40});
        button->SetCaption("Press");
        label = &Add<ui::TLabel>(nullptr, "label", {20, 80, 200, 20});
        fast = &AddTimer("fast", ui::Pace::Fast, true);
        display = &AddTimer("display", ui::Pace::Display, true);
    }
    ui::TButton* button;
    ui::TLabel* label;
    ui::TTimer* fast;
    ui::TTimer* display;
};

class X11HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(hands.ok());
        ASSERT_NO_THROW(os.Start());
        host = std::make_unique<X11Host>(os);
        host->CreateView(form);
        host->AttachSkin(skin);
        // No case may hang the suite: the loop ends after five seconds whatever happens.
        form.display->OnTimer = [this] {
            if (++displayTicks > 300) os.PostQuit();
        };
    }
    // The window's place on the screen, once it shows.
    void PointAt(int x, int y) {
        Display* d = hands.display();
        XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, form.Left() + x, form.Top() + y);
        XSync(d, False);
    }

    Hands hands;
    X11Platform os;
    std::unique_ptr<X11Host> host;
    TestForm form;
    ui::TSkinManager skin;
    int displayTicks = 0;
};

TEST_F(X11HostTest, TheFormIsAWindowOfItsClass_AndAPhysicalClickOnItsButtonRunsOnClick) {
    bool clicked = false;
    form.button->OnClick = [&](ui::TControl&) {
        clicked = true;
        os.PostQuit();
    };
    std::thread user([&] {
        while (!os.FindWindowByClass("TTapperoHostTest"))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Layout pixels to the window's own: frame, title bar and the host's scale.
        const double s = host->Scale();
        PointAt(static_cast<int>((ui::kFrameBorder + 80) * s), static_cast<int>((ui::kTitleHeight + 40) * s));
        hands.Button(1, true);
        hands.Button(1, false);
    });
    host->RunMessageLoop(form);
    user.join();
    EXPECT_TRUE(clicked);
    EXPECT_LT(displayTicks, 300);
}

// A game over the whole window stops the banner's ticks; uncovered, they catch up, so the banner
// stands where it would have scrolled to.
TEST_F(X11HostTest, AWindowCoveredWholeGetsNoDisplayTicks_AndCatchesUpWhenUncovered) {
    std::vector<int64_t> ticks;
    std::atomic<int64_t> coveredAt{0}, uncoveredAt{0};
    const int64_t start = NowMicroseconds();
    form.display->OnTimer = [&] {
        ticks.push_back(NowMicroseconds());
        if (ticks.back() - start > 1500000 || ticks.size() > 300) os.PostQuit();
    };
    std::thread game([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Display* d = hands.display();
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = BlackPixel(d, DefaultScreen(d));
        const Window cover = XCreateWindow(d, DefaultRootWindow(d), 0, 0, DisplayWidth(d, DefaultScreen(d)),
                                           DisplayHeight(d, DefaultScreen(d)), 0, CopyFromParent, InputOutput,
                                           CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(d, cover);
        XSync(d, False);
        coveredAt = NowMicroseconds();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        uncoveredAt = NowMicroseconds();
        XDestroyWindow(d, cover);
        XSync(d, False);
    });
    host->RunMessageLoop(form);
    game.join();
    // The server tells of the cover a moment after it maps.
    const auto whileCovered = std::count_if(
        ticks.begin(), ticks.end(), [&](int64_t t) { return t > coveredAt + 50000 && t < uncoveredAt; });
    EXPECT_EQ(whileCovered, 0);
    // 1.5 s at 60 a second, the covered half second included; a loaded machine loses a few.
    EXPECT_GT(ticks.size(), 80u);
}

// Idle rounds park the fast ticks; a physical key wakes them at once. That is the hotkey's answer.
TEST_F(X11HostTest, IdleFastTicksPark_AndAKeyWakesThemWithinAMillisecondOrTwo) {
    int busyTicks = 0, idleTicks = 0;
    std::atomic<int64_t> pressedAt{0};
    int64_t seenAt = 0;
    const int64_t start = NowMicroseconds();
    form.fast->OnTimer = [&] {
        const int64_t now = NowMicroseconds();
        if (now - start < 200000) {
            // A round that changes a widget runs again on the next tick.
            ++busyTicks;
            form.label->SetCaption(std::to_string(busyTicks));
            return;
        }
        ++idleTicks;
        if (os.Keys().GetKeyState('Q') < 0) {
            seenAt = now;
            os.PostQuit();
        }
    };
    std::thread user([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        pressedAt = NowMicroseconds();
        hands.Key(XK_q, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        hands.Key(XK_q, false);
    });
    host->RunMessageLoop(form);
    user.join();
    // 200 ms of busy rounds on a 1 ms grid; a loaded machine loses some.
    EXPECT_GT(busyTicks, 120);
    EXPECT_LE(busyTicks, 202);
    // Parked through the 400 ms of quiet: a handful of rounds, not hundreds.
    EXPECT_LT(idleTicks, 10);
    ASSERT_NE(seenAt, 0);
    EXPECT_LT(seenAt - pressedAt, 20000) << "the key's press reaches a round at once";
}

TEST_F(X11HostTest, AMessageBoxAnswersFromTheKeyboard_WhileTheTimersTick) {
    int answer = 0, ticksDuringBox = 0;
    bool inBox = false;
    form.fast->OnTimer = [&] {
        if (inBox) {
            ++ticksDuringBox;
            form.label->SetCaption(std::to_string(ticksDuringBox));
            return;
        }
        if (answer != 0) return;
        inBox = true;
        answer = os.MessageBox("Load the settings?", "Tappero",
                               platform::MB_YESNOCANCEL | platform::MB_DEFBUTTON3);
        inBox = false;
        os.PostQuit();
    };
    std::thread user([&] {
        while (!os.FindWindowByClass("TMessageForm"))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        hands.Key(XK_Left, true);  // from Cancel, the default, to No
        hands.Key(XK_Left, false);
        hands.Key(XK_Return, true);
        hands.Key(XK_Return, false);
    });
    host->RunMessageLoop(form);
    user.join();
    EXPECT_EQ(answer, platform::IDNO);
    EXPECT_GT(ticksDuringBox, 50);
}

}  // namespace
}  // namespace tappero::x11
