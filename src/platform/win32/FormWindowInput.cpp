// Mouse, keyboard, hints and the title bar's boxes of the skinned form windows.
// clang-format off
#include "FormWindowImpl.h"  // <windows.h> before the common controls
// clang-format on

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <vector>

namespace tappero::win32 {

bool Focusable(const ui::TControl& c) {
    switch (c.GetKind()) {
        case ui::Kind::Button:
        case ui::Kind::CheckBox:
        case ui::Kind::ComboBox:
        case ui::Kind::Edit: return true;
        default: return false;
    }
}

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
    const bool has = hot_ && !hot_->Hint().empty();
    std::wstring text = has ? Wide(hot_->Hint()) : L"";
    TTTOOLINFOW ti{};
    ti.cbSize = TTTOOLINFOW_V2_SIZE;
    ti.hwnd = hwnd_;
    ti.uId = 1;
    if (has) {
        Metrics m{dpi_};
        ti.rect = RectOf(*hot_);
        OffsetRect(&ti.rect, -m.Border(), -m.Title());
    }
    SendMessageW(tooltip_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&ti));
    ti.lpszText = text.data();
    SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
}

// ---- mouse ----

void FormWindowImpl::SetHot(ui::TControl* c) {
    if (c == hot_) return;
    ui::TControl* old = hot_;
    hot_ = c;
    if (old) InvalidateControl(*old);
    if (c) InvalidateControl(*c);
    UpdateTooltip();
    // The image handlers may change pictures or show windows; they run last.
    if (old && old->GetKind() == ui::Kind::Image) static_cast<ui::TImage*>(old)->MouseLeave();
    if (c && c->GetKind() == ui::Kind::Image && hot_ == c) static_cast<ui::TImage*>(c)->MouseEnter();
}

void FormWindowImpl::MouseMove(POINT client) {
    if (titlePressed_ != TitleBox::None) {
        Metrics m{dpi_};
        const POINT w{client.x + m.Border(), client.y + m.Title()};
        const bool inside = TitleBoxAt(form_, m, WindowSize(), w) == titlePressed_;
        if (inside != titlePressedInside_) {
            titlePressedInside_ = inside;
            PaintNonClient();
        }
        return;
    }
    if (tipsOff_ && !dropDown_.IsOpen() && tooltip_) {
        SendMessageW(tooltip_, TTM_ACTIVATE, TRUE, 0);
        tipsOff_ = false;
    }
    if (!trackingLeave_) {
        TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, hwnd_, 0};
        trackingLeave_ = TrackMouseEvent(&tme) != FALSE;
    }
    const POINT lp = ToLogical(client);
    ui::TControl* hit = HitTest(form_, lp.x, lp.y);
    if (pressed_) {
        const bool inside = hit == pressed_;
        if (inside != pressedInside_) {
            pressedInside_ = inside;
            InvalidateControl(*pressed_);
        }
    }
    if (hit != hot_) {
        SetHot(hit);
        // The tooltip saw this move before the tool moved onto the new control: show it again.
        if (tooltip_) {
            MSG m{hwnd_, WM_MOUSEMOVE, 0, MAKELPARAM(client.x, client.y), 0, {}};
            SendMessageW(tooltip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
        }
    }
}

void FormWindowImpl::ButtonDown(ui::MouseButton button, POINT client) {
    dropDown_.Close();
    if (tooltip_) SendMessageW(tooltip_, TTM_POP, 0, 0);
    const POINT lp = ToLogical(client);
    ui::TControl* hit = HitTest(form_, lp.x, lp.y);
    if (hit && !hit->Enabled()) return;  // disabled controls swallow the press
    SetCapture(hwnd_);
    pressed_ = hit;
    pressedButton_ = button;
    pressedInside_ = true;
    if (hit) {
        if (button == ui::MouseButton::Left && Focusable(*hit)) SetFocusControl(hit);
        InvalidateControl(*hit);
        const ui::Rect b = AbsoluteBounds(*hit);
        hit->MouseDown(button, lp.x - b.left, lp.y - b.top);
    } else {
        form_.MouseDown(button, lp.x, lp.y);
    }
    // The handler may have started a window move, which ends with the capture gone.
    if (GetCapture() != hwnd_) {
        pressed_ = nullptr;
        return;
    }
    if (hit && hit == pressed_ && button == ui::MouseButton::Left && hit->GetKind() == ui::Kind::ComboBox &&
        hit->Showing() && hit->Enabled()) {
        auto* combo = static_cast<ui::TComboBox*>(hit);
        Metrics m{dpi_};
        const POINT w{client.x + m.Border(), client.y + m.Title()};
        const RECT arrow = ComboArrowRect(*combo, m);
        if (PtInRect(&arrow, w)) {
            pressed_ = nullptr;
            OpenDropDown(*combo);
        } else {
            WindowDc dc(hwnd_, false);
            combo->SetCaretPos(ComboCaretAt(*combo, m, fonts_.Get(combo->GetFont(), dpi_), dc.Get(), w.x));
            caretOn_ = true;
            UpdateCaretTimer();
        }
    }
}

void FormWindowImpl::ButtonUp(ui::MouseButton button, POINT client) {
    if (titlePressed_ != TitleBox::None) {
        const TitleBox box = titlePressed_;
        const bool inside = titlePressedInside_;
        titlePressed_ = TitleBox::None;
        titlePressedInside_ = false;
        if (GetCapture() == hwnd_) ReleaseCapture();
        PaintNonClient();
        if (inside && button == ui::MouseButton::Left)
            PostMessageW(hwnd_, WM_SYSCOMMAND, box == TitleBox::Close ? SC_CLOSE : SC_MINIMIZE, 0);
        return;
    }
    ui::TControl* target = pressed_;
    const bool sameButton = button == pressedButton_;
    pressed_ = nullptr;
    if (GetCapture() == hwnd_) ReleaseCapture();
    if (!target || !sameButton) return;
    InvalidateControl(*target);
    const POINT lp = ToLogical(client);
    if (HitTest(form_, lp.x, lp.y) != target || !target->Enabled()) return;
    const ui::Rect b = AbsoluteBounds(*target);
    const int x = lp.x - b.left, y = lp.y - b.top;
    switch (target->GetKind()) {
        case ui::Kind::CheckBox: target->MouseUp(button, x, y); break;  // toggles itself on the left button
        case ui::Kind::ComboBox:
        case ui::Kind::Edit: target->MouseUp(button, x, y); break;
        default:
            if (button == ui::MouseButton::Left) target->Click();
            target->MouseUp(button, x, y);
            break;
    }
}

// ---- keyboard ----

void FormWindowImpl::SetFocusControl(ui::TControl* c) {
    if (c == focused_) return;
    ui::TControl* old = focused_;
    focused_ = c;
    if (old) InvalidateControl(*old);
    if (c) InvalidateControl(*c);
    caretOn_ = c && c->GetKind() == ui::Kind::ComboBox;
    UpdateCaretTimer();
}

void FormWindowImpl::UpdateCaretTimer() {
    const bool want = focused_ && focused_->GetKind() == ui::Kind::ComboBox && hasFocus_;
    if (want && !caretTimer_) {
        SetTimer(hwnd_, kCaretTimer, GetCaretBlinkTime(), nullptr);
    } else if (!want && caretTimer_) {
        KillTimer(hwnd_, kCaretTimer);
    }
    caretTimer_ = want;
}

void FormWindowImpl::MoveFocus(bool back) {
    std::vector<ui::TControl*> order;
    for (const auto& c : form_.AllControls()) {
        // Controls parked beyond the client area (the closed settings panel) are not reachable.
        if (!Focusable(*c) || !c->Showing() || !c->Enabled()) continue;
        const RECT r = RectOf(*c);
        if (!IsRectEmpty(&r)) order.push_back(c.get());
    }
    if (order.empty()) return;
    auto it = std::find(order.begin(), order.end(), focused_);
    size_t i = it == order.end() ? (back ? order.size() - 1 : 0) : static_cast<size_t>(it - order.begin());
    if (it != order.end()) i = back ? (i + order.size() - 1) % order.size() : (i + 1) % order.size();
    SetFocusControl(order[i]);
}

void FormWindowImpl::OpenDropDown(ui::TComboBox& combo) {
    if (dropDown_.Combo() == &combo) {
        dropDown_.Close();
        return;
    }
    RECT r = RectOf(combo);
    RECT win{};
    GetWindowRect(hwnd_, &win);
    OffsetRect(&r, win.left, win.top);
    ui::TComboBox* target = &combo;
    // No hint over the open list; the next pointer move over the window brings hints back.
    if (tooltip_) {
        SendMessageW(tooltip_, TTM_POP, 0, 0);
        SendMessageW(tooltip_, TTM_ACTIVATE, FALSE, 0);
        tipsOff_ = true;
    }
    dropDown_.Open(hwnd_, combo, r, dpi_, CurrentSkin(), fonts_.Get(combo.GetFont(), dpi_),
                   [target](int index) { target->SelectItem(index); });
}

void FormWindowImpl::KeyDown(UINT vk, bool system) {
    if (dropDown_.IsOpen()) {
        dropDown_.Key(vk);
        return;
    }
    ui::TControl* f = focused_ && focused_->Showing() && focused_->Enabled() ? focused_ : nullptr;
    if (f && f->GetKind() == ui::Kind::Edit) static_cast<ui::TEdit*>(f)->KeyDown(static_cast<uint16_t>(vk));
    if (vk == VK_TAB && !system) {
        showFocus_ = true;
        MoveFocus(GetKeyState(VK_SHIFT) < 0);
        return;
    }
    if (!f || system) return;
    switch (f->GetKind()) {
        case ui::Kind::Button:
            if (vk == VK_SPACE || vk == VK_RETURN) f->Click();
            break;
        case ui::Kind::CheckBox:
            if (vk == VK_SPACE) static_cast<ui::TCheckBox*>(f)->KeyToggle();
            break;
        case ui::Kind::ComboBox: {
            auto* combo = static_cast<ui::TComboBox*>(f);
            if (vk == VK_F4) {
                OpenDropDown(*combo);
                return;
            }
            combo->KeyDown(static_cast<uint16_t>(vk));
            caretOn_ = true;
            break;
        }
        default: break;
    }
}

void FormWindowImpl::Char(wchar_t ch) {
    ui::TControl* f = focused_ && focused_->Showing() && focused_->Enabled() ? focused_ : nullptr;
    if (!f || f->GetKind() != ui::Kind::ComboBox || ch == L'\t' || dropDown_.IsOpen()) return;
    static_cast<ui::TComboBox*>(f)->KeyPress(static_cast<char16_t>(ch));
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
