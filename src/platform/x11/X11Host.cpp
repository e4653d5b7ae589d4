// clang-format off
#include "X11Host.h"  // Xlib after the widgets: see X11.h
// clang-format on

#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <poll.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "KeyCodes.h"
#include "MessageBoxIcons.h"
#include "PreciseClock.h"
#include "TapperoVersion.h"
#include "widgets/SkinLook.h"

namespace tappero::x11 {

namespace {

constexpr int64_t kBlinkUs = 530000;  // the caret's blink, as Windows' default

// Button texts as the system's language has them, as Windows shows its message boxes.
std::vector<std::string> ButtonTexts(unsigned flags, std::vector<int>& answers) {
    const char* lang = std::getenv("LANG");
    const bool russian = lang && std::strncmp(lang, "ru", 2) == 0;
    const std::string ok = "OK", yes = russian ? "Да" : "Yes", no = russian ? "Нет" : "No",
                      cancel = russian ? "Отмена" : "Cancel";
    switch (flags & 0xF) {
        case platform::MB_YESNOCANCEL:
            answers = {platform::IDYES, platform::IDNO, platform::IDCANCEL};
            return {yes, no, cancel};
        case platform::MB_YESNO: answers = {platform::IDYES, platform::IDNO}; return {yes, no};
        default: answers = {platform::IDOK}; return {ok};
    }
}

}  // namespace

X11Host::X11Host(X11Platform& os) : os_(os), display_(os.GuiDisplay()) {
    deleteWindow = XInternAtom(display_, "WM_DELETE_WINDOW", False);
    monitors_ = ReadMonitors(display_);
    // Monitors plugged, unplugged or rearranged: each window takes its monitor's scale again.
    if (int error = 0; XRRQueryExtension(display_, &randrEvents_, &error))
        XRRSelectInput(display_, DefaultRootWindow(display_),
                       RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    else
        randrEvents_ = 0;
    // Typed text follows the user's locale (Cyrillic letters in the key chooser's boxes).
    std::setlocale(LC_CTYPE, "");
    XSetLocaleModifiers("");
    inputMethod_ = XOpenIM(display_, nullptr, nullptr, nullptr);
    os_.onQuit = [this] {
        quit_ = true;
        wake_.Signal();
    };
    os_.beforeWait = [this] { PaintAll(); };
    os_.modalBox = [this](const std::string& text, const std::string& caption, unsigned flags) {
        return MessageBox(text, caption, flags);
    };
}

X11Host::~X11Host() {
    os_.onQuit = nullptr;
    os_.beforeWait = nullptr;
    os_.modalBox = nullptr;
    windows_.clear();
    if (inputMethod_) XCloseIM(inputMethod_);
}

const ui::SkinLook& X11Host::Look() const {
    if (skin_ && !skin_->Active()) return ui::PlainSkin();
    return ui::SkinByName(skin_ ? skin_->SkinName() : "");
}

void X11Host::CreateView(ui::TForm& form) {
    windows_.push_back(std::make_unique<FormWindow>(*this, form));
    forms_.push_back(&form);
}

void X11Host::AttachSkin(ui::TSkinManager& skin) {
    skin_ = &skin;
    skin.OnChanged = [this] {
        for (auto& window : windows_) window->Invalidate();
    };
}

bool X11Host::AnyWindowShown() const {
    return std::any_of(windows_.begin(), windows_.end(), [](const auto& w) { return w->Shown(); });
}

void X11Host::RunTimers(ui::Pace pace) {
    for (ui::TForm* form : forms_)
        for (const auto& timer : form->Timers())
            if (timer->GetPace() == pace) timer->Tick();
}

// A round whose result could not differ if repeated parks the ticks (see the header).
void X11Host::FastRound(int64_t now) {
    cadence_.RoundStarts(now);
    os_.RoundStarts(now);
    const uint32_t version = roundVersion_ = os_.Keys().Version();
    const uint64_t changes = platform::ChangeCount();
    RunTimers(ui::Pace::Fast);
    if (platform::ChangeCount() == changes && os_.Keys().Version() == version) {
        parked_ = true;
        parkedChanges_ = changes;
    }
}

void X11Host::DisplayRound(int64_t ticks) {
    for (int64_t i = 0; i < ticks; ++i) RunTimers(ui::Pace::Display);
}

void X11Host::PaintAll() {
    for (auto& window : windows_) window->PaintIfNeeded();
    XFlush(display_);
}

void X11Host::Dispatch(XEvent& event) {
    // A pointer that left the program's windows lets the held trigger click again: a round
    // follows even while the ticks are parked.
    if (os_.Own().Handled(event)) platform::NoteChange();
    if (XFilterEvent(&event, None)) return;
    if (randrEvents_ != 0 &&
        (event.type == randrEvents_ + RRScreenChangeNotify || event.type == randrEvents_ + RRNotify)) {
        XRRUpdateConfiguration(&event);
        monitors_ = ReadMonitors(display_);
        for (auto& window : windows_) window->FollowMonitor();
        return;
    }
    const Window target = event.xany.window;
    if (modal_ != None && target == modal_) {
        modalHandler_(event);
        return;
    }
    // While a message box is open the other windows take no input, as with an owned modal box.
    if (modal_ != None &&
        (event.type == ButtonPress || event.type == ButtonRelease || event.type == KeyPress))
        return;
    for (auto& window : windows_)
        if (window->Handle() == target) {
            window->HandleEvent(event);
            return;
        }
}

void X11Host::RunUntil(const std::function<bool()>& done) {
    Display* d = display_;
    pollfd fds[3] = {
        {ConnectionNumber(d), POLLIN, 0}, {os_.Keys().Changed().Get(), POLLIN, 0}, {wake_.Get(), POLLIN, 0}};
    // Reading the connection is a system call: it is read when ppoll says it holds something, and
    // otherwise only what Xlib has already read is looked at.
    bool readable = true;
    while (!done()) {
        while (XEventsQueued(d, readable ? QueuedAfterReading : QueuedAlready) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            Dispatch(event);
        }
        readable = false;
        if (done()) break;
        int64_t now = NowMicroseconds();
        // A key changed, or the widgets did while the ticks were parked: a round runs at once,
        // between grid points if need be, so that the hotkey is answered without waiting for a tick.
        if (os_.Keys().Version() != roundVersion_ || (parked_ && platform::ChangeCount() != parkedChanges_)) {
            const bool keyChanged = os_.Keys().Version() != roundVersion_;
            parked_ = false;
            FastRound(now);
            // What a key set going may leave to the next round (the hotkey switches on, then the
            // held trigger's first click): that round follows at once rather than at the next tick.
            if (keyChanged && !parked_) FastRound(NowMicroseconds());
            continue;
        }
        if (!parked_ && cadence_.Overdue(now)) {
            FastRound(now);
            continue;
        }
        if (!AnyWindowShown()) {
            displayPause_.Pause(now);
        } else if (const int64_t missed = displayPause_.Resume(now, kDisplayPeriodUs); missed > 0) {
            DisplayRound(missed);
            nextDisplay_ = now + kDisplayPeriodUs;
            continue;  // what the round changed may wake the parked fast ticks
        } else if (now >= nextDisplay_) {
            DisplayRound(1);
            nextDisplay_ = std::max(nextDisplay_ + kDisplayPeriodUs, now + kDisplayPeriodUs / 2);
            continue;
        }
        for (auto& window : windows_) window->HintTime(now);
        const bool blinking =
            std::any_of(windows_.begin(), windows_.end(), [](const auto& w) { return w->Blinking(); });
        if (blinking && now >= nextBlink_) {
            for (auto& window : windows_)
                if (window->Blinking()) window->Blink();
            nextBlink_ = now + kBlinkUs;
        }
        PaintAll();
        if (XEventsQueued(d, QueuedAlready) > 0) continue;

        int64_t wake = now + 1000000;
        if (!parked_) wake = std::min(wake, cadence_.Next());
        if (AnyWindowShown()) wake = std::min(wake, nextDisplay_);
        if (blinking) wake = std::min(wake, nextBlink_);
        for (const auto& window : windows_)
            if (window->HintDue() != 0) wake = std::min(wake, window->HintDue());
        now = NowMicroseconds();
        const int64_t waitUs = std::max<int64_t>(0, wake - now);
        const timespec timeout{static_cast<time_t>(waitUs / 1000000),
                               static_cast<long>(waitUs % 1000000) * 1000};
        if (::ppoll(fds, 3, &timeout, nullptr) > 0) {
            readable = (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
            if (fds[1].revents & POLLIN) os_.Keys().Changed().Clear();
            if (fds[2].revents & POLLIN) wake_.Clear();
        }
    }
}

void X11Host::RunMessageLoop(ui::TForm& mainForm) {
    if (beforeLoop) beforeLoop();
    try {
        mainForm.Show();
    } catch (...) {
        // Show runs the form's OnShow through the general error handler; nothing else may stop
        // the loop from running.
    }
    cadence_ = platform::TickCadence(kFastPeriodUs, NowMicroseconds());
    nextDisplay_ = NowMicroseconds();
    RunUntil([this] { return quit_; });
    // No tick may reach a form once its window is gone.
    for (ui::TForm* form : forms_) form->SetView(nullptr);
    windows_.clear();
    forms_.clear();
}

// A modal box drawn in the skin; the timers keep ticking while it is open.
int X11Host::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    std::vector<int> answers;
    const std::vector<std::string> buttons = ButtonTexts(flags, answers);
    // Over the main window, else in the middle of the primary monitor; in the scale of the
    // monitor under its centre, and kept on that monitor.
    const Monitor* monitor = &PrimaryMonitor();
    int centreX = monitor->x + monitor->width / 2, centreY = monitor->y + monitor->height / 2;
    FormWindow* main = MainWindow();
    if (main && main->Shown() && main->Form()) {
        centreX = main->Form()->Left() + main->DeviceWidth() / 2;
        centreY = main->Form()->Top() + main->DeviceHeight() / 2;
        monitor = &MonitorAt(centreX, centreY);
    }
    const Metrics m{monitor->scale};
    cairo_surface_t* measure = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* measuring = cairo_create(measure);
    const BoxLayout layout = LayoutMessageBox(measuring, text, buttons.size(), m, BoxIconOf(flags));
    cairo_destroy(measuring);
    cairo_surface_destroy(measure);

    Display* d = display_;
    const int width = static_cast<int>(layout.width), height = static_cast<int>(layout.height);
    const int x = monitor->KeepX(centreX - width / 2, width);
    const int y = monitor->KeepY(centreY - height / 2, height);
    XSetWindowAttributes attributes{};
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            KeyPressMask | kOwnWindowEvents;
    const Window box = XCreateWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width),
                                     static_cast<unsigned>(height), 0, CopyFromParent, InputOutput,
                                     CopyFromParent, CWEventMask, &attributes);
    XClassHint hint{const_cast<char*>("TMessageForm"), const_cast<char*>(TAPPERO_APP_ID)};
    XSetClassHint(d, box, &hint);
    Atom protocols[] = {deleteWindow};
    XSetWMProtocols(d, box, protocols, 1);
    IdentifyWindow(d, box, caption);
    const Atom motif = XInternAtom(d, "_MOTIF_WM_HINTS", False);
    long hints[5] = {2, 0, 0, 0, 0};
    XChangeProperty(d, box, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char*>(hints), 5);
    if (main && main->Shown()) XSetTransientForHint(d, box, main->Handle());
    cairo_surface_t* surface =
        cairo_xlib_surface_create(d, box, DefaultVisual(d, DefaultScreen(d)), width, height);

    int answer = 0, hot = -1;
    int focused = (flags & platform::MB_DEFBUTTON3) && buttons.size() >= 3 ? 2 : 0;
    // Escape answers as the close box does: Cancel, or the only button; a Yes/No box has no such way out.
    const int escape = buttons.size() == 2 ? -1 : static_cast<int>(buttons.size()) - 1;
    auto paint = [&] {
        cairo_t* cr = cairo_create(surface);
        cairo_push_group(cr);
        PaintMessageBox(cr, layout, caption, buttons, hot, focused, Look(), m);
        cairo_pop_group_to_source(cr);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    };
    auto buttonAt = [&](int px, int py) {
        for (size_t i = 0; i < layout.buttons.size(); ++i)
            if (layout.buttons[i].Contains(px, py)) return static_cast<int>(i);
        return -1;
    };
    const Window previousModal = modal_;
    auto previousHandler = std::move(modalHandler_);
    modal_ = box;
    modalHandler_ = [&](XEvent& e) {
        switch (e.type) {
            case Expose:
            case MapNotify: paint(); break;
            case MotionNotify:
                if (const int at = buttonAt(e.xmotion.x, e.xmotion.y); at != hot) {
                    hot = at;
                    paint();
                }
                break;
            case ButtonRelease:
                if (const int at = buttonAt(e.xbutton.x, e.xbutton.y); e.xbutton.button == 1 && at >= 0)
                    answer = answers[static_cast<size_t>(at)];
                break;
            case KeyPress: {
                const KeySym key = XLookupKeysym(&e.xkey, 0);
                if (key == XK_Return || key == XK_KP_Enter || key == XK_space)
                    answer = answers[static_cast<size_t>(focused)];
                else if (key == XK_Escape && escape >= 0)
                    answer = answers[static_cast<size_t>(escape)];
                else if (key == XK_Tab || key == XK_Right || key == XK_Left || key == XK_ISO_Left_Tab) {
                    const int n = static_cast<int>(buttons.size());
                    focused = (focused + (key == XK_Left || key == XK_ISO_Left_Tab ? n - 1 : 1)) % n;
                    paint();
                }
                break;
            }
            case ClientMessage:
                if (static_cast<Atom>(e.xclient.data.l[0]) == deleteWindow && escape >= 0)
                    answer = answers[static_cast<size_t>(escape)];
                break;
            default: break;
        }
    };
    XMapRaised(d, box);
    XSetInputFocus(d, box, RevertToParent, CurrentTime);
    XFlush(d);
    RunUntil([&] { return answer != 0 || quit_; });
    modal_ = previousModal;
    modalHandler_ = std::move(previousHandler);
    cairo_surface_destroy(surface);
    XDestroyWindow(d, box);
    os_.Own().Gone(box);
    XFlush(d);
    return answer != 0 ? answer : platform::IDCANCEL;
}

}  // namespace tappero::x11
