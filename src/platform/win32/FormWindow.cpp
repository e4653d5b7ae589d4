// The real window of a form: frame and controls drawn by the skinned layer into one back buffer,
// user input turned into the controls' own actions, and the form's outer bounds kept in step.
#include "FormWindow.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <set>
#include <unordered_map>
#include <vector>

#include "PaintControls.h"
#include "Pictures.h"
#include "Skin.h"

namespace tappero::win32 {

namespace {

constexpr UINT_PTR kCaretTimer = 1;
// The main window is centred on the desktop when first shown; other windows are placed by the
// program.
constexpr char kMainWindowClass[] = "TZelmarTappero1";

ui::TSkinManager* g_skin = nullptr;

const SkinLook& CurrentSkin() {
    if (!g_skin) return SkinByName("");
    return g_skin->Active() ? SkinByName(g_skin->SkinName()) : PlainSkin();
}

int SystemDpi() {
    HDC dc = GetDC(nullptr);
    const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 0;
    if (dc) ReleaseDC(nullptr, dc);
    return dpi > 0 ? dpi : 96;
}

// Windows 10 1607 and later know each window's DPI; older ones have the system DPI only.
int WindowDpi(HWND hwnd) {
    using Fn = UINT(WINAPI*)(HWND);
    static const Fn fn = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    const int dpi = fn && hwnd ? static_cast<int>(fn(hwnd)) : 0;
    return dpi > 0 ? dpi : SystemDpi();
}

bool Focusable(const ui::TControl& c) {
    switch (c.GetKind()) {
        case ui::Kind::Button:
        case ui::Kind::CheckBox:
        case ui::Kind::ComboBox:
        case ui::Kind::Edit: return true;
        default: return false;
    }
}

RECT Union(const RECT& a, const RECT& b) {
    if (IsRectEmpty(&a)) return b;
    if (IsRectEmpty(&b)) return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

class FormWindowImpl;
std::vector<FormWindowImpl*> g_windows;

class FormWindowImpl final : public FormWindow, public ui::FormView {
public:
    FormWindowImpl(ui::TForm& form, HINSTANCE instance);
    ~FormWindowImpl() override;
    HWND Handle() const override { return hwnd_; }

    void ControlChanged(ui::TControl& control, ui::Prop prop) override;
    void FormChanged(ui::Prop prop) override;
    void BeginMove() override;
    void Invalidate() override;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);

    PaintState State() const;
    SIZE WindowSize() const;
    void Paint();
    void PaintNonClient();
    void InvalidateWindowRect(const RECT& r);
    void InvalidateControl(const ui::TControl& c);
    RECT RectOf(const ui::TControl& c) const;
    POINT ToLogical(POINT client) const;

    void ApplyBounds();
    void CentreOnWorkArea();
    void WriteBackPosition();
    void SetDpi(int dpi);

    void MouseMove(POINT client);
    void SetHot(ui::TControl* c);
    void ButtonDown(ui::MouseButton button, POINT client);
    void ButtonUp(ui::MouseButton button, POINT client);
    void KeyDown(UINT vk, bool system);
    void Char(wchar_t ch);
    void SetFocusControl(ui::TControl* c);
    void MoveFocus(bool back);
    void OpenDropDown(ui::TComboBox& combo);
    void UpdateCaretTimer();
    void ForgetControl(const ui::TControl& c);

    void CreateTooltip();
    void UpdateTooltip();

    void NcButtonDown(TitleBox box);
    void SetTitleHot(TitleBox box);

    ui::TForm& form_;
    HINSTANCE instance_;
    HWND hwnd_ = nullptr;
    HWND tooltip_ = nullptr;
    HICON smallIcon_ = nullptr;
    int dpi_ = 96;
    bool active_ = false;

    Canvas canvas_;
    FontCache fonts_;
    Pictures pictures_;
    DropDownList dropDown_;
    std::unordered_map<const ui::TControl*, RECT> drawn_;

    ui::TControl* hot_ = nullptr;
    ui::TControl* pressed_ = nullptr;
    ui::MouseButton pressedButton_ = ui::MouseButton::Left;
    bool pressedInside_ = false;
    ui::TControl* focused_ = nullptr;
    bool showFocus_ = false;
    bool caretOn_ = false;
    bool caretTimer_ = false;
    bool trackingLeave_ = false;
    bool tipsOff_ = false;
    bool trackingNcLeave_ = false;
    TitleBox titleHot_ = TitleBox::None;
    TitleBox titlePressed_ = TitleBox::None;
    bool titlePressedInside_ = false;

    // Echo guards: our own SetWindowPos must not write back, and the form's write-back must not
    // move the window again.
    bool applying_ = false;
    bool writingBack_ = false;
    POINT physical_{0, 0};
    POINT logical_{0, 0};
    bool centred_ = false;
};

FormWindowImpl::FormWindowImpl(ui::TForm& form, HINSTANCE instance) : form_(form), instance_(instance) {
    const std::wstring cls = Wide(form.ClassName());
    static std::set<std::wstring> registered;
    if (!registered.count(cls)) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = &FormWindowImpl::Proc;
        wc.hInstance = instance;
        wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
        wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                   GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
        wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
        wc.lpszClassName = cls.c_str();
        if (RegisterClassExW(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS) registered.insert(cls);
    }
    DWORD style = WS_POPUP | WS_CLIPCHILDREN;
    if (form.BorderIcons) style |= WS_SYSMENU | WS_MINIMIZEBOX;
    dpi_ = SystemDpi();
    hwnd_ = CreateWindowExW(WS_EX_APPWINDOW, cls.c_str(), Wide(form.Caption()).c_str(), style,
                            MulDiv(form.Left(), dpi_, 96), MulDiv(form.Top(), dpi_, 96), MulDiv(form.Width(), dpi_, 96),
                            MulDiv(form.Height(), dpi_, 96), nullptr, nullptr, instance, this);
    if (!hwnd_) throw ui::Error("Cannot create the window " + form.ClassName());
    smallIcon_ = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, 16, 16, LR_SHARED));
    g_windows.push_back(this);
    form_.SetView(this);
    SetDpi(WindowDpi(hwnd_));
    CreateTooltip();
    ApplyBounds();
}

FormWindowImpl::~FormWindowImpl() {
    dropDown_.Close();
    if (form_.View() == this) form_.SetView(nullptr);
    g_windows.erase(std::remove(g_windows.begin(), g_windows.end(), this), g_windows.end());
    if (hwnd_) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
}

// ---- geometry ----

SIZE FormWindowImpl::WindowSize() const {
    RECT r{};
    GetWindowRect(hwnd_, &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

PaintState FormWindowImpl::State() const {
    PaintState st;
    st.skin = &CurrentSkin();
    st.metrics.dpi = dpi_;
    st.active = active_;
    st.hot = hot_;
    st.pressed = pressed_ && pressedInside_ && pressedButton_ == ui::MouseButton::Left ? pressed_ : nullptr;
    st.focused = GetFocus() == hwnd_ ? focused_ : nullptr;
    st.showFocus = showFocus_;
    st.caretOn = caretOn_;
    st.titleHot = titleHot_;
    st.titlePressed = titlePressedInside_ ? titlePressed_ : TitleBox::None;
    st.smallIcon = smallIcon_;
    return st;
}

RECT FormWindowImpl::RectOf(const ui::TControl& c) const {
    Metrics m{dpi_};
    return VisibleRect(c, m, WindowSize());
}

POINT FormWindowImpl::ToLogical(POINT client) const {
    return POINT{MulDiv(client.x, 96, dpi_), MulDiv(client.y, 96, dpi_)};
}

void FormWindowImpl::InvalidateWindowRect(const RECT& r) {
    if (IsRectEmpty(&r)) return;
    Metrics m{dpi_};
    RECT client = r;
    OffsetRect(&client, -m.Border(), -m.Title());
    InvalidateRect(hwnd_, &client, FALSE);
}

void FormWindowImpl::InvalidateControl(const ui::TControl& c) { InvalidateWindowRect(RectOf(c)); }

// ---- painting ----

void FormWindowImpl::Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd_, &ps);
    const SIZE size = WindowSize();
    canvas_.Resize(size.cx, size.cy);
    Metrics m{dpi_};
    RECT area = ps.rcPaint;
    OffsetRect(&area, m.Border(), m.Title());
    canvas_.ResetClip(area);
    PaintClient(canvas_, form_, State(), fonts_, pictures_);
    GdiFlush();
    BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left, ps.rcPaint.bottom - ps.rcPaint.top,
           canvas_.Dc(), area.left, area.top, SRCCOPY);
    EndPaint(hwnd_, &ps);
}

void FormWindowImpl::PaintNonClient() {
    const SIZE size = WindowSize();
    canvas_.Resize(size.cx, size.cy);
    canvas_.ResetClip(RECT{0, 0, size.cx, size.cy});
    PaintFrame(canvas_, form_, State(), fonts_);
    GdiFlush();
    WindowDc dc(hwnd_, true);
    if (!dc.Get()) return;
    Metrics m{dpi_};
    ExcludeClipRect(dc.Get(), m.Border(), m.Title(), size.cx - m.Border(), size.cy - m.Border());
    BitBlt(dc.Get(), 0, 0, size.cx, size.cy, canvas_.Dc(), 0, 0, SRCCOPY);
}

// ---- the view ----

void FormWindowImpl::ControlChanged(ui::TControl& control, ui::Prop prop) {
    if (!hwnd_) return;
    // The last drawn place of the control, or its parent's area when it is not known (it may
    // have moved with its parent since).
    RECT old{};
    if (auto it = drawn_.find(&control); it != drawn_.end()) old = it->second;
    else if (control.Parent()) old = RectOf(*control.Parent());
    else {
        Metrics m{dpi_};
        const SIZE s = WindowSize();
        old = RECT{m.Border(), m.Title(), s.cx - m.Border(), s.cy - m.Border()};
    }
    const RECT now = RectOf(control);
    drawn_[&control] = now;
    if (prop == ui::Prop::Bounds) {
        // Children moved along: their remembered places are stale now.
        std::vector<const ui::TControl*> stack(control.Children().begin(), control.Children().end());
        while (!stack.empty()) {
            const ui::TControl* c = stack.back();
            stack.pop_back();
            drawn_.erase(c);
            stack.insert(stack.end(), c->Children().begin(), c->Children().end());
        }
    }
    InvalidateWindowRect(Union(old, now));
    if (!control.Showing() || !control.Enabled()) ForgetControl(control);
    if (dropDown_.Combo() == &control && (prop == ui::Prop::Items || prop == ui::Prop::Bounds)) dropDown_.Close();
    if (prop == ui::Prop::Hint && hot_ == &control) UpdateTooltip();
    if (prop == ui::Prop::Bounds && hot_ == &control) UpdateTooltip();
}

void FormWindowImpl::ForgetControl(const ui::TControl& c) {
    // A control that went away (hidden, disabled) keeps no hover, press, focus or list.
    auto within = [&](const ui::TControl* x) {
        for (; x; x = x->Parent())
            if (x == &c) return true;
        return false;
    };
    if (within(hot_)) SetHot(nullptr);
    if (within(pressed_)) pressed_ = nullptr;
    if (within(focused_) && (!c.Showing() || !focused_->Enabled())) SetFocusControl(nullptr);
    if (dropDown_.Combo() && within(dropDown_.Combo())) dropDown_.Close();
}

void FormWindowImpl::FormChanged(ui::Prop prop) {
    if (!hwnd_) return;
    switch (prop) {
        case ui::Prop::Bounds:
            if (!writingBack_) ApplyBounds();
            break;
        case ui::Prop::Visible:
            if (form_.Visible()) {
                if (!centred_ && form_.ClassName() == kMainWindowClass && !form_.FirstShowDone) {
                    CentreOnWorkArea();
                    form_.FirstShowDone = true;
                }
                centred_ = true;
                ShowWindow(hwnd_, SW_SHOW);
            } else {
                dropDown_.Close();
                ShowWindow(hwnd_, SW_HIDE);
            }
            break;
        case ui::Prop::Caption:
            SetWindowTextW(hwnd_, Wide(form_.Caption()).c_str());
            PaintNonClient();
            break;
        default: Invalidate(); break;
    }
}

void FormWindowImpl::BeginMove() {
    if (!hwnd_) return;
    dropDown_.Close();
    pressed_ = nullptr;
    ReleaseCapture();
    SendMessageW(hwnd_, WM_SYSCOMMAND, 0xF012, 0);  // SC_MOVE with the title bar's hit code
}

void FormWindowImpl::Invalidate() {
    if (!hwnd_) return;
    dropDown_.Close();
    drawn_.clear();
    RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE);
    if (tooltip_) {
        const SkinLook& skin = CurrentSkin();
        SendMessageW(tooltip_, TTM_SETTIPBKCOLOR, skin.hintBack, 0);
        SendMessageW(tooltip_, TTM_SETTIPTEXTCOLOR, skin.hintText, 0);
    }
}

// ---- position and size ----

void FormWindowImpl::ApplyBounds() {
    // A position that the form got from this window maps back to the same pixel.
    const int x = form_.Left() == logical_.x ? physical_.x : MulDiv(form_.Left(), dpi_, 96);
    const int y = form_.Top() == logical_.y ? physical_.y : MulDiv(form_.Top(), dpi_, 96);
    applying_ = true;
    SetWindowPos(hwnd_, nullptr, x, y, MulDiv(form_.Width(), dpi_, 96), MulDiv(form_.Height(), dpi_, 96),
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    applying_ = false;
    physical_ = POINT{x, y};
    logical_ = POINT{form_.Left(), form_.Top()};
    drawn_.clear();
    RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
}

void FormWindowImpl::CentreOnWorkArea() {
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &mi);
    const RECT& work = mi.rcWork;
    const SIZE s = WindowSize();
    const int x = work.left + (work.right - work.left - s.cx) / 2;
    const int y = work.top + (work.bottom - work.top - s.cy) / 2;
    applying_ = true;
    SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
    applying_ = false;
    WriteBackPosition();
}

void FormWindowImpl::WriteBackPosition() {
    RECT r{};
    GetWindowRect(hwnd_, &r);
    physical_ = POINT{r.left, r.top};
    logical_ = POINT{MulDiv(r.left, 96, dpi_), MulDiv(r.top, 96, dpi_)};
    writingBack_ = true;
    form_.SetLeft(logical_.x);
    form_.SetTop(logical_.y);
    writingBack_ = false;
}

void FormWindowImpl::SetDpi(int dpi) {
    if (dpi <= 0) dpi = 96;
    dpi_ = dpi;
    drawn_.clear();
    if (tooltip_) {
        SendMessageW(tooltip_, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_.Get(ui::Font{}, dpi_)), FALSE);
        SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, MulDiv(320, dpi_, 96));
    }
}

// ---- tooltips ----

void FormWindowImpl::CreateTooltip() {
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, instance_,
                               nullptr);
    if (!tooltip_) return;
    TTTOOLINFOW ti{};
    ti.cbSize = TTTOOLINFOW_V2_SIZE;
    ti.uFlags = TTF_SUBCLASS;
    ti.hwnd = hwnd_;
    ti.uId = 1;
    ti.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    SetDpi(dpi_);
    const SkinLook& skin = CurrentSkin();
    SendMessageW(tooltip_, TTM_SETTIPBKCOLOR, skin.hintBack, 0);
    SendMessageW(tooltip_, TTM_SETTIPTEXTCOLOR, skin.hintText, 0);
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
            combo->SetCaretPos(ComboCaretAt(*combo, m, fonts_.Get(combo->GetFont(), dpi_), canvas_.Dc(), w.x));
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
    const bool want = focused_ && focused_->GetKind() == ui::Kind::ComboBox && GetFocus() == hwnd_;
    if (want && !caretTimer_) {
        SetTimer(hwnd_, kCaretTimer, GetCaretBlinkTime(), nullptr);
    } else if (!want && caretTimer_) {
        KillTimer(hwnd_, kCaretTimer);
    }
    caretTimer_ = want;
}

void FormWindowImpl::MoveFocus(bool back) {
    std::vector<ui::TControl*> order;
    for (const auto& c : form_.AllControls())
        if (Focusable(*c) && c->Showing() && c->Enabled()) order.push_back(c.get());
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

// ---- the window procedure ----

LRESULT CALLBACK FormWindowImpl::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        static_cast<FormWindowImpl*>(cs->lpCreateParams)->hwnd_ = hwnd;
    }
    auto* self = reinterpret_cast<FormWindowImpl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
    if (msg == WM_NCDESTROY) {
        // The tooltip, owned by this window, is gone with it.
        self->tooltip_ = nullptr;
        self->hwnd_ = nullptr;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    try {
        return self->Handle(msg, wp, lp);
    } catch (const std::exception& e) {
        // Handlers report their own errors; whatever else fails is dropped here, since nothing
        // may unwind through the system's message dispatch.
        OutputDebugStringA(e.what());
    } catch (...) {
        OutputDebugStringA("Tappero: failure in a window procedure");
    }
    return 0;
}

LRESULT FormWindowImpl::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    Metrics m{dpi_};
    switch (msg) {
        case WM_NCCALCSIZE: {
            RECT* r = wp ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lp)->rgrc[0] : reinterpret_cast<RECT*>(lp);
            r->left += m.Border();
            r->right -= m.Border();
            r->top += m.Title();
            r->bottom -= m.Border();
            if (r->right < r->left) r->right = r->left;
            if (r->bottom < r->top) r->bottom = r->top;
            return 0;
        }
        case WM_NCHITTEST: {
            RECT win{};
            GetWindowRect(hwnd_, &win);
            const POINT p{GET_X_LPARAM(lp) - win.left, GET_Y_LPARAM(lp) - win.top};
            const SIZE s{win.right - win.left, win.bottom - win.top};
            if (p.x < 0 || p.y < 0 || p.x >= s.cx || p.y >= s.cy) return HTNOWHERE;
            if (p.y >= m.Title() && p.x >= m.Border() && p.x < s.cx - m.Border() && p.y < s.cy - m.Border())
                return HTCLIENT;
            if (p.y < m.Title() && p.y >= m.S(1)) {
                switch (TitleBoxAt(form_, m, s, p)) {
                    case TitleBox::Close: return HTCLOSE;
                    case TitleBox::Minimize: return HTMINBUTTON;
                    default: break;
                }
                if (form_.BorderIcons && p.x < m.S(24)) return HTSYSMENU;
                return HTCAPTION;
            }
            return HTBORDER;
        }
        case WM_NCPAINT: PaintNonClient(); return 0;
        case WM_NCACTIVATE:
            active_ = wp != FALSE;
            PaintNonClient();
            return TRUE;
        case WM_ACTIVATE:
            if (LOWORD(wp) == WA_INACTIVE) dropDown_.Close();
            break;
        case WM_NCMOUSEMOVE: {
            if (!trackingNcLeave_) {
                TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE | TME_NONCLIENT, hwnd_, 0};
                trackingNcLeave_ = TrackMouseEvent(&tme) != FALSE;
            }
            SetTitleHot(wp == HTCLOSE ? TitleBox::Close : wp == HTMINBUTTON ? TitleBox::Minimize : TitleBox::None);
            SetHot(nullptr);
            break;
        }
        case WM_NCMOUSELEAVE:
            trackingNcLeave_ = false;
            SetTitleHot(TitleBox::None);
            return 0;
        case WM_NCLBUTTONDOWN:
            dropDown_.Close();
            if (wp == HTCLOSE || wp == HTMINBUTTON) {
                NcButtonDown(wp == HTCLOSE ? TitleBox::Close : TitleBox::Minimize);
                return 0;
            }
            break;
        case WM_NCLBUTTONDBLCLK:
            if (wp == HTCLOSE || wp == HTMINBUTTON) return 0;
            break;
        case WM_PAINT: Paint(); return 0;
        case WM_ERASEBKGND: return 1;
        case WM_MOUSEMOVE: MouseMove(POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}); return 0;
        case WM_MOUSELEAVE:
            trackingLeave_ = false;
            if (!pressed_) SetHot(nullptr);
            return 0;
        case WM_LBUTTONDOWN: ButtonDown(ui::MouseButton::Left, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}); return 0;
        case WM_RBUTTONDOWN: ButtonDown(ui::MouseButton::Right, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}); return 0;
        case WM_MBUTTONDOWN: ButtonDown(ui::MouseButton::Middle, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}); return 0;
        case WM_LBUTTONUP: ButtonUp(ui::MouseButton::Left, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}); return 0;
        case WM_RBUTTONUP: ButtonUp(ui::MouseButton::Right, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}); return 0;
        case WM_MBUTTONUP: ButtonUp(ui::MouseButton::Middle, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}); return 0;
        case WM_CAPTURECHANGED:
            if (reinterpret_cast<HWND>(lp) != hwnd_) {
                if (pressed_) InvalidateControl(*pressed_);
                pressed_ = nullptr;
                if (titlePressed_ != TitleBox::None) {
                    titlePressed_ = TitleBox::None;
                    titlePressedInside_ = false;
                    PaintNonClient();
                }
            }
            return 0;
        case WM_SETCURSOR:
            if (LOWORD(lp) == HTCLIENT && hot_ && hot_->OnClick && hot_->Enabled() &&
                (hot_->GetKind() == ui::Kind::Panel || hot_->GetKind() == ui::Kind::Image)) {
                SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32649)));  // IDC_HAND
                return TRUE;
            }
            break;
        case WM_KEYDOWN: KeyDown(static_cast<UINT>(wp), false); return 0;
        case WM_SYSKEYDOWN: KeyDown(static_cast<UINT>(wp), true); break;  // Alt+F4 and the menu go on
        case WM_CHAR: Char(static_cast<wchar_t>(wp)); return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            if (msg == WM_KILLFOCUS) dropDown_.Close();
            UpdateCaretTimer();
            if (focused_) InvalidateControl(*focused_);
            return 0;
        case WM_TIMER:
            if (wp == kCaretTimer) {
                caretOn_ = !caretOn_;
                if (focused_) InvalidateControl(*focused_);
                return 0;
            }
            break;
        case WM_WINDOWPOSCHANGED: {
            const auto* wpos = reinterpret_cast<const WINDOWPOS*>(lp);
            if (!applying_ && !(wpos->flags & SWP_NOMOVE) && !IsIconic(hwnd_)) WriteBackPosition();
            if (!(wpos->flags & SWP_NOSIZE)) drawn_.clear();
            break;
        }
        case WM_DPICHANGED: {
            dropDown_.Close();
            SetDpi(HIWORD(wp));
            const RECT* suggested = reinterpret_cast<const RECT*>(lp);
            physical_ = POINT{suggested->left, suggested->top};
            logical_ = POINT{form_.Left(), form_.Top()};
            ApplyBounds();
            return 0;
        }
        case WM_CLOSE: form_.Close(); return 0;
        default: break;
    }
    return DefWindowProcW(hwnd_, msg, wp, lp);
}

}  // namespace

std::unique_ptr<FormWindow> CreateFormWindow(ui::TForm& form, HINSTANCE instance) {
    return std::make_unique<FormWindowImpl>(form, instance);
}

void SetSkinManager(ui::TSkinManager* skin) {
    g_skin = skin;
    if (!skin) return;
    auto previous = skin->OnChanged;
    skin->OnChanged = [previous] {
        if (previous) previous();
        for (FormWindowImpl* w : g_windows) w->Invalidate();
    };
    for (FormWindowImpl* w : g_windows) w->Invalidate();
}

}  // namespace tappero::win32
