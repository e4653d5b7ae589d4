// The state of every key and mouse button as the user's hands make it, kept the way Windows'
// GetKeyState reports it: each platform's input thread feeds in the physical transitions it
// hears, and the GUI thread reads the table without a lock.
#pragma once

#include <atomic>
#include <bitset>
#include <cstdint>

namespace tappero::platform {

class KeyTable {
public:
    // As GetKeyState: down reads (int16_t)(0xFF80 | toggle), up reads toggle; codes outside
    // 0..255 read as up.
    int16_t Read(int vk) const;

    // One physical transition of a key or button; true when the table changed. Repeats of a held
    // key change nothing; the left and right Shift, Ctrl and Alt also drive the generic 16, 17
    // and 18. Code 0 means "no key" and never changes.
    bool KeyEvent(int vk, bool down);

    // Every held key and button reads up from now on; the toggle bits stay. True when the table
    // changed.
    bool ForgetHeldKeys();

    // The system's own idea of which keys are down, for the keys it can tell of (`known`): a key
    // that the table holds and the system reports up goes up. That is a release the input thread
    // never heard: the keyboard went to a window whose input this program cannot see (under
    // Xwayland, a native Wayland window), and its release went there. Never presses a key; the
    // generic Shift, Ctrl and Alt follow their sides. True when the table changed.
    bool ReleaseKeysReportedUp(const std::bitset<256>& known, const std::bitset<256>& down);
    // Some key or button reads down.
    bool AnyDown() const;

    // Bumped at every change of the table.
    uint32_t Version() const { return version_.load(std::memory_order_acquire); }

private:
    // Sets one entry; true when it changed.
    bool Set(int vk, bool down);
    bool IsDown(int vk) const { return (table_[vk].load(std::memory_order_relaxed) & kDown) != 0; }

    static constexpr uint8_t kDown = 0x80;
    static constexpr uint8_t kToggle = 0x01;
    std::atomic<uint8_t> table_[256] = {};
    std::atomic<uint32_t> version_{0};
};

}  // namespace tappero::platform
