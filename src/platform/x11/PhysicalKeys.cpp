#include "PhysicalKeys.h"

#include <X11/Xatom.h>
#include <X11/extensions/XInput2.h>
#include <poll.h>

#include "PreciseClock.h"
#include "Scheduling.h"

namespace tappero::x11 {

namespace {
// How often the server's key state is read while a key is held: a release that went to another
// client's window ends the key within this and a round trip.
constexpr int64_t kCheckEveryUs = 20000;
}  // namespace

bool PhysicalKeys::Start(const std::string& displayName) {
    if (Running()) return true;
    display_.Reset(XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str()));
    if (!display_) return false;
    Display* d = display_.Get();
    int event = 0, error = 0;
    int major = 2, minor = 2;
    if (!XQueryExtension(d, "XInputExtension", &xiOpcode_, &event, &error) ||
        XIQueryVersion(d, &major, &minor) != Success) {
        display_.Reset();
        return false;
    }
    // Raw events come only to the root window, from every device, whatever has the focus.
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    for (int type :
         {XI_RawKeyPress, XI_RawKeyRelease, XI_RawButtonPress, XI_RawButtonRelease, XI_HierarchyChanged})
        XISetMask(bits, type);
    XIEventMask mask{XIAllDevices, sizeof bits, bits};
    XISelectEvents(d, DefaultRootWindow(d), &mask, 1);
    // The root hears the focus leave for no window (a Wayland compositor's window manager sets
    // it so), and EWMH window managers name the active window on it.
    XSelectInput(d, DefaultRootWindow(d), FocusChangeMask | PropertyChangeMask);
    activeWindow_ = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    keycodes_.Load(d);
    LoadButtonMap();
    LoadDevices();
    XSync(d, False);
    StartThread([this] { Run(); });
    return true;
}

void PhysicalKeys::Stop() {
    if (StopThread()) display_.Reset();
}

// Slave devices without the "XTEST Device" property are the user's hands.
void PhysicalKeys::LoadDevices() {
    Display* d = display_.Get();
    const Atom xtest = XInternAtom(d, "XTEST Device", True);
    physical_.reset();
    int count = 0, physical = 0;
    XIDeviceInfo* devices = XIQueryDevice(d, XIAllDevices, &count);
    for (int i = 0; i < count; ++i) {
        const XIDeviceInfo& device = devices[i];
        if (device.use != XISlaveKeyboard && device.use != XISlavePointer && device.use != XIFloatingSlave)
            continue;
        if (device.deviceid < 0 || static_cast<size_t>(device.deviceid) >= physical_.size()) continue;
        bool synthetic = false;
        if (xtest != None) {
            Atom type = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XIGetProperty(d, device.deviceid, xtest, 0, 1, False, AnyPropertyType, &type, &format, &items,
                              &after, &data) == Success) {
                synthetic = type != None;
                if (data) XFree(data);
            }
        }
        if (!synthetic) {
            physical_.set(static_cast<size_t>(device.deviceid));
            ++physical;
        }
    }
    if (devices) XIFreeDeviceInfo(devices);
    physicalCount_.store(physical, std::memory_order_release);
}

// Raw events carry the button the hand pressed; windows receive it through the pointer's button
// map (a left-handed user swaps 1 and 3 there), and key codes follow what windows receive.
void PhysicalKeys::LoadButtonMap() {
    buttonCount_ = XGetPointerMapping(display_.Get(), buttonMap_, sizeof buttonMap_);
}

void PhysicalKeys::HandleGeneric(XGenericEventCookie& cookie) {
    if (cookie.evtype == XI_HierarchyChanged) {
        const auto* change = static_cast<const XIHierarchyEvent*>(cookie.data);
        LoadDevices();
        if (change->flags & (XISlaveRemoved | XIDeviceDisabled | XISlaveDetached)) {
            Note(table_.ForgetHeldKeys());
        }
        return;
    }
    const auto* raw = static_cast<const XIRawEvent*>(cookie.data);
    // The master's copy of the same event comes with its own id; count the slave's only.
    if (raw->deviceid != raw->sourceid) return;
    if (raw->sourceid < 0 || static_cast<size_t>(raw->sourceid) >= physical_.size() ||
        !physical_.test(static_cast<size_t>(raw->sourceid)))
        return;
    switch (cookie.evtype) {
        case XI_RawKeyPress:
        case XI_RawKeyRelease:
            KeyEvent(keycodes_.Vk(static_cast<unsigned>(raw->detail)), cookie.evtype == XI_RawKeyPress);
            break;
        case XI_RawButtonPress:
        case XI_RawButtonRelease: {
            unsigned button = static_cast<unsigned>(raw->detail);
            if (button >= 1 && static_cast<int>(button) <= buttonCount_) button = buttonMap_[button - 1];
            KeyEvent(VkOfButton(button), cookie.evtype == XI_RawButtonPress);
            break;
        }
        default: break;
    }
}

void PhysicalKeys::CheckServerState() {
    Display* d = display_.Get();
    std::bitset<256> known, down;
    char keys[32] = {};
    XQueryKeymap(d, keys);
    for (unsigned code = 8; code < 256; ++code) {
        const int vk = keycodes_.Vk(code);
        if (vk <= 0) continue;
        known.set(static_cast<size_t>(vk));
        if (keys[code / 8] & (1 << (code % 8))) down.set(static_cast<size_t>(vk));
    }
    // The core protocol tells of buttons 1 to 5 (already through the button map); the side
    // buttons stay as the raw events left them.
    Window root = None, child = None;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned mask = 0;
    if (XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rootX, &rootY, &x, &y, &mask)) {
        const unsigned buttonMasks[] = {Button1Mask, Button2Mask, Button3Mask};
        for (unsigned button = 1; button <= 3; ++button) {
            const int vk = VkOfButton(button);
            known.set(static_cast<size_t>(vk));
            if (mask & buttonMasks[button - 1]) down.set(static_cast<size_t>(vk));
        }
    }
    Note(table_.ReleaseKeysReportedUp(known, down));
}

void PhysicalKeys::Run() {
    Display* d = display_.Get();
    pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {stop_.Get(), POLLIN, 0}};
    for (;;) {
        // Before the queue is read: the round trips may queue events, which the loop below takes.
        const int64_t now = NowMicroseconds();
        if (checkNow_ || (now >= nextCheck_ && table_.AnyDown())) {
            CheckServerState();
            checkNow_ = false;
            nextCheck_ = now + kCheckEveryUs;
        }
        while (XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            if (event.type == FocusIn || event.type == FocusOut) {
                checkNow_ = true;
                continue;
            }
            if (event.type == PropertyNotify) {
                if (event.xproperty.atom == activeWindow_) checkNow_ = true;
                continue;
            }
            if (event.type == MappingNotify) {
                XRefreshKeyboardMapping(&event.xmapping);
                if (event.xmapping.request == MappingPointer)
                    LoadButtonMap();
                else
                    keycodes_.Load(d);
                continue;
            }
            XGenericEventCookie& cookie = event.xcookie;
            if (cookie.type != GenericEvent || cookie.extension != xiOpcode_ || !XGetEventData(d, &cookie))
                continue;
            HandleGeneric(cookie);
            XFreeEventData(d, &cookie);
        }
        if (checkNow_) continue;
        // While a key is held the thread wakes for the next check; otherwise only for events.
        int timeoutMs = -1;
        if (table_.AnyDown()) {
            const int64_t left = nextCheck_ - NowMicroseconds();
            timeoutMs = left <= 0 ? 0 : static_cast<int>((left + 999) / 1000);
        }
        if (::poll(fds, 2, timeoutMs) < 0) continue;  // interrupted by a signal
        if (fds[1].revents & POLLIN) break;
        if (fds[0].revents & (POLLERR | POLLHUP)) break;  // the server went away
    }
}

}  // namespace tappero::x11
