#include "platform/KeyTable.h"

namespace tappero::platform {

namespace {

// The generic code that a sided modifier also drives, and its other side; 0 for other keys.
struct Sides {
    int generic, other;
};
Sides SidesOf(int vk) {
    constexpr int kShift = 0x10, kControl = 0x11, kMenu = 0x12;
    switch (vk) {
        case 0xA0: return {kShift, 0xA1};    // left Shift
        case 0xA1: return {kShift, 0xA0};    // right Shift
        case 0xA2: return {kControl, 0xA3};  // left Ctrl
        case 0xA3: return {kControl, 0xA2};  // right Ctrl
        case 0xA4: return {kMenu, 0xA5};     // left Alt
        case 0xA5: return {kMenu, 0xA4};     // right Alt
        default: return {0, 0};
    }
}

}  // namespace

int16_t KeyTable::Read(int vk) const {
    if (vk < 0 || vk > 255) return 0;
    const uint8_t s = table_[vk].load(std::memory_order_acquire);
    const int16_t toggle = s & kToggle;
    return (s & kDown) ? static_cast<int16_t>(0xFF80 | toggle) : toggle;
}

bool KeyTable::Set(int vk, bool down) {
    const uint8_t s = table_[vk].load(std::memory_order_relaxed);
    if (((s & kDown) != 0) == down) return false;
    // The toggle bit flips at every press, as GetKeyState's lowest bit does.
    table_[vk].store(down ? static_cast<uint8_t>((s ^ kToggle) | kDown) : static_cast<uint8_t>(s & ~kDown),
                     std::memory_order_release);
    return true;
}

bool KeyTable::KeyEvent(int vk, bool down) {
    if (vk <= 0 || vk > 255) return false;
    // The generic key is down while either side is, and counts a press only when it goes down
    // from up, as Windows' own key state does. It goes down before the side and up after it, so
    // that another thread that reads a side held also reads the generic key held.
    const Sides sides = SidesOf(vk);
    bool changed = down && sides.generic != 0 && Set(sides.generic, true);
    changed = Set(vk, down) || changed;
    if (!down && sides.generic != 0) changed = Set(sides.generic, IsDown(sides.other)) || changed;
    if (changed) version_.fetch_add(1, std::memory_order_acq_rel);
    return changed;
}

bool KeyTable::ForgetHeldKeys() {
    bool changed = false;
    for (int vk = 1; vk <= 255; ++vk) changed = Set(vk, false) || changed;
    if (changed) version_.fetch_add(1, std::memory_order_acq_rel);
    return changed;
}

bool KeyTable::ReleaseKeysReportedUp(const std::bitset<256>& known, const std::bitset<256>& down) {
    bool changed = false;
    for (int vk = 1; vk <= 255; ++vk) {
        if (!known.test(static_cast<size_t>(vk)) || down.test(static_cast<size_t>(vk)) || !IsDown(vk)) continue;
        // The generic Shift, Ctrl and Alt follow their sides.
        if (vk == 0x10 || vk == 0x11 || vk == 0x12) continue;
        changed = KeyEvent(vk, false) || changed;
    }
    return changed;
}

bool KeyTable::AnyDown() const {
    for (int vk = 1; vk <= 255; ++vk)
        if (IsDown(vk)) return true;
    return false;
}

}  // namespace tappero::platform
