// The state of every key and mouse button as the user's hands make it, seen globally (also while
// a game has the focus) and never disturbed by synthesized input: ours, xdotool's, any program's.
//
// An input thread of its own, on a display connection of its own, listens to XInput 2's raw key
// and button events on the root window, which come from every device whatever has the focus. Each
// arrives twice, from the slave device and from its master; only the slave's copy counts. Input
// made with XTest comes from the "Virtual core XTEST" slaves, which carry the device property
// "XTEST Device" that no client can clear: events of such devices are skipped, so only keyboards
// and mice that a hand can touch drive the table. The device list is read again whenever devices
// come and go; when one goes away, every held key is forgotten, since its releases will never
// come (the safe side: a key that is really still held counts again at its next press).
//
// A release can also go where no X client hears it: under Xwayland the compositor gives the
// keyboard to a native Wayland window (Alt+Tab out of the game) and the release goes there; the
// X server then reports no raw event, but its own key state (XQueryKeymap) goes up with the
// keyboard's leaving. So while any key is held, and at once whenever the input focus or the
// active window changes, the thread reads the server's key and button state and releases what
// the server no longer holds (platform::KeyTable::ReleaseKeysReportedUp). On a plain X11
// desktop both always agree.
#pragma once

#include <atomic>
#include <bitset>
#include <string>
#include <thread>

#include "KeyCodes.h"
#include "KeySource.h"
#include "UniqueFd.h"
#include "platform/KeyTable.h"
#include "platform/Platform.h"

namespace tappero::x11 {

class PhysicalKeys : public KeySource {
public:
    PhysicalKeys() = default;
    ~PhysicalKeys() override { Stop(); }
    PhysicalKeys(const PhysicalKeys&) = delete;
    PhysicalKeys& operator=(const PhysicalKeys&) = delete;

    // Connects to the display (DISPLAY when empty) and starts the input thread. False when the
    // display cannot be opened or has no XInput 2.2; the table then stays all up.
    bool Start(const std::string& displayName = "");
    void Stop();

    int16_t GetKeyState(int vk) override { return table_.Read(vk); }
    std::string SystemKeyName(int vk) override { return LinuxKeyName(vk); }
    uint32_t Version() const override { return table_.Version(); }
    const WakeFd& Changed() const override { return changed_; }
    int ThreadId() const override { return threadId_.load(std::memory_order_acquire); }
    // How many slave devices count as physical now.
    int PhysicalDevices() const { return physicalCount_.load(std::memory_order_acquire); }

    // One physical transition; public so that a test can play one.
    void KeyEvent(int vk, bool down) {
        if (table_.KeyEvent(vk, down)) changed_.Signal();
    }

private:
    void Run();
    void LoadDevices();
    void LoadButtonMap();
    void HandleGeneric(XGenericEventCookie& cookie);
    // Releases what the server reports up (see above).
    void CheckServerState();

    platform::KeyTable table_;
    WakeFd changed_;
    WakeFd stop_;
    UniqueDisplay display_;
    std::thread thread_;
    std::atomic<int> physicalCount_{0};
    std::atomic<int> threadId_{0};
    // Input thread only.
    int xiOpcode_ = 0;
    std::bitset<1024> physical_;
    KeycodeMap keycodes_;
    unsigned char buttonMap_[256] = {};
    int buttonCount_ = 0;
    Atom activeWindow_ = None;
    bool checkNow_ = false;
    int64_t nextCheck_ = 0;
};

}  // namespace tappero::x11
