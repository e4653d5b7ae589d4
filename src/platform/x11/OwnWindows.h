// Where a click or a key sent now would land, as far as the program's own windows are concerned,
// known without asking the server: each of its windows selects the crossing and focus events, and
// the answer follows them. Before a click the events that have come in but were not handled yet
// are looked at too (without taking them off the queue), so that a pointer that has just moved
// onto a window counts at once. That costs one non-blocking look at the connection.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace tappero::x11 {

// The event masks every top-level window of the program selects, besides its own.
inline constexpr long kOwnWindowEvents =
    EnterWindowMask | LeaveWindowMask | FocusChangeMask | StructureNotifyMask;

// Every top-level window of the program says which process on which machine made it
// (_NET_WM_PID, WM_CLIENT_MACHINE), so that the desktop can tie it to the process (to end one that
// stopped answering), and carries its title as WM_NAME and, in UTF-8, as _NET_WM_NAME.
void IdentifyWindow(Display* d, Window w, const std::string& title);
// The title alone, when it changes.
void NameWindow(Display* d, Window w, const std::string& title);

struct PointerPlace {
    std::vector<Window> pointerIn;  // the program's windows the pointer is inside (or grabbed by)
    Window focus = None;            // the program's window with the keyboard focus
    // Follows one event of the GUI connection; true when the place changed.
    bool Follow(const XEvent& event);
    void Forget(Window window);
    bool operator==(const PointerPlace&) const = default;
};

class OwnWindows {
public:
    // The GUI thread's connection, which makes the windows.
    void Attach(Display* display) { display_ = display; }
    // Told every event of the GUI connection as it is handled; true when the place changed.
    bool Handled(const XEvent& event) { return place_.Follow(event); }
    // A window of the program is destroyed: it holds nothing any more.
    void Gone(Window window) { place_.Forget(window); }
    bool ClickLands();
    bool KeysLand();

private:
    // The place once the events already received are handled.
    PointerPlace Ahead();
    Display* display_ = nullptr;
    PointerPlace place_;
};

}  // namespace tappero::x11
