// The real window of a form: frame and controls drawn by the skinned layer into one back buffer,
// user input turned into the controls' own actions, and the form's outer bounds kept in step.
#include "FormWindow.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "FormWindowImpl.h"

namespace tappero::win32 {

namespace {

ui::TSkinManager* g_skin = nullptr;
std::vector<FormWindowImpl*> g_windows;
// Depth of BeginDeferredPainting; the depths that modal loops suspended.
int g_deferDepth = 0;
std::vector<int> g_suspendedDepths;
std::function<void()> g_stateListener;

void PaintAllPending() {
    // A copy: drawing runs no handlers, but a window could still go away meanwhile.
    const std::vector<FormWindowImpl*> windows = g_windows;
    for (FormWindowImpl* w : windows) {
        if (std::find(g_windows.begin(), g_windows.end(), w) == g_windows.end()) continue;
        // Called from the tick window's procedure, which nothing may escape; a failed drawing
        // is retried whole by WM_PAINT.
        try {
            w->PaintPending();
        } catch (...) {
            InvalidateRect(w->Handle(), nullptr, FALSE);
        }
    }
}

}  // namespace

const SkinLook& CurrentSkin() {
    if (!g_skin) return ui::SkinByName("");
    return g_skin->Active() ? ui::SkinByName(g_skin->SkinName()) : ui::PlainSkin();
}

namespace {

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

RECT Union(const RECT& a, const RECT& b) {
    if (IsRectEmpty(&a)) return b;
    if (IsRectEmpty(&b)) return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

}  // namespace

FormWindowImpl::FormWindowImpl(ui::TForm& form, HINSTANCE instance) : WindowView(form), instance_(instance) {
    const std::wstring cls = Widen(form.ClassName());
    static std::set<std::wstring> registered;
    if (!registered.count(cls)) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = &FormWindowImpl::Proc;
        wc.hInstance = instance;
        wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
        wc.hIconSm =
            static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                          GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
        wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
        wc.lpszClassName = cls.c_str();
        if (RegisterClassExW(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS) registered.insert(cls);
    }
    DWORD style = WS_POPUP | WS_CLIPCHILDREN;
    if (form.BorderIcons) style |= WS_SYSMENU | WS_MINIMIZEBOX;
    dpi_ = SystemDpi();
    hwnd_ = CreateWindowExW(WS_EX_APPWINDOW, cls.c_str(), Widen(form.Caption()).c_str(), style,
                            MulDiv(form.Left(), dpi_, 96), MulDiv(form.Top(), dpi_, 96),
                            MulDiv(form.Width(), dpi_, 96), MulDiv(form.Height(), dpi_, 96), nullptr, nullptr,
                            instance, this);
    if (!hwnd_) throw tappero::Error("Cannot create the window " + form.ClassName());
    RefreshSize();
    g_windows.push_back(this);
    form_.SetView(this);
    SetDpi(WindowDpi(hwnd_));
    CreateTooltip();
    input_.List().OnChanged = [this] { SyncDropDown(); };
    ApplyBounds();
}

FormWindowImpl::~FormWindowImpl() {
    input_.List().OnChanged = nullptr;
    dropDown_.Close();
    if (!formGone_ && form_.View() == this) form_.SetView(nullptr);
    g_windows.erase(std::remove(g_windows.begin(), g_windows.end(), this), g_windows.end());
    if (hwnd_) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
}

// ---- geometry ----

SIZE FormWindowImpl::WindowSize() const { return size_; }

void FormWindowImpl::RefreshSize() {
    RECT r{};
    GetWindowRect(hwnd_, &r);
    size_ = SIZE{r.right - r.left, r.bottom - r.top};
}

PaintState FormWindowImpl::State() const {
    PaintState st = ui::StateOf(input_, CurrentSkin(), Metrics{dpi_}.Look());
    st.active = active_;
    st.titleHot = titleHot_;
    st.titlePressed = titlePressedInside_ ? titlePressed_ : TitleBox::Nothing;
    st.icon = smallIcon_.Get() != nullptr;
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
    if (g_deferDepth == 0) {
        InvalidateNow(r);
        return;
    }
    // Kept disjoint: an area that meets others absorbs them. A step of the banner meets its
    // last place, so it is drawn once as the union of the two.
    RECT merged = r;
    for (size_t i = 0; i < pending_.size();) {
        const RECT& p = pending_[i];
        if (p.left <= merged.right && merged.left <= p.right && p.top <= merged.bottom &&
            merged.top <= p.bottom) {
            merged = Union(merged, p);
            pending_.erase(pending_.begin() + static_cast<ptrdiff_t>(i));
            i = 0;  // the grown area may meet one that it missed before
        } else {
            ++i;
        }
    }
    pending_.push_back(merged);
}

void FormWindowImpl::InvalidateNow(const RECT& r) {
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
    if (!canvas_.Ready()) {
        // No back buffer: the skin's plain background at least, straight onto the window.
        const Color back = CurrentSkin().window.top;
        BrushHandle brush(CreateSolidBrush(back));
        FillRect(dc, &ps.rcPaint, brush.Get());
        EndPaint(hwnd_, &ps);
        return;
    }
    Metrics m{dpi_};
    RECT area = ps.rcPaint;
    OffsetRect(&area, m.Border(), m.Title());
    canvas_.ResetClip(PixelsOf(area));
    GdiCanvas cv(canvas_, fonts_, &pictures_, dpi_);
    ui::PaintClient(cv, form_, State(), size.cx, size.cy);
    GdiFlush();
    BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
           ps.rcPaint.bottom - ps.rcPaint.top, canvas_.Dc(), area.left, area.top, SRCCOPY);
    EndPaint(hwnd_, &ps);
}

void FormWindowImpl::PaintPending() {
    if (pending_.empty() || !hwnd_) return;
    std::vector<RECT> areas;
    areas.swap(pending_);
    // A hidden or minimised window shows nothing now; Windows keeps the areas for later.
    WindowDc dc(hwnd_, false);
    if (!IsWindowVisible(hwnd_) || IsIconic(hwnd_) || !dc.Get()) {
        for (const RECT& r : areas) InvalidateNow(r);
        return;
    }
    // Areas that other windows cover are left out, as WM_PAINT would leave them: they are
    // drawn when uncovered.
    Metrics m{dpi_};
    auto client = [&m](RECT r) {
        OffsetRect(&r, -m.Border(), -m.Title());
        return r;
    };
    areas.erase(std::remove_if(areas.begin(), areas.end(),
                               [&](const RECT& r) {
                                   const RECT c = client(r);
                                   return !RectVisible(dc.Get(), &c);
                               }),
                areas.end());
    if (areas.empty()) return;
    const SIZE size = WindowSize();
    canvas_.Resize(size.cx, size.cy);
    if (!canvas_.Ready()) {  // WM_PAINT draws what it can without the back buffer
        for (const RECT& r : areas) InvalidateNow(r);
        return;
    }
    const PaintState state = State();
    GdiCanvas cv(canvas_, fonts_, &pictures_, dpi_);
    for (const RECT& r : areas) {
        canvas_.ResetClip(PixelsOf(r));
        ui::PaintClient(cv, form_, state, size.cx, size.cy);
    }
    GdiFlush();
    for (const RECT& r : areas) {
        const RECT c = client(r);
        BitBlt(dc.Get(), c.left, c.top, c.right - c.left, c.bottom - c.top, canvas_.Dc(), r.left, r.top,
               SRCCOPY);
    }
}

void FormWindowImpl::PaintNonClient() {
    const SIZE size = WindowSize();
    canvas_.Resize(size.cx, size.cy);
    canvas_.ResetClip(ui::PixelRect{0, 0, size.cx, size.cy});
    GdiCanvas cv(canvas_, fonts_, &pictures_, dpi_, smallIcon_.Get());
    ui::PaintFrame(cv, form_.Caption(), form_.BorderIcons, State(), size.cx, size.cy);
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
    if (prop != ui::Prop::Visible && !control.Showing()) {
        // Nothing to redraw (the banner scrolls on behind the settings panel); where it was
        // drawn is forgotten, so showing it again repaints its parent's area.
        drawn_.erase(&control);
        input_.ControlChanged(control, prop);
        return;
    }
    // The last drawn place of the control, or its parent's area when it is not known (it may
    // have moved with its parent since).
    RECT old{};
    if (auto it = drawn_.find(&control); it != drawn_.end())
        old = it->second;
    else if (control.Parent())
        old = RectOf(*control.Parent());
    else {
        Metrics m{dpi_};
        const SIZE s = WindowSize();
        old = RECT{m.Border(), m.Title(), s.cx - m.Border(), s.cy - m.Border()};
    }
    const RECT now = RectOf(control);
    drawn_[&control] = now;
    if (prop == ui::Prop::Bounds) {
        // Children moved along: their remembered places are stale now.
        ui::ForEachDescendant(control, [this](const ui::TControl& c) { drawn_.erase(&c); });
    }
    InvalidateWindowRect(Union(old, now));
    input_.ControlChanged(control, prop);
    if ((prop == ui::Prop::Hint || prop == ui::Prop::Bounds) && input_.Hot() == &control) UpdateTooltip();
}

// The main window in the middle of its monitor's work area; the others over the main window,
// kept on the desktop.
void FormWindowImpl::PlaceFirstTime() {
    if (form_.IsMainWindow) {
        CentreOnWorkArea();
    } else {
        CentreOverMainWindow();
        KeepOnDesktop();
    }
}

void FormWindowImpl::ShowCaption() {
    SetWindowTextW(hwnd_, Widen(form_.Caption()).c_str());
    PaintNonClient();
}

void FormWindowImpl::ShowSystemMenu(bool atCursor) {
    if (!form_.BorderIcons) return;
    HMENU menu = GetSystemMenu(hwnd_, FALSE);
    if (!menu) return;
    // A window of fixed size: it moves, minimises, restores and closes, nothing else.
    const bool iconic = IsIconic(hwnd_) != FALSE;
    EnableMenuItem(menu, SC_RESTORE, MF_BYCOMMAND | (iconic ? MF_ENABLED : MF_GRAYED));
    EnableMenuItem(menu, SC_MOVE, MF_BYCOMMAND | (iconic ? MF_GRAYED : MF_ENABLED));
    EnableMenuItem(menu, SC_SIZE, MF_BYCOMMAND | MF_GRAYED);
    EnableMenuItem(menu, SC_MINIMIZE, MF_BYCOMMAND | (iconic ? MF_GRAYED : MF_ENABLED));
    EnableMenuItem(menu, SC_MAXIMIZE, MF_BYCOMMAND | MF_GRAYED);
    POINT at{};
    if (atCursor) {
        GetCursorPos(&at);
    } else {
        RECT win{};
        GetWindowRect(hwnd_, &win);
        Metrics m{dpi_};
        at = POINT{win.left + m.Border(), win.top + m.Title()};
    }
    input_.List().Close();
    const UINT flags = TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON;
    const UINT cmd = static_cast<UINT>(TrackPopupMenu(menu, flags, at.x, at.y, 0, hwnd_, nullptr));
    if (cmd) PostMessageW(hwnd_, WM_SYSCOMMAND, cmd, 0);
}

void FormWindowImpl::FormDestroyed() {
    // Nothing of the form may be drawn or touched from here on; the window only waits for its
    // own destruction.
    formGone_ = true;
    input_.List().Close();
    if (hwnd_) SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    g_windows.erase(std::remove(g_windows.begin(), g_windows.end(), this), g_windows.end());
    // The skin manager lives in a form: with the last form gone it is gone too.
    if (g_windows.empty()) g_skin = nullptr;
}

void FormWindowImpl::BeginMove() {
    if (!hwnd_) return;
    input_.List().Close();
    input_.PressLost();
    ReleaseCapture();
    SendMessageW(hwnd_, WM_SYSCOMMAND, 0xF012, 0);  // SC_MOVE with the title bar's hit code
}

void FormWindowImpl::Invalidate() {
    if (!hwnd_) return;
    input_.List().Close();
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
    const int w = MulDiv(form_.Width(), dpi_, 96), h = MulDiv(form_.Height(), dpi_, 96);
    applying_ = true;
    if (IsIconic(hwnd_)) {
        // Minimised: the new bounds are where it comes back (in work-area coordinates).
        WINDOWPLACEMENT place{};
        place.length = sizeof(place);
        GetWindowPlacement(hwnd_, &place);
        MONITORINFO mi{};
        mi.cbSize = sizeof(mi);
        GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &mi);
        const int wx = x - (mi.rcWork.left - mi.rcMonitor.left), wy = y - (mi.rcWork.top - mi.rcMonitor.top);
        place.rcNormalPosition = RECT{wx, wy, wx + w, wy + h};
        place.showCmd = IsWindowVisible(hwnd_) ? SW_SHOWMINNOACTIVE : SW_HIDE;
        SetWindowPlacement(hwnd_, &place);
    } else {
        SetWindowPos(hwnd_, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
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

void FormWindowImpl::CentreOverMainWindow() {
    for (const FormWindowImpl* w : g_windows) {
        const ui::TForm& main = w->form_;
        if (w == this || !main.IsMainWindow) continue;
        form_.SetLeft(ui::CentredOver(main.Left(), main.Width(), form_.Width()));
        form_.SetTop(ui::CentredOver(main.Top(), main.Height(), form_.Height()));
        return;
    }
}

void FormWindowImpl::KeepOnDesktop() {
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &mi);
    const int left = MulDiv(mi.rcWork.left, 96, dpi_), top = MulDiv(mi.rcWork.top, 96, dpi_);
    if (form_.Left() < left) form_.SetLeft(left);
    if (form_.Top() < top) form_.SetTop(top);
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
    const int icon = MulDiv(16, dpi_, 96);
    smallIcon_ =
        IconHandle(static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(1), IMAGE_ICON, icon, icon, 0)));
    if (tooltip_) {
        SendMessageW(tooltip_, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_.Get(ui::Font{}, dpi_)), FALSE);
        SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, MulDiv(320, dpi_, 96));
    }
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

// Each family of messages has its handler; one that returns nothing leaves the message to the
// default window procedure (some act first and still let it through).
LRESULT FormWindowImpl::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    RelayToTooltip(msg, wp, lp);
    std::optional<LRESULT> result = FrameMessage(msg, wp, lp);
    if (!result) result = MouseMessage(msg, wp, lp);
    if (!result) result = KeyboardMessage(msg, wp);
    if (!result) result = WindowMessage(msg, wp, lp);
    return result ? *result : DefWindowProcW(hwnd_, msg, wp, lp);
}

// The skinned frame: its size, what lies where, its drawing, the title bar's boxes and the window
// menu.
std::optional<LRESULT> FormWindowImpl::FrameMessage(UINT msg, WPARAM wp, LPARAM lp) {
    Metrics m{dpi_};
    switch (msg) {
        case WM_NCCALCSIZE: {
            RECT* r = wp ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lp)->rgrc[0] : reinterpret_cast<RECT*>(lp);
            if (wp) size_ = SIZE{r->right - r->left, r->bottom - r->top};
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
                return HTCAPTION;
            }
            return HTBORDER;
        }
        case WM_NCPAINT: PaintNonClient(); return 0;
        case WM_NCACTIVATE:
            active_ = wp != FALSE;
            PaintNonClient();
            return TRUE;
        case WM_NCMOUSEMOVE: {
            if (!trackingNcLeave_) {
                TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE | TME_NONCLIENT, hwnd_, 0};
                trackingNcLeave_ = TrackMouseEvent(&tme) != FALSE;
            }
            SetTitleHot(wp == HTCLOSE       ? TitleBox::Close
                        : wp == HTMINBUTTON ? TitleBox::Minimize
                                            : TitleBox::Nothing);
            input_.PointerLeft();
            return std::nullopt;
        }
        case WM_NCMOUSELEAVE:
            trackingNcLeave_ = false;
            SetTitleHot(TitleBox::Nothing);
            return 0;
        case WM_NCLBUTTONDOWN:
            input_.List().Close();
            if (wp == HTCLOSE || wp == HTMINBUTTON) {
                NcButtonDown(wp == HTCLOSE ? TitleBox::Close : TitleBox::Minimize);
                return 0;
            }
            return std::nullopt;
        case WM_NCRBUTTONDOWN:
            if (wp == HTCAPTION) return 0;  // the menu comes with the release
            return std::nullopt;
        case WM_NCRBUTTONUP:
            if (wp == HTCAPTION) {
                ShowSystemMenu(true);
                return 0;
            }
            return std::nullopt;
        case WM_CONTEXTMENU:
            if (reinterpret_cast<HWND>(wp) == hwnd_ && lp != -1 &&
                SendMessageW(hwnd_, WM_NCHITTEST, 0, lp) == HTCAPTION) {
                ShowSystemMenu(true);
                return 0;
            }
            return std::nullopt;
        case WM_SYSCOMMAND:
            // Alt+Space: the window menu at the title bar's left end.
            if ((wp & 0xFFF0) == SC_KEYMENU && lp == L' ') {
                ShowSystemMenu(false);
                return 0;
            }
            return std::nullopt;
        case WM_NCLBUTTONDBLCLK:
            if (wp == HTCLOSE || wp == HTMINBUTTON) return 0;
            return std::nullopt;
        default: return std::nullopt;
    }
}

// The pointer over the client area: the widgets' own rules, the mouse capture, the hand cursor.
std::optional<LRESULT> FormWindowImpl::MouseMessage(UINT msg, WPARAM wp, LPARAM lp) {
    const POINT at{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    switch (msg) {
        case WM_MOUSEMOVE: MouseMove(at); return 0;
        case WM_MOUSELEAVE:
            trackingLeave_ = false;
            input_.PointerLeft();
            return 0;
        case WM_LBUTTONDOWN: ButtonDown(ui::MouseButton::Left, at); return 0;
        case WM_RBUTTONDOWN: ButtonDown(ui::MouseButton::Right, at); return 0;
        case WM_MBUTTONDOWN: ButtonDown(ui::MouseButton::Middle, at); return 0;
        case WM_LBUTTONUP: ButtonUp(ui::MouseButton::Left, at); return 0;
        case WM_RBUTTONUP: ButtonUp(ui::MouseButton::Right, at); return 0;
        case WM_MBUTTONUP: ButtonUp(ui::MouseButton::Middle, at); return 0;
        case WM_CAPTURECHANGED:
            if (reinterpret_cast<HWND>(lp) != hwnd_) {
                input_.PressLost();
                if (titlePressed_ != TitleBox::Nothing) {
                    titlePressed_ = TitleBox::Nothing;
                    titlePressedInside_ = false;
                    PaintNonClient();
                }
            }
            return 0;
        case WM_SETCURSOR:
            if (const ui::TControl* hot = input_.Hot();
                LOWORD(lp) == HTCLIENT && hot && hot->OnClick && hot->Enabled() &&
                (hot->GetKind() == ui::Kind::Panel || hot->GetKind() == ui::Kind::Image)) {
                SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32649)));  // IDC_HAND
                return TRUE;
            }
            return std::nullopt;
        case WM_MOUSEWHEEL:
            if (input_.List().IsOpen()) {
                input_.List().Wheel(GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA);
                return 0;
            }
            return std::nullopt;
        default: return std::nullopt;
    }
}

std::optional<LRESULT> FormWindowImpl::KeyboardMessage(UINT msg, WPARAM wp) {
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    switch (msg) {
        case WM_KEYDOWN: input_.KeyDown(static_cast<uint16_t>(wp), false, shift); return 0;
        case WM_SYSKEYDOWN:  // Alt+F4 and the menu go on
            input_.KeyDown(static_cast<uint16_t>(wp), true, shift);
            return std::nullopt;
        case WM_CHAR: input_.Char(static_cast<char16_t>(wp)); return 0;
        default: return std::nullopt;
    }
}

// The window as a whole: drawing, activation and focus, the caret's timer, its place, size and
// scale, closing.
std::optional<LRESULT> FormWindowImpl::WindowMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_PAINT: Paint(); return 0;
        case WM_ERASEBKGND: return 1;
        case WM_ACTIVATE:
            if (LOWORD(wp) == WA_INACTIVE) input_.List().Close();
            return std::nullopt;
        case WM_SETFOCUS:
        case WM_KILLFOCUS: input_.WindowFocus(msg == WM_SETFOCUS); return 0;
        case WM_TIMER:
            if (wp == kCaretTimer) {
                input_.CaretBlink();
                return 0;
            }
            return std::nullopt;
        case WM_WINDOWPOSCHANGED: {
            const auto* wpos = reinterpret_cast<const WINDOWPOS*>(lp);
            if (!applying_ && !(wpos->flags & SWP_NOMOVE) && !IsIconic(hwnd_)) WriteBackPosition();
            if (!(wpos->flags & SWP_NOSIZE)) {
                RefreshSize();
                drawn_.clear();
            }
            if (g_stateListener) g_stateListener();
            return std::nullopt;
        }
        case WM_DPICHANGED: {
            input_.List().Close();
            SetDpi(HIWORD(wp));
            const RECT* suggested = reinterpret_cast<const RECT*>(lp);
            physical_ = POINT{suggested->left, suggested->top};
            logical_ = POINT{form_.Left(), form_.Top()};
            ApplyBounds();
            return 0;
        }
        case WM_CLOSE: form_.Close(); return 0;
        default: return std::nullopt;
    }
}

std::unique_ptr<FormWindow> CreateFormWindow(ui::TForm& form, HINSTANCE instance) {
    return std::make_unique<FormWindowImpl>(form, instance);
}

void BeginDeferredPainting() { ++g_deferDepth; }

void EndDeferredPainting() {
    if (g_deferDepth == 0) return;
    if (--g_deferDepth == 0) PaintAllPending();
}

void DrawDeferredNow() {
    if (g_deferDepth > 0) PaintAllPending();
}

void SuspendDeferredPainting() {
    g_suspendedDepths.push_back(g_deferDepth);
    g_deferDepth = 0;
    PaintAllPending();
}

void ResumeDeferredPainting() {
    if (g_suspendedDepths.empty()) return;
    g_deferDepth = g_suspendedDepths.back();
    g_suspendedDepths.pop_back();
}

void SetWindowStateListener(std::function<void()> listener) { g_stateListener = std::move(listener); }

bool AnyWindowShown() {
    return std::any_of(g_windows.begin(), g_windows.end(), [](const FormWindowImpl* w) {
        return w->Handle() && IsWindowVisible(w->Handle()) && !IsIconic(w->Handle());
    });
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
