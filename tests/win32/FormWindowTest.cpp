// The skinned form window: its real size, class and caption, and how mouse and keyboard messages
// become the controls' own actions. Windows stay hidden (messages are sent directly), so no
// window manager is needed; creating a window still needs an X display under Wine.
// clang-format off
#include "Win32.h"
// clang-format on

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FormWindow.h"
#include "widgets/Widgets.h"

namespace tappero::win32 {
namespace {

using ui::MouseButton;

// A small form like the main window: 215 x 323 client area.
struct Fixture {
    ui::TForm form{"TZelmarTappero1", "ZelmarTappero1", 215, 323};
    ui::TButton& button = form.Add<ui::TButton>(nullptr, "sButton1", {9, 64, 91, 25});
    ui::TButton& disabled = form.Add<ui::TButton>(nullptr, "sButton2", {115, 64, 91, 25});
    ui::TCheckBox& check = form.Add<ui::TCheckBox>(nullptr, "sCheckBox1", {132, 94, 71, 15});
    ui::TComboBox& combo = form.Add<ui::TComboBox>(nullptr, "sComboBox3", {155, 112, 55, 21});
    ui::TImage& image = form.Add<ui::TImage>(nullptr, "sImage3", {10, 140, 24, 24});
    ui::TPanel& hiddenPanel = form.Add<ui::TPanel>(nullptr, "sPanel9", {0, 200, 215, 60});
    ui::TButton& onHiddenPanel = form.Add<ui::TButton>(&hiddenPanel, "sButton9", {5, 5, 100, 25});
    std::unique_ptr<FormWindow> window;
    std::vector<std::string> log;

    Fixture() {
        form.IsMainWindow = true;
        disabled.SetEnabled(false);
        hiddenPanel.Hide();
        combo.SetText("50");
        combo.SetItems({"1", "10", "50", "100"});
        button.OnClick = [this](ui::TControl&) { log.push_back("click"); };
        onHiddenPanel.OnClick = [this](ui::TControl&) { log.push_back("hidden click"); };
        disabled.OnClick = [this](ui::TControl&) { log.push_back("disabled click"); };
        check.OnMouseUp = [this](ui::TControl&, MouseButton b, int, int) {
            log.push_back(std::string("check up ") + (b == MouseButton::Left ? "left" : "right") +
                          (check.Checked() ? " ticked" : " clear"));
        };
        form.OnMouseDown = [this](MouseButton, int x, int y) {
            log.push_back("form down " + std::to_string(x) + "," + std::to_string(y));
        };
        combo.OnChange = [this](ui::TControl&) { log.push_back("change " + combo.Text()); };
        image.OnMouseEnter = [this](ui::TControl&) { log.push_back("enter"); };
        image.OnMouseLeave = [this](ui::TControl&) { log.push_back("leave"); };
        form.OnClose = [this] { log.push_back("close"); };
        try {
            window = CreateFormWindow(form, GetModuleHandleW(nullptr));
        } catch (const std::exception&) {
            window.reset();
        }
    }
    HWND Hwnd() const { return window->Handle(); }
    // Client pixels of a logical point (the window scales by its DPI).
    LPARAM At(int x, int y) const {
        RECT rc{};
        GetClientRect(Hwnd(), &rc);
        return MAKELPARAM(MulDiv(x, rc.right, 215), MulDiv(y, rc.bottom, 323));
    }
    void Press(UINT down, UINT up, int x, int y, int upX, int upY) {
        SendMessageW(Hwnd(), down, 0, At(x, y));
        SendMessageW(Hwnd(), up, 0, At(upX, upY));
    }
};

#define REQUIRE_WINDOW(f) \
    if (!(f).window) GTEST_SKIP() << "no display to create windows on"

TEST(FormWindow, IsATopLevelWindowOfTheFormsClass_WithTheClientInsideTheSkinnedFrame) {
    Fixture f;
    REQUIRE_WINDOW(f);
    f.form.SetCaption("Tappero v1.10");
    wchar_t cls[64] = {}, text[64] = {};
    GetClassNameW(f.Hwnd(), cls, 64);
    GetWindowTextW(f.Hwnd(), text, 64);
    EXPECT_STREQ(cls, L"TZelmarTappero1");
    EXPECT_STREQ(text, L"Tappero v1.10");
    EXPECT_EQ(FindWindowW(L"TZelmarTappero1", nullptr), f.Hwnd());  // found while hidden

    RECT client{}, outer{};
    GetClientRect(f.Hwnd(), &client);
    GetWindowRect(f.Hwnd(), &outer);
    const int dpi = MulDiv(outer.right - outer.left, 96, 223);
    ASSERT_EQ(dpi, 96) << "the sizes below are those at 96 DPI";
    EXPECT_EQ(outer.right - outer.left, 223);
    EXPECT_EQ(outer.bottom - outer.top, 352);
    EXPECT_EQ(client.right, 215);
    EXPECT_EQ(client.bottom, 323);

    f.form.SetHeight(300);  // the program resizes: the window follows
    GetWindowRect(f.Hwnd(), &outer);
    GetClientRect(f.Hwnd(), &client);
    EXPECT_EQ(outer.bottom - outer.top, 300);
    EXPECT_EQ(client.bottom, 271);
}

TEST(FormWindow, MouseReleases_ActOnlyOnTheControlThatWasPressed_AndOnlyOverIt) {
    struct Case {
        const char* name;
        UINT down, up;
        int x, y, upX, upY;
        std::vector<std::string> expected;
        bool ticked;
    };
    const std::vector<Case> cases = {
        {"left click on a button", WM_LBUTTONDOWN, WM_LBUTTONUP, 20, 70, 30, 75, {"click"}, false},
        {"released beside the button", WM_LBUTTONDOWN, WM_LBUTTONUP, 20, 70, 20, 100, {}, false},
        {"right click on a button", WM_RBUTTONDOWN, WM_RBUTTONUP, 20, 70, 20, 70, {}, false},
        {"left click on a check box",
         WM_LBUTTONDOWN,
         WM_LBUTTONUP,
         135,
         100,
         140,
         100,
         {"check up left ticked"},
         true},
        {"right click on a check box",
         WM_RBUTTONDOWN,
         WM_RBUTTONUP,
         135,
         100,
         135,
         100,
         {"check up right clear"},
         false},
        {"check box released elsewhere", WM_LBUTTONDOWN, WM_LBUTTONUP, 135, 100, 60, 100, {}, false},
        {"disabled button swallows the press", WM_LBUTTONDOWN, WM_LBUTTONUP, 150, 70, 150, 70, {}, false},
        {"hidden panel's button is not there",
         WM_LBUTTONDOWN,
         WM_LBUTTONUP,
         20,
         210,
         20,
         210,
         {"form down 20,210"},
         false},
        {"background press goes to the form",
         WM_RBUTTONDOWN,
         WM_RBUTTONUP,
         107,
         30,
         107,
         30,
         {"form down 107,30"},
         false},
    };
    for (const Case& c : cases) {
        Fixture f;
        REQUIRE_WINDOW(f);
        f.Press(c.down, c.up, c.x, c.y, c.upX, c.upY);
        EXPECT_EQ(f.log, c.expected) << c.name;
        EXPECT_EQ(f.check.Checked(), c.ticked) << c.name;
        EXPECT_EQ(GetCapture(), nullptr) << c.name;
    }
}

TEST(FormWindow, Keys_ReachTheFocusedControl_TypedCharactersThroughKeyPress) {
    Fixture f;
    REQUIRE_WINDOW(f);
    std::vector<char16_t> typed;
    f.combo.OnKeyPress = [&](ui::TControl&, char16_t& key) {
        typed.push_back(key);
        key = 0;  // the program discards typed characters
    };
    // A click between "5" and "0" focuses the box and puts the caret there.
    f.Press(WM_LBUTTONDOWN, WM_LBUTTONUP, 165, 120, 165, 120);
    EXPECT_EQ(f.combo.CaretPos(), 1);
    SendMessageW(f.Hwnd(), WM_CHAR, L'7', 0);
    EXPECT_EQ(typed, std::vector<char16_t>{u'7'});
    EXPECT_EQ(f.combo.Text(), "50");

    SendMessageW(f.Hwnd(), WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_EQ(f.combo.Text(), "5");

    // F4 opens the list; the keys then move in it and Enter chooses, a change by the user.
    f.log.clear();
    SendMessageW(f.Hwnd(), WM_KEYDOWN, VK_F4, 0);
    SendMessageW(f.Hwnd(), WM_KEYDOWN, VK_END, 0);
    SendMessageW(f.Hwnd(), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(f.log, std::vector<std::string>{"change 100"});
    EXPECT_EQ(f.combo.ItemIndex(), 3);

    // Tab goes round the enabled controls in creation order (from the combo box back to the
    // first button, then the check box); Space clicks a button and ticks a check box, the latter
    // without the mouse handler.
    f.log.clear();
    SendMessageW(f.Hwnd(), WM_KEYDOWN, VK_TAB, 0);
    SendMessageW(f.Hwnd(), WM_KEYDOWN, VK_SPACE, 0);
    SendMessageW(f.Hwnd(), WM_KEYDOWN, VK_TAB, 0);
    SendMessageW(f.Hwnd(), WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_EQ(f.log, std::vector<std::string>{"click"});
    EXPECT_TRUE(f.check.Checked());
}

TEST(FormWindow, MovedToAMonitorOfAnotherDpi_ScalesItsFrameAndLayout) {
    Fixture f;
    REQUIRE_WINDOW(f);
    RECT suggested{100, 80, 100 + 335, 80 + 528};
    SendMessageW(f.Hwnd(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    RECT outer{}, client{};
    GetWindowRect(f.Hwnd(), &outer);
    GetClientRect(f.Hwnd(), &client);
    EXPECT_EQ(outer.left, 100);
    EXPECT_EQ(outer.top, 80);
    EXPECT_EQ(outer.right - outer.left, 335);  // 223 at 150 %
    EXPECT_EQ(outer.bottom - outer.top, 528);
    EXPECT_EQ(client.right, 323);   // 6-pixel borders
    EXPECT_EQ(client.bottom, 484);  // 38-pixel title bar
    EXPECT_EQ(f.form.Width(), 223) << "the program keeps its 96-DPI layout values";

    f.Press(WM_LBUTTONDOWN, WM_LBUTTONUP, 95, 85, 95, 85);  // the button's far corner, scaled
    EXPECT_EQ(f.log, std::vector<std::string>{"click"});
}

TEST(FormWindow, PointerOverAnImage_EntersAndLeavesIt) {
    Fixture f;
    REQUIRE_WINDOW(f);
    SendMessageW(f.Hwnd(), WM_MOUSEMOVE, 0, f.At(15, 150));
    SendMessageW(f.Hwnd(), WM_MOUSEMOVE, 0, f.At(20, 152));
    SendMessageW(f.Hwnd(), WM_MOUSEMOVE, 0, f.At(100, 150));
    EXPECT_EQ(f.log, (std::vector<std::string>{"enter", "leave"}));
}

TEST(FormWindow, MovedByTheUser_WritesItsPositionBack_AndClosingLeavesTheDecisionToTheProgram) {
    Fixture f;
    REQUIRE_WINDOW(f);
    SetWindowPos(f.Hwnd(), nullptr, 140, 90, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(f.form.Left(), 140);
    EXPECT_EQ(f.form.Top(), 90);
    RECT r{};
    GetWindowRect(f.Hwnd(), &r);
    EXPECT_EQ(r.left, 140);

    f.form.SetLeft(200);  // the program places it
    GetWindowRect(f.Hwnd(), &r);
    EXPECT_EQ(r.left, 200);
    EXPECT_EQ(r.top, 90);

    SendMessageW(f.Hwnd(), WM_CLOSE, 0, 0);
    EXPECT_EQ(f.log, std::vector<std::string>{"close"});
    EXPECT_TRUE(IsWindow(f.Hwnd())) << "the window lives on; the program ends it";
}

TEST(FormWindow, ChangesWhilePaintingIsDeferred_AreDrawnAtTheOutermostEnd_WithoutAPaintMessage) {
    Fixture f;
    REQUIRE_WINDOW(f);
    f.form.Show();
    UpdateWindow(f.Hwnd());
    // A point on the first button's face, clear of its caption.
    RECT client{};
    GetClientRect(f.Hwnd(), &client);
    const POINT at{MulDiv(16, client.right, 215), MulDiv(70, client.bottom, 323)};
    auto pixel = [&] {
        HDC dc = GetDC(f.Hwnd());
        const COLORREF c = GetPixel(dc, at.x, at.y);
        ReleaseDC(f.Hwnd(), dc);
        return c;
    };
    auto invalidated = [&] {
        RECT r{};
        return GetUpdateRect(f.Hwnd(), &r, FALSE) != FALSE;
    };
    const COLORREF enabled = pixel();
    if (enabled == CLR_INVALID) GTEST_SKIP() << "the window's pixels cannot be read here";

    BeginDeferredPainting();
    BeginDeferredPainting();
    f.button.SetEnabled(false);
    EndDeferredPainting();
    EXPECT_EQ(pixel(), enabled) << "an inner end draws nothing yet";
    EndDeferredPainting();
    EXPECT_FALSE(invalidated()) << "drawn at once, no WM_PAINT left to come";
    const COLORREF disabled = pixel();
    EXPECT_NE(disabled, enabled);

    // A modal loop that opens meanwhile gets what was collected drawn at once; until it closes
    // the window invalidates as usual, since only the box's own loop runs.
    BeginDeferredPainting();
    f.button.SetEnabled(true);
    SuspendDeferredPainting();
    EXPECT_EQ(pixel(), enabled);
    f.button.SetEnabled(false);
    EXPECT_TRUE(invalidated());
    ResumeDeferredPainting();
    EndDeferredPainting();
    UpdateWindow(f.Hwnd());
    EXPECT_EQ(pixel(), disabled) << "the direct drawing and WM_PAINT draw the same pixels";
}

TEST(FormWindow, AnotherWindowPlacedByItsShowHandler_IsKeptOnTheDesktopAtItsFirstShowingOnly) {
    ui::TForm form{"TForm2", "Form2", 324, 201};
    form.BorderIcons = false;
    form.OnShow = [&] {
        form.SetLeft(-54);  // over a main window at the desktop's left edge
        form.SetTop(-10);
    };
    std::unique_ptr<FormWindow> window;
    try {
        window = CreateFormWindow(form, GetModuleHandleW(nullptr));
    } catch (const std::exception&) {
        GTEST_SKIP() << "no display to create windows on";
    }
    auto pump = [] {
        MSG msg;
        for (int i = 0; i < 20; ++i) {
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            Sleep(5);
        }
    };
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    GetMonitorInfoW(MonitorFromWindow(window->Handle(), MONITOR_DEFAULTTONEAREST), &mi);

    form.Show();
    pump();
    EXPECT_EQ(form.Left(), mi.rcWork.left);
    EXPECT_EQ(form.Top(), mi.rcWork.top);
    RECT r{};
    GetWindowRect(window->Handle(), &r);
    EXPECT_EQ(r.left, mi.rcWork.left);

    form.Hide();
    form.Show();
    pump();
    EXPECT_EQ(form.Left(), -54) << "later showings keep the program's own place";
}

}  // namespace
}  // namespace tappero::win32
