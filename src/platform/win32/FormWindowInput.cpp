// Mouse, keyboard, hints and the title bar's boxes of the skinned form windows.
// clang-format off
#include "FormWindowImpl.h"  // <windows.h> before the common controls
// clang-format on

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <vector>

namespace tappero::win32 {

// ---- tooltips ----

void FormWindowImpl::CreateTooltip() {
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                               WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, instance_, nullptr);
    if (!tooltip_) return;
    // No TTF_SUBCLASS: the window relays its mouse messages itself (RelayToTooltip). The
    // subclass would look up its data with a window property on every message the window gets,
    // each lookup a round trip to the Wine server, 60 times a second for the banner alone.
    TTTOOLINFOW ti{};
    ti.cbSize = TTTOOLINFOW_V2_SIZE;
    ti.hwnd = hwnd_;
    ti.uId = 1;
    ti.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    SetDpi(dpi_);
    const SkinLook& skin = CurrentSkin();
    SendMessageW(tooltip_, TTM_SETTIPBKCOLOR, skin.hintBack, 0);
    SendMessageW(tooltip_, TTM_SETTIPTEXTCOLOR, skin.hintText, 0);
}

void FormWindowImpl::RelayToTooltip(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP: {
            if (!tooltip_) return;
            MSG m{hwnd_, msg, wp, lp, 0, {}};
            SendMessageW(tooltip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
            return;
        }
        default: return;
    }
}

void FormWindowImpl::UpdateTooltip() {
    if (!tooltip_) return;
    SendMessageW(tooltip_, TTM_POP, 0, 0);
    const ui::TControl* hot = input_.Hot();
    const bool has = hot && !hot->Hint().empty();
    std::wstring text = has ? Widen(hot->Hint()) : L"";
    TTTOOLINFOW ti{};
    ti.cbSize = TTTOOLINFOW_V2_SIZE;
    ti.hwnd = hwnd_;
    ti.uId = 1;
    if (has) {
        Metrics m{dpi_};
        ti.rect = RectOf(*hot);
        OffsetRect(&ti.rect, -m.Border(), -m.Title());
    }
    SendMessageW(tooltip_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&ti));
    ti.lpszText = text.data();
    SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
}

// ---- mouse ----

void FormWindowImpl::MouseMove(POINT client) {
    if (titlePressed_ != TitleBox::Nothing) {
        Metrics m{dpi_};
        const POINT w{client.x + m.Border(), client.y + m.Title()};
        const bool inside = TitleBoxAt(form_, m, WindowSize(), w) == titlePressed_;
        if (inside != titlePressedInside_) {
            titlePressedInside_ = inside;
            PaintNonClient();
        }
        return;
    }
    if (tipsOff_ && !input_.List().IsOpen() && tooltip_) {
        SendMessageW(tooltip_, TTM_ACTIVATE, TRUE, 0);
        tipsOff_ = false;
    }
    if (!trackingLeave_) {
        TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, hwnd_, 0};
        trackingLeave_ = TrackMouseEvent(&tme) != FALSE;
    }
    const ui::TControl* before = input_.Hot();
    const POINT lp = ToLogical(client);
    input_.PointerMove(lp.x, lp.y);
    // The tooltip saw this move before the tool moved onto the new control: show it again.
    if (input_.Hot() != before && tooltip_) {
        MSG m{hwnd_, WM_MOUSEMOVE, 0, MAKELPARAM(client.x, client.y), 0, {}};
        SendMessageW(tooltip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
    }
}

void FormWindowImpl::ButtonDown(ui::MouseButton button, POINT client) {
    if (tooltip_) SendMessageW(tooltip_, TTM_POP, 0, 0);
    const POINT lp = ToLogical(client);
    input_.ButtonDown(button, lp.x, lp.y);
}

void FormWindowImpl::ButtonUp(ui::MouseButton button, POINT client) {
    if (titlePressed_ != TitleBox::Nothing) {
        const TitleBox box = titlePressed_;
        const bool inside = titlePressedInside_;
        titlePressed_ = TitleBox::Nothing;
        titlePressedInside_ = false;
        if (GetCapture() == hwnd_) ReleaseCapture();
        PaintNonClient();
        if (inside && button == ui::MouseButton::Left)
            PostMessageW(hwnd_, WM_SYSCOMMAND, box == TitleBox::Close ? SC_CLOSE : SC_MINIMIZE, 0);
        return;
    }
    const POINT lp = ToLogical(client);
    input_.ButtonUp(button, lp.x, lp.y);
}

int FormWindowImpl::CaretIndexAt(const ui::TComboBox& c, int x) {
    Metrics m{dpi_};
    const int windowX = m.Border() + m.S(ui::AbsoluteBounds(c).left + x);
    const SIZE size = WindowSize();
    canvas_.Resize(size.cx, size.cy);  // measures in the back buffer's device context
    GdiCanvas cv(canvas_, fonts_, &pictures_, dpi_);
    return ui::ComboCaretAt(cv, c, m.Look(), windowX);
}

void FormWindowImpl::BlinkCaret(bool on) {
    if (on)
        SetTimer(hwnd_, kCaretTimer, GetCaretBlinkTime(), nullptr);
    else
        KillTimer(hwnd_, kCaretTimer);
}

// ---- the open list of a combo box ----

void FormWindowImpl::SyncDropDown() {
    ui::DropDown& list = input_.List();
    if (!list.IsOpen()) {
        dropDown_.Close();
        return;
    }
    if (dropDown_.IsOpen()) {
        dropDown_.Refresh();
        return;
    }
    const ui::TComboBox& combo = *list.Combo();
    RECT r = RectOf(combo);
    RECT win{};
    GetWindowRect(hwnd_, &win);
    OffsetRect(&r, win.left, win.top);
    // No hint over the open list; the next pointer move over the window brings hints back.
    if (tooltip_) {
        SendMessageW(tooltip_, TTM_POP, 0, 0);
        SendMessageW(tooltip_, TTM_ACTIVATE, FALSE, 0);
        tipsOff_ = true;
    }
    dropDown_.Open(hwnd_, list, r, dpi_, CurrentSkin(), fonts_);
}

// ---- title bar ----

void FormWindowImpl::SetTitleHot(TitleBox box) {
    if (box == titleHot_) return;
    titleHot_ = box;
    PaintNonClient();
}

void FormWindowImpl::NcButtonDown(TitleBox box) {
    titlePressed_ = box;
    titlePressedInside_ = true;
    SetCapture(hwnd_);
    PaintNonClient();
}

}  // namespace tappero::win32
