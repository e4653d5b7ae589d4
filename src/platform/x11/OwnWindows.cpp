#include "OwnWindows.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace tappero::x11 {

void NameWindow(Display* d, Window w, const std::string& title) {
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
    // The old property is in the locale's encoding; desktops that still read it get what converts.
    XTextProperty text{};
    char* list[] = {const_cast<char*>(title.c_str())};
    if (Xutf8TextListToTextProperty(d, list, 1, XStdICCTextStyle, &text) >= Success) {
        XSetWMName(d, w, &text);
        XFree(text.value);
    }
}

void IdentifyWindow(Display* d, Window w, const std::string& title) {
    NameWindow(d, w, title);
    const long pid = static_cast<long>(::getpid());
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    char host[HOST_NAME_MAX + 1] = {};
    if (::gethostname(host, sizeof host - 1) == 0) {
        XTextProperty machine{reinterpret_cast<unsigned char*>(host), XA_STRING, 8, std::strlen(host)};
        XSetWMClientMachine(d, w, &machine);
    }
}

bool PointerPlace::Follow(const XEvent& event) {
    const PointerPlace before = *this;
    const Window w = event.xany.window;
    switch (event.type) {
        case EnterNotify:
            // Also the enter of a grab: a window of ours that grabs the pointer takes every click.
            if (std::find(pointerIn.begin(), pointerIn.end(), w) == pointerIn.end()) pointerIn.push_back(w);
            break;
        case LeaveNotify:
            // Into a child the pointer is still inside the window.
            if (event.xcrossing.detail != NotifyInferior)
                pointerIn.erase(std::remove(pointerIn.begin(), pointerIn.end(), w), pointerIn.end());
            break;
        case FocusIn:
            if (event.xfocus.detail != NotifyPointer) focus = w;
            break;
        case FocusOut:
            if (event.xfocus.detail != NotifyInferior && event.xfocus.detail != NotifyPointer && focus == w)
                focus = None;
            break;
        case UnmapNotify: Forget(event.xunmap.window); break;
        case DestroyNotify: Forget(event.xdestroywindow.window); break;
        default: return false;
    }
    return !(*this == before);
}

void PointerPlace::Forget(Window window) {
    pointerIn.erase(std::remove(pointerIn.begin(), pointerIn.end(), window), pointerIn.end());
    if (focus == window) focus = None;
}

namespace {

// Looks at each queued event once and takes none of them.
Bool FollowQueued(Display*, XEvent* event, XPointer place) {
    reinterpret_cast<PointerPlace*>(place)->Follow(*event);
    return False;
}

}  // namespace

PointerPlace OwnWindows::Ahead() {
    PointerPlace ahead = place_;
    if (!display_) return ahead;
    XEvent unused;
    // Goes through the queue, reads what the connection holds without blocking, and goes
    // through that too.
    XCheckIfEvent(display_, &unused, &FollowQueued, reinterpret_cast<XPointer>(&ahead));
    return ahead;
}

bool OwnWindows::ClickLands() { return !Ahead().pointerIn.empty(); }

// With the focus on the root (PointerRoot), keys go to the window under the pointer.
bool OwnWindows::KeysLand() {
    const PointerPlace ahead = Ahead();
    return ahead.focus != None || !ahead.pointerIn.empty();
}

}  // namespace tappero::x11
