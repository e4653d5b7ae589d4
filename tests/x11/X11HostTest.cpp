// clang-format off
#include <gtest/gtest.h>  // before Xlib, whose macros (None, Status, Bool) break its templates
#include "X11Host.h"      // the widgets before Xlib: see X11.h
// clang-format on

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Hands.h"
#include "HostSteal.h"
#include "MessageBoxIcons.h"
#include "PreciseClock.h"
#include "TapperoVersion.h"
#include "TestMonitors.h"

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
        const double s = host->MainWindow()->Scale();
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

// A click or a key sent while the pointer rests on one of the program's windows would land in the
// program itself: the platform says so from the moment the pointer is there (the crossing event
// not yet handled counts), and no longer once it has left, at a cost of microseconds per question.
TEST_F(X11HostTest, InputLandsInOwnWindow_ExactlyWhileThePointerIsOnIt) {
    std::atomic<int> phase{0};  // 1: pointer away, 2: on the window, 3: away again, 4: done
    int answers[4][2] = {};     // [phase][click, keys]: how often each said "own window"
    int asked[4] = {};
    double costUs = 0;
    form.display->OnTimer = [&] {
        const int p = phase.load();
        if (p >= 1 && p <= 3) {
            ++asked[p];
            answers[p][0] += os.ClickLandsInOwnWindow() ? 1 : 0;
            answers[p][1] += os.KeysLandInOwnWindow() ? 1 : 0;
            if (p == 2 && costUs == 0) {
                const int64_t start = NowMicroseconds();
                for (int i = 0; i < 1000; ++i) os.ClickLandsInOwnWindow();
                costUs = static_cast<double>(NowMicroseconds() - start) / 1000;
            }
        }
        if (p == 4 || ++displayTicks > 600) os.PostQuit();
    };
    std::thread user([&] {
        while (!os.FindWindowByClass("TTapperoHostTest"))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Display* d = hands.display();
        const auto warp = [&](int x, int y, int next) {
            phase = 0;  // nothing counts while the pointer moves
            XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, x, y);
            XSync(d, False);
            // The server writes the crossing event to the program as it answers the test.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            phase = next;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        };
        warp(form.Left() + 600, form.Top() + 100, 1);
        warp(form.Left() + 100, form.Top() + 100, 2);
        warp(form.Left() + 600, form.Top() + 100, 3);
        phase = 4;
    });
    host->RunMessageLoop(form);
    user.join();
    for (int p = 1; p <= 3; ++p) ASSERT_GT(asked[p], 5) << p;
    EXPECT_EQ(answers[1][0], 0);
    EXPECT_EQ(answers[1][1], 0);
    EXPECT_EQ(answers[2][0], asked[2]);
    EXPECT_EQ(answers[2][1], asked[2]);
    EXPECT_EQ(answers[3][0], 0);
    EXPECT_EQ(answers[3][1], 0);
    std::printf("pointer on the window: %.2f us per question\n", costUs);
    EXPECT_LT(costUs, 20);
}

// A window other than the main one opens centred over it, half the difference rounded to the
// nearest integer with exact halves to the even neighbour: the key chooser's own placement.
TEST_F(X11HostTest, ASecondWindowOpensCentredOverTheMainOne_HalvesRoundedToEven) {
    struct Case {
        int mainWidth, mainHeight, dx, dy;
    };
    const Case cases[] = {
        {223, 352, -54, 61},  // 54.5 -> 54, -61
        {223, 302, -54, 36},  // -36
        {221, 250, -56, 10},  // 55.5 -> 56
        {224, 301, -54, 36},  // -35.5 -> -36
        {300, 200, -16, -15},
    };
    ui::TForm chooser("TTapperoHostTest2", "Chooser", 332, 230);
    chooser.SetWidth(332);  // the outer size, as the key chooser sets it
    chooser.SetHeight(230);
    host->CreateView(chooser);
    size_t next = 0;
    int step = 0;
    std::vector<std::pair<int, int>> placed;
    form.display->OnTimer = [&] {
        if (++displayTicks > 600 || next == std::size(cases)) return os.PostQuit();
        // One step per tick: size the main window, show the chooser, read where it went.
        if (step == 0) {
            chooser.Hide();
            chooser.FirstShowDone = false;
            form.SetWidth(cases[next].mainWidth);
            form.SetHeight(cases[next].mainHeight);
        } else if (step == 1) {
            chooser.Show();
        } else {
            placed.emplace_back(chooser.Left() - form.Left(), chooser.Top() - form.Top());
            ++next;
        }
        step = (step + 1) % 3;
    };
    form.SetLeft(400);
    form.SetTop(300);
    host->RunMessageLoop(form);
    ASSERT_EQ(placed.size(), std::size(cases));
    for (size_t i = 0; i < placed.size(); ++i) {
        EXPECT_EQ(placed[i].first, cases[i].dx) << cases[i].mainWidth << " x " << cases[i].mainHeight;
        EXPECT_EQ(placed[i].second, cases[i].dy) << cases[i].mainWidth << " x " << cases[i].mainHeight;
    }
}

// Idle rounds park the fast ticks; a physical key wakes them at once. That is the hotkey's answer.
TEST_F(X11HostTest, IdleFastTicksPark_AndAKeyWakesThemWithinAMillisecondOrTwo) {
    const HostSteal stolen;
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
    if (stolen.Judged()) EXPECT_GT(busyTicks, 120);
    EXPECT_LE(busyTicks, 202);
    // Parked through the 400 ms of quiet: a handful of rounds, not hundreds.
    EXPECT_LT(idleTicks, 10);
    ASSERT_NE(seenAt, 0);
    if (stolen.Judged()) EXPECT_LT(seenAt - pressedAt, 20000) << "the key's press reaches a round at once";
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

// Desktops tie a window to its process (to end one that stopped answering) by _NET_WM_PID and
// WM_CLIENT_MACHINE, and show _NET_WM_NAME: every top-level window of the program has all three,
// the main window and a message box alike.
TEST_F(X11HostTest, EveryTopLevelWindowSaysItsProcessMachineAndName) {
    bool asked = false;
    form.fast->OnTimer = [&] {
        if (asked) return;
        asked = true;
        os.MessageBox("Ещё раз?", "Вопрос", platform::MB_YESNOCANCEL);
        os.PostQuit();
    };
    struct Seen {
        std::string name, machine;
        long pid = 0;
    };
    std::vector<Seen> seen;
    std::thread user([&] {
        while (!os.FindWindowByClass("TMessageForm"))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Display* d = hands.display();
        Window root = None, parent = None, *children = nullptr;
        unsigned count = 0;
        XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count);
        for (unsigned i = 0; i < count; ++i) {
            XClassHint hint{};
            if (!XGetClassHint(d, children[i], &hint)) continue;
            // The program's windows share its desktop entry's class; their names are the forms'.
            const bool ours = hint.res_class && std::string(hint.res_class) == TAPPERO_APP_ID;
            XFree(hint.res_name);
            XFree(hint.res_class);
            XWindowAttributes a{};
            if (!ours || !XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
            Seen one;
            Atom type = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(d, children[i], XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                                   XInternAtom(d, "UTF8_STRING", False), &type, &format, &items, &after,
                                   &data) == Success &&
                data) {
                one.name.assign(reinterpret_cast<char*>(data), items);
                XFree(data);
            }
            data = nullptr;
            if (XGetWindowProperty(d, children[i], XInternAtom(d, "_NET_WM_PID", False), 0, 1, False,
                                   XA_CARDINAL, &type, &format, &items, &after, &data) == Success &&
                data && items == 1) {
                one.pid = *reinterpret_cast<long*>(data);
            }
            if (data) XFree(data);
            XTextProperty machine{};
            if (XGetWMClientMachine(d, children[i], &machine) && machine.value) {
                one.machine.assign(reinterpret_cast<char*>(machine.value), machine.nitems);
                XFree(machine.value);
            }
            seen.push_back(one);
        }
        if (children) XFree(children);
        hands.Key(XK_Escape, true);
        hands.Key(XK_Escape, false);
    });
    host->RunMessageLoop(form);
    user.join();
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    ASSERT_EQ(seen.size(), 2u);  // the form and the box
    std::vector<std::string> names;
    for (const Seen& one : seen) {
        names.push_back(one.name);
        EXPECT_EQ(one.pid, static_cast<long>(::getpid())) << one.name;
        EXPECT_EQ(one.machine, host) << one.name;
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Host test", "Вопрос"}));
}

// Two monitors side by side on Xvfb's screen, defined before the program starts: the left one at
// 191 DPI (scale 2), the right one, the primary, at 96 DPI (scale 1).
class X11HostOnTwoMonitorsTest : public X11HostTest {
protected:
    void SetUp() override {
        monitors.Set("TAPPERO-LEFT", 0, 0, 640, 800, 85, 106);
        monitors.Set("TAPPERO-RIGHT", 640, 0, 640, 800, 169, 211, true);
        X11HostTest::SetUp();
    }
    // The window's place and size as the user's own connection sees them.
    XWindowAttributes Geometry(Window w) {
        XWindowAttributes a{};
        XGetWindowAttributes(hands.display(), w, &a);
        return a;
    }
    // Waits up to two seconds for the window to have this size.
    bool WaitForSize(Window w, int width, int height) {
        for (int i = 0; i < 200; ++i) {
            const XWindowAttributes a = Geometry(w);
            if (a.map_state == IsViewable && a.width == width && a.height == height) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    Window FindMessageBox() {
        Display* d = hands.display();
        Window root = None, parent = None, *children = nullptr, found = None;
        unsigned count = 0;
        XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count);
        for (unsigned i = 0; i < count && found == None; ++i) {
            XClassHint hint{};
            if (XGetClassHint(d, children[i], &hint)) {
                if (std::string(hint.res_name) == "TMessageForm") found = children[i];
                XFree(hint.res_name);
                XFree(hint.res_class);
            }
        }
        if (children) XFree(children);
        return found;
    }

    testing::TestMonitors monitors{hands.display()};
};

// The form (about 300 x 200 layout pixels with its frame) is as many device pixels on the right
// monitor, twice as many each way on the left one. The top-left corner stays where the window was put; a
// window whose centre is on the left monitor only at its small size stays small, or its growth would carry
// its centre back over the boundary and start a ping-pong.
TEST_F(X11HostOnTwoMonitorsTest, AWindowTakesTheScaleOfItsMonitor_OnceWhenMovedAcross_AndWhenMonitorsChange) {
    const Window w = host->MainWindow()->Handle();
    const int width = form.Width(), height = form.Height();
    Display* d = hands.display();
    XSelectInput(d, w, StructureNotifyMask);
    std::atomic<bool> done{false}, askBox{false};
    bool inBox = false;
    form.display->OnTimer = [&] {
        if (done || ++displayTicks > 600) os.PostQuit();
        if (!askBox || inBox) return;
        inBox = true;
        os.MessageBox("Load the settings?", "Tappero", platform::MB_OK);
        askBox = false;
        inBox = false;
    };
    std::vector<std::pair<int, int>> resizes;
    std::pair<int, int> size{width, height};
    auto seeResizes = [&] {
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == ConfigureNotify && e.xconfigure.window == w &&
                std::make_pair(e.xconfigure.width, e.xconfigure.height) != size) {
                size = {e.xconfigure.width, e.xconfigure.height};
                resizes.push_back(size);
            }
        }
    };
    auto moveTo = [&](int x, int y) {
        XMoveWindow(d, w, x, y);
        XSync(d, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    };
    XWindowAttributes shown{}, middle{}, left{}, box{}, changed{};
    Window boxWindow = None;
    std::thread user([&] {
        if (WaitForSize(w, width, height)) {
            shown = Geometry(w);
            moveTo(640 - width * 3 / 4, 300);  // the centre on the left monitor, on the right one when grown
            middle = Geometry(w);
            moveTo(200, 300);
            WaitForSize(w, 2 * width, 2 * height);
            left = Geometry(w);
            askBox = true;
            for (int i = 0; i < 200 && (boxWindow = FindMessageBox()) == None; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (boxWindow != None) box = Geometry(boxWindow);
            hands.Key(XK_Return, true);
            hands.Key(XK_Return, false);
            // The left monitor is 96 DPI now, as when another one is plugged in there.
            monitors.Set("TAPPERO-LEFT", 0, 0, 640, 800, 169, 211);
            monitors.Announce();
            WaitForSize(w, width, height);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            changed = Geometry(w);
        }
        seeResizes();
        done = true;
    });
    host->RunMessageLoop(form);
    user.join();

    EXPECT_EQ(shown.x, 640 + (640 - width) / 2) << "centred on the primary monitor";
    EXPECT_EQ(shown.y, 400 - height / 2);
    EXPECT_EQ(middle.width, width) << "no re-scale that would carry it back";
    EXPECT_EQ(middle.x, 640 - width * 3 / 4);
    EXPECT_EQ(left.width, 2 * width);
    EXPECT_EQ(left.height, 2 * height);
    EXPECT_EQ(std::make_pair(left.x, left.y), std::make_pair(200, 300)) << "the top-left corner stays";
    EXPECT_EQ(changed.width, width);
    EXPECT_EQ(std::make_pair(changed.x, changed.y), std::make_pair(200, 300));
    const std::vector<std::pair<int, int>> once = {{2 * width, 2 * height}, {width, height}};
    EXPECT_EQ(resizes, once) << "one re-scale for each move and change, no ping-pong";

    // The message box over the window on the left monitor is drawn at that monitor's scale.
    ASSERT_NE(boxWindow, None);
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(image);
    const BoxLayout expected = LayoutMessageBox(cr, "Load the settings?", 1, Metrics{2.0});
    cairo_destroy(cr);
    cairo_surface_destroy(image);
    EXPECT_EQ(box.width, static_cast<int>(expected.width));
    EXPECT_LE(box.x + box.width, 640) << "kept on the left monitor";
}

}  // namespace
}  // namespace tappero::x11
