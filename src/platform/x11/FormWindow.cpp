// clang-format off
#include "FormWindow.h"  // Xlib after the widgets: see X11.h
// clang-format on

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>

#include <algorithm>
#include <cmath>

#include "CairoCanvas.h"
#include "Images.h"
#include "KeyCodes.h"
#include "PreciseClock.h"
#include "TapperoVersion.h"
#include "X11Host.h"
#include "platform/Utf8.h"

namespace tappero::x11 {

namespace {

// The Motif hints that ask the window manager for no frame of its own.
struct MotifHints {
    unsigned long flags, functions, decorations;
    long inputMode;
    unsigned long status;
};

}  // namespace

FormWindow::FormWindow(X11Host& host, ui::TForm& form)
    : WindowView(form), host_(host), input_(form, *this), display_(host.GetDisplay()) {
    Display* d = display_;
    // That of the monitor under its corner to start from; Show places it and takes its monitor's.
    scale_ = host.MonitorAt(form.Left(), form.Top()).scale;
    scale_ = ScaleAtPlace(form.Left(), form.Top());
    XSetWindowAttributes attributes{};
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            KeyPressMask | KeyReleaseMask | VisibilityChangeMask | kOwnWindowEvents;
    attributes.background_pixmap = None;
    window_ =
        XCreateWindow(d, DefaultRootWindow(d), form.Left(), form.Top(), static_cast<unsigned>(DeviceWidth()),
                      static_cast<unsigned>(DeviceHeight()), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWEventMask | CWBackPixmap, &attributes);
    // The instance name is the form's class, which another instance looks for, as on Windows; the
    // class is the app id, which names the desktop entry, so that docks match the window to it.
    XClassHint hint{const_cast<char*>(form.ClassName().c_str()), const_cast<char*>(TAPPERO_APP_ID)};
    XSetClassHint(d, window_, &hint);
    Atom protocols[] = {host.deleteWindow};
    XSetWMProtocols(d, window_, protocols, 1);
    MotifHints motif{2, 0, 0, 0, 0};
    const Atom motifAtom = XInternAtom(d, "_MOTIF_WM_HINTS", False);
    XChangeProperty(d, window_, motifAtom, motifAtom, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&motif), 5);
    // A window of fixed size.
    XSizeHints size{};
    size.flags = PMinSize | PMaxSize;
    size.min_width = size.max_width = DeviceWidth();
    size.min_height = size.max_height = DeviceHeight();
    XSetWMNormalHints(d, window_, &size);
    if (FormWindow* main = host.MainWindow()) XSetTransientForHint(d, window_, main->Handle());
    IdentifyWindow(d, window_, form.Caption());
    // The icon that task bars and window lists show.
    const std::vector<unsigned long> icon = IconProperty();
    if (!icon.empty())
        XChangeProperty(d, window_, XInternAtom(d, "_NET_WM_ICON", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(icon.data()), static_cast<int>(icon.size()));
    if (host.InputMethod())
        inputContext_ = XCreateIC(host.InputMethod(), XNInputStyle, XIMPreeditNothing | XIMStatusNothing,
                                  XNClientWindow, window_, XNFocusWindow, window_, nullptr);
    input_.List().OnChanged = [this] { whole_ = true; };
    XGCValues values{};
    values.graphics_exposures = False;
    gc_ = XCreateGC(d, window_, GCGraphicsExposures, &values);
    const Visual* visual = DefaultVisual(d, DefaultScreen(d));
    directUpload_ = DefaultDepth(d, DefaultScreen(d)) == 24 && visual->red_mask == 0xFF0000 &&
                    visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF &&
                    ImageByteOrder(d) == LSBFirst;
    surface_ = cairo_xlib_surface_create(d, window_, DefaultVisual(d, DefaultScreen(d)), DeviceWidth(),
                                         DeviceHeight());
    form.SetView(this);
}

FormWindow::~FormWindow() {
    HideHint();
    if (!formGone_) form_.SetView(nullptr);
    if (surface_) cairo_surface_destroy(surface_);
    if (back_) cairo_surface_destroy(back_);
    if (gc_) XFreeGC(display_, gc_);
    if (inputContext_) XDestroyIC(inputContext_);
    if (grabbed_) XUngrabPointer(display_, CurrentTime);
    XDestroyWindow(display_, window_);
    host_.WindowGone(window_);
    XFlush(display_);
}

int FormWindow::DeviceWidth() const {
    return std::max(1, static_cast<int>(std::lround(form_.Width() * scale_)));
}
int FormWindow::DeviceHeight() const {
    return std::max(1, static_cast<int>(std::lround(form_.Height() * scale_)));
}

// The scale of the monitor under the window's centre. The top-left corner stays where it is when
// the scale changes, so the centre moves: where at the new size it would lie on a monitor of
// another scale again, the window keeps the scale it has, or every re-scale would carry it back
// over the boundary and trigger the next.
double FormWindow::ScaleAtPlace(int left, int top) const {
    auto centreScale = [&](double scale) {
        const int w = std::max(1, static_cast<int>(std::lround(form_.Width() * scale)));
        const int h = std::max(1, static_cast<int>(std::lround(form_.Height() * scale)));
        return host_.MonitorAt(left + w / 2, top + h / 2).scale;
    };
    const double wanted = centreScale(scale_);
    return wanted == scale_ || centreScale(wanted) == wanted ? wanted : scale_;
}

void FormWindow::SetScale(double scale) {
    if (scale == scale_) return;
    // A drag in progress keeps the pointer on the same spot of the title bar.
    moveDx_ = static_cast<int>(std::lround(moveDx_ * scale / scale_));
    moveDy_ = static_cast<int>(std::lround(moveDy_ * scale / scale_));
    scale_ = scale;
    HideHint();
    hintDue_ = 0;
    drawn_.clear();
    damage_ = {};
    whole_ = true;
}

void FormWindow::FollowMonitor() {
    if (formGone_) return;
    const double scale = ScaleAtPlace(form_.Left(), form_.Top());
    if (scale == scale_) return;
    SetScale(scale);
    ApplyBounds();
    XFlush(display_);
}

void FormWindow::ApplyBounds() {
    // The fixed size first: a window manager holds a resize to the size hints it knows.
    XSizeHints size{};
    size.flags = PMinSize | PMaxSize | USPosition;
    size.x = form_.Left(), size.y = form_.Top();
    size.min_width = size.max_width = DeviceWidth();
    size.min_height = size.max_height = DeviceHeight();
    XSetWMNormalHints(display_, window_, &size);
    XMoveResizeWindow(display_, window_, form_.Left(), form_.Top(), static_cast<unsigned>(DeviceWidth()),
                      static_cast<unsigned>(DeviceHeight()));
    cairo_xlib_surface_set_size(surface_, DeviceWidth(), DeviceHeight());
    if (back_ && (cairo_image_surface_get_width(back_) != DeviceWidth() ||
                  cairo_image_surface_get_height(back_) != DeviceHeight())) {
        cairo_surface_destroy(back_);
        back_ = nullptr;
    }
    whole_ = true;
}

// The main window is centred on the primary monitor at its first showing; other windows over the
// main window, kept on its monitor. Each takes the scale of the monitor it is centred on.
void FormWindow::PlaceFirstTime() {
    FormWindow* main = host_.MainWindow();
    const Monitor* monitor = &host_.PrimaryMonitor();
    const bool overMain = !form_.IsMainWindow && main && main != this && main->Form();
    if (overMain)
        monitor = &host_.MonitorAt(main->Form()->Left() + main->DeviceWidth() / 2,
                                   main->Form()->Top() + main->DeviceHeight() / 2);
    SetScale(monitor->scale);
    const int w = DeviceWidth(), h = DeviceHeight();
    // Over the main window by the rule the key chooser places itself with, so that the two
    // agree to the pixel.
    const int left = overMain ? ui::CentredOver(main->Form()->Left(), main->DeviceWidth(), w)
                              : ui::CentredOver(monitor->x, monitor->width, w);
    const int top = overMain ? ui::CentredOver(main->Form()->Top(), main->DeviceHeight(), h)
                             : ui::CentredOver(monitor->y, monitor->height, h);
    writingBack_ = true;
    form_.SetLeft(monitor->KeepX(left, w));
    form_.SetTop(monitor->KeepY(top, h));
    writingBack_ = false;
    ApplyBounds();
}

void FormWindow::SetShown(bool shown) {
    if (shown)
        XMapRaised(display_, window_);
    else
        XUnmapWindow(display_, window_);
    XFlush(display_);
}

void FormWindow::ShowCaption() {
    NameWindow(display_, window_, form_.Caption());
    whole_ = true;
}

namespace {

DeviceRect Union(const DeviceRect& a, const DeviceRect& b) {
    if (a.w <= 0 || a.h <= 0) return b;
    if (b.w <= 0 || b.h <= 0) return a;
    const double x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    return {x, y, std::max(a.x + a.w, b.x + b.w) - x, std::max(a.y + a.h, b.y + b.h) - y};
}

DeviceRect Intersect(const DeviceRect& a, const DeviceRect& b) {
    const double x = std::max(a.x, b.x), y = std::max(a.y, b.y);
    const double right = std::min(a.x + a.w, b.x + b.w), bottom = std::min(a.y + a.h, b.y + b.h);
    return right > x && bottom > y ? DeviceRect{x, y, right - x, bottom - y} : DeviceRect{};
}

}  // namespace

DeviceRect FormWindow::VisibleRect(const ui::TControl& c) const {
    const Metrics m = GetMetrics();
    DeviceRect r = m.ToWindow(ui::AbsoluteBounds(c));
    // Plain labels may run past their bounds in a wider font than the one they were sized for.
    if (c.GetKind() == ui::Kind::Label) r.w = DeviceWidth() - r.x;
    for (const ui::TControl* p = c.Parent(); p; p = p->Parent())
        r = Intersect(r, m.ToWindow(ui::AbsoluteBounds(*p)));
    return Intersect(
        r, {m.Border(), m.Title(), DeviceWidth() - 2 * m.Border(), DeviceHeight() - m.Title() - m.Border()});
}

void FormWindow::Damage(const DeviceRect& r) { damage_ = Union(damage_, r); }

// A control's look changes within the client area; the frame around it stays as drawn.
void FormWindow::DamageClient(const DeviceRect& r, double margin) {
    const Metrics m = GetMetrics();
    const DeviceRect client{m.Border(), m.Title(), DeviceWidth() - 2 * m.Border(),
                            DeviceHeight() - m.Title() - m.Border()};
    Damage(Intersect({r.x - margin, r.y - margin, r.w + 2 * margin, r.h + 2 * margin}, client));
}

void FormWindow::Redraw(const ui::TControl& c) {
    // The focus outline and the pressed look stay within the control; a little room for rounding.
    DamageClient(VisibleRect(c), 2);
}

void FormWindow::ControlChanged(ui::TControl& control, ui::Prop prop) {
    if (!formGone_) input_.ControlChanged(control, prop);
    const DeviceRect now = VisibleRect(control);
    const auto old = drawn_.find(&control);
    if (old == drawn_.end())
        whole_ = true;
    else
        Damage(old->second);
    // A control draws within its bounds (a plain label's row reaches the window's edge already).
    DamageClient(now, 0);
    drawn_[&control] = now;
    if (prop == ui::Prop::Bounds || prop == ui::Prop::Visible) {
        // The children moved or showed along with it: their remembered places are stale now.
        ui::ForEachDescendant(control, [this](const ui::TControl& c) { drawn_.erase(&c); });
    }
}

void FormWindow::FormDestroyed() {
    // Nothing of the form may be drawn or touched from here on.
    formGone_ = true;
    XUnmapWindow(display_, window_);
}

void FormWindow::BeginMove() {
    if (formGone_) return;
    input_.List().Close();
    input_.PressLost();
    Window root = None, child = None;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned mask = 0;
    XQueryPointer(display_, window_, &root, &child, &rootX, &rootY, &x, &y, &mask);
    moving_ = true;
    moveDx_ = x, moveDy_ = y;
    CaptureMouse();
}

namespace {
constexpr int64_t kHintPauseUs = 500000, kHintShowsUs = 5000000;
}  // namespace

void FormWindow::HotChanged() {
    HideHint();
    const ui::TControl* hot = formGone_ ? nullptr : input_.Hot();
    hintDue_ = hot && !hot->Hint().empty() ? NowMicroseconds() + kHintPauseUs : 0;
}

void FormWindow::HideHint() {
    if (hint_ != None) {
        XDestroyWindow(display_, hint_);
        host_.WindowGone(hint_);
    }
    hint_ = None;
    hintShown_ = false;
}

// A small window of its own under the pointer, drawn in the skin's hint colours; it takes no focus.
void FormWindow::HintTime(int64_t now) {
    if (hintDue_ == 0 || now < hintDue_) return;
    if (hintShown_) {
        HideHint();
        hintDue_ = 0;
        return;
    }
    const ui::TControl* hot = formGone_ ? nullptr : input_.Hot();
    if (!hot || hot->Hint().empty()) {
        hintDue_ = 0;
        return;
    }
    Window root = None, child = None;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(display_, window_, &root, &child, &x, &y, &wx, &wy, &mask);
    // In the scale of the monitor under the pointer, kept on that monitor.
    const Monitor& monitor = host_.MonitorAt(x, y);
    const Metrics m{monitor.scale};
    MeasuringCanvas measure(m.scale);
    const ui::BoxLayout text = ui::LayoutMessageBox(*measure, hot->Hint(), 0, m, false);
    const int w =
        static_cast<int>(m.S(8)) + static_cast<int>(std::ceil(ui::HintWidth(*measure, hot->Hint(), m)));
    const int h = static_cast<int>(std::ceil(m.S(18))) * static_cast<int>(text.lines.size());
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = ExposureMask | kOwnWindowEvents;
    // Under the pointer, or above it at the monitor's bottom.
    x = monitor.KeepX(x, w);
    y = y + static_cast<int>(m.S(20)) + h > monitor.y + monitor.height ? y - h - static_cast<int>(m.S(4))
                                                                       : y + static_cast<int>(m.S(20));
    hint_ = XCreateWindow(display_, DefaultRootWindow(display_), x, y, static_cast<unsigned>(w),
                          static_cast<unsigned>(h), 0, CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect | CWEventMask, &attributes);
    IdentifyWindow(display_, hint_, form_.Caption());
    XMapRaised(display_, hint_);
    cairo_surface_t* surface =
        cairo_xlib_surface_create(display_, hint_, DefaultVisual(display_, DefaultScreen(display_)), w, h);
    cairo_t* cr = cairo_create(surface);
    {
        CairoCanvas cv(cr, m.scale);
        ui::PaintHint(cv, text.lines, host_.Look(), m, w, h);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    XFlush(display_);
    hintShown_ = true;
    hintDue_ = now + kHintShowsUs;
}

void FormWindow::CaptureMouse() {
    if (grabbed_) return;
    grabbed_ = XGrabPointer(display_, window_, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                            GrabModeAsync, GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
}

void FormWindow::ReleaseMouse() {
    if (!grabbed_) return;
    XUngrabPointer(display_, CurrentTime);
    grabbed_ = false;
}

int FormWindow::CaretIndexAt(const ui::TComboBox& c, int x) {
    const Metrics m = GetMetrics();
    MeasuringCanvas measure(m.scale);
    return ui::ComboCaretAt(*measure, c, m, m.ToWindow(ui::AbsoluteBounds(c)).x + m.S(x));
}

ui::MouseButton FormWindow::ButtonOf(unsigned button) const {
    return button == 3   ? ui::MouseButton::Right
           : button == 2 ? ui::MouseButton::Middle
                         : ui::MouseButton::Left;
}

void FormWindow::HandleEvent(XEvent& e) {
    if (formGone_) return;
    switch (e.type) {
        case Expose:
            // What the server lost of the window comes from the picture kept here.
            Damage({static_cast<double>(e.xexpose.x), static_cast<double>(e.xexpose.y),
                    static_cast<double>(e.xexpose.width), static_cast<double>(e.xexpose.height)});
            break;
        case MapNotify:
            mapped_ = true;
            whole_ = true;
            break;
        case UnmapNotify:
            mapped_ = false;
            covered_ = false;  // mapped again, the server says anew how much of it shows
            break;
        case VisibilityNotify:
            // Covered whole (a full-screen game over it), the window is as good as minimised: no
            // display ticks, no drawing; what changed meanwhile is drawn when it shows again.
            covered_ = e.xvisibility.state == VisibilityFullyObscured;
            break;
        case ConfigureNotify: {
            // Moved by the user or the window manager: the form's bounds follow.
            Window child = None;
            int x = 0, y = 0;
            XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
            if (x != form_.Left() || y != form_.Top()) {
                writingBack_ = true;
                form_.SetLeft(x);
                form_.SetTop(y);
                writingBack_ = false;
            }
            FollowMonitor();
            break;
        }
        case FocusIn:
            active_ = true;
            if (inputContext_) XSetICFocus(inputContext_);
            input_.WindowFocus(true);
            whole_ = true;
            break;
        case FocusOut:
            active_ = false;
            if (inputContext_) XUnsetICFocus(inputContext_);
            input_.WindowFocus(false);
            input_.List().Close();
            whole_ = true;
            break;
        case ButtonPress: PressButton(e.xbutton); break;
        case ButtonRelease: ReleaseButton(e.xbutton); break;
        case MotionNotify: Motion(e.xmotion.x, e.xmotion.y, e.xmotion.x_root, e.xmotion.y_root); break;
        case LeaveNotify:
            if (!grabbed_) {
                input_.PointerLeft();
                titleHot_ = TitleBox::Nothing;
                whole_ = true;
            }
            break;
        case KeyPress: TypeKey(e.xkey); break;
        case ClientMessage:
            if (static_cast<Atom>(e.xclient.data.l[0]) == host_.deleteWindow) form_.Close();
            break;
        default: break;
    }
}

void FormWindow::PressButton(const XButtonEvent& e) {
    HideHint();
    hintDue_ = 0;
    const Metrics m = GetMetrics();
    ui::DropDown& list = input_.List();
    // The wheel scrolls an open list.
    if (e.button == 4 || e.button == 5) {
        if (list.IsOpen()) list.Wheel(e.button == 4 ? 1 : -1);
        whole_ = true;
        return;
    }
    if (e.button > 3) return;
    if (list.IsOpen() && list.Combo()) {
        const DeviceRect r = ListRect(*list.Combo(), list, m, DeviceHeight());
        if (r.Contains(e.x, e.y)) {
            const int index =
                list.Top() + static_cast<int>((e.y - r.y - std::max(1.0, m.S(1))) / ListItemHeight(m));
            if (e.button == 1 && index < list.Count()) list.Pick(std::clamp(index, 0, list.Count() - 1));
            whole_ = true;
            return;
        }
    }
    if (e.y < m.Title() && e.button == 1) {
        for (TitleBox b : {TitleBox::Close, TitleBox::Minimize})
            if (form_.BorderIcons && TitleBoxRect(b, m, DeviceWidth()).Contains(e.x, e.y)) {
                titlePressed_ = b;
                whole_ = true;
                return;
            }
        BeginMove();
        return;
    }
    input_.ButtonDown(ButtonOf(e.button), static_cast<int>(std::floor(LogicalX(e.x))),
                      static_cast<int>(std::floor(LogicalY(e.y))));
}

void FormWindow::ReleaseButton(const XButtonEvent& e) {
    if (e.button > 3) return;
    if (moving_) {
        moving_ = false;
        ReleaseMouse();
        return;
    }
    if (titlePressed_ != TitleBox::Nothing) {
        const TitleBox pressed = titlePressed_;
        titlePressed_ = TitleBox::Nothing;
        whole_ = true;
        if (!TitleBoxRect(pressed, GetMetrics(), DeviceWidth()).Contains(e.x, e.y)) return;
        if (pressed == TitleBox::Close)
            form_.Close();
        else
            XIconifyWindow(display_, window_, DefaultScreen(display_));
        return;
    }
    input_.ButtonUp(ButtonOf(e.button), static_cast<int>(std::floor(LogicalX(e.x))),
                    static_cast<int>(std::floor(LogicalY(e.y))));
}

void FormWindow::Motion(int x, int y, int rootX, int rootY) {
    if (moving_) {
        XMoveWindow(display_, window_, rootX - moveDx_, rootY - moveDy_);
        return;
    }
    const Metrics m = GetMetrics();
    ui::DropDown& list = input_.List();
    if (list.IsOpen() && list.Combo()) {
        const DeviceRect r = ListRect(*list.Combo(), list, m, DeviceHeight());
        if (r.Contains(x, y)) {
            list.Hover(list.Top() + static_cast<int>((y - r.y - std::max(1.0, m.S(1))) / ListItemHeight(m)));
            whole_ = true;
            return;
        }
    }
    TitleBox hot = TitleBox::Nothing;
    if (form_.BorderIcons && y < m.Title())
        for (TitleBox b : {TitleBox::Close, TitleBox::Minimize})
            if (TitleBoxRect(b, m, DeviceWidth()).Contains(x, y)) hot = b;
    if (hot != titleHot_) {
        titleHot_ = hot;
        whole_ = true;
    }
    input_.PointerMove(static_cast<int>(std::floor(LogicalX(x))), static_cast<int>(std::floor(LogicalY(y))));
}

void FormWindow::TypeKey(XKeyEvent& e) {
    HideHint();
    hintDue_ = 0;
    const KeySym keysym = XLookupKeysym(&e, 0);
    const bool alt = (e.state & Mod1Mask) != 0, shift = (e.state & ShiftMask) != 0;
    if (alt && keysym == XK_F4) {
        form_.Close();
        return;
    }
    int vk = VkOfKeysym(keysym);
    if (keysym == XK_ISO_Left_Tab) vk = ui::vk::Tab;
    if (vk) input_.KeyDown(static_cast<uint16_t>(vk), alt, shift);
    if (formGone_) return;
    // The typed text, as the keyboard layout makes it; control characters as Windows sends them.
    char text[64] = {};
    KeySym typed = NoSymbol;
    int length = 0;
    if (inputContext_) {
        Status status = 0;
        length = Xutf8LookupString(inputContext_, &e, text, sizeof text - 1, &typed, &status);
        if (status != XLookupChars && status != XLookupBoth) length = 0;
    } else {
        length = XLookupString(&e, text, sizeof text - 1, &typed, nullptr);
    }
    if (length <= 0 || alt) return;
    for (char16_t ch : ui::Utf8ToUtf16(std::string(text, static_cast<size_t>(length))))
        if (ch >= 0x20 || ch == 8 || ch == 13 || ch == 27) input_.Char(ch);
}

void FormWindow::Upload(const DeviceRect& wanted) {
    const int x = std::max(0, static_cast<int>(wanted.x)), y = std::max(0, static_cast<int>(wanted.y));
    const int w = std::min(DeviceWidth(), static_cast<int>(wanted.x + wanted.w)) - x;
    const int h = std::min(DeviceHeight(), static_cast<int>(wanted.y + wanted.h)) - y;
    if (w <= 0 || h <= 0) return;
    if (directUpload_) {
        XImage image{};
        image.width = cairo_image_surface_get_width(back_);
        image.height = cairo_image_surface_get_height(back_);
        image.format = ZPixmap;
        image.data = reinterpret_cast<char*>(cairo_image_surface_get_data(back_));
        image.byte_order = LSBFirst;
        image.bitmap_unit = 32;
        image.bitmap_bit_order = LSBFirst;
        image.bitmap_pad = 32;
        image.depth = 24;
        image.bytes_per_line = cairo_image_surface_get_stride(back_);
        image.bits_per_pixel = 32;
        image.red_mask = 0xFF0000, image.green_mask = 0xFF00, image.blue_mask = 0xFF;
        if (XInitImage(&image)) {
            XPutImage(display_, window_, gc_, &image, x, y, x, y, static_cast<unsigned>(w),
                      static_cast<unsigned>(h));
            return;
        }
    }
    cairo_t* out = cairo_create(surface_);
    cairo_rectangle(out, x, y, w, h);
    cairo_clip(out);
    cairo_set_source_surface(out, back_, 0, 0);
    cairo_set_operator(out, CAIRO_OPERATOR_SOURCE);
    cairo_paint(out);
    cairo_destroy(out);
    cairo_surface_flush(surface_);
}

void FormWindow::PaintIfNeeded() {
    if ((!whole_ && (damage_.w <= 0 || damage_.h <= 0)) || !Shown() || formGone_) return;
    bool whole = whole_;
    const DeviceRect damage = damage_;
    whole_ = false;
    damage_ = {};
    PaintState st = ui::StateOf(input_, host_.Look(), GetMetrics());
    st.active = active_;
    st.titleHot = titleHot_;
    st.titlePressed = titlePressed_;
    if (!back_) {
        back_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, DeviceWidth(), DeviceHeight());
        whole = true;
        if (cairo_surface_status(back_) != CAIRO_STATUS_SUCCESS) {
            // Drawn straight onto the window instead: it may flicker, but it shows.
            ui::SayOnce("back buffer", "no back buffer of " + std::to_string(DeviceWidth()) + " x " +
                                           std::to_string(DeviceHeight()) +
                                           " pixels can be made; the window is drawn without one");
            cairo_surface_destroy(back_);
            back_ = nullptr;
        }
    }
    const double left = std::floor(damage.x), top = std::floor(damage.y);
    const DeviceRect area =
        whole ? DeviceRect{0, 0, static_cast<double>(DeviceWidth()), static_cast<double>(DeviceHeight())}
              : DeviceRect{left, top, std::ceil(damage.x + damage.w) - left,
                           std::ceil(damage.y + damage.h) - top};
    cairo_t* cr = cairo_create(back_ ? back_ : surface_);
    cairo_rectangle(cr, area.x, area.y, area.w, area.h);
    cairo_clip(cr);
    PaintForm(cr, form_, st, &input_.List(), DeviceWidth(), DeviceHeight());
    cairo_destroy(cr);
    if (back_) {
        cairo_surface_flush(back_);
        Upload(area);
    } else {
        cairo_surface_flush(surface_);
    }
    // What was drawn whole is where it shows now.
    if (whole)
        for (const auto& control : form_.AllControls()) drawn_[control.get()] = VisibleRect(*control);
}

}  // namespace tappero::x11
