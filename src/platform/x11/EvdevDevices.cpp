#include "EvdevDevices.h"

#include <linux/input-event-codes.h>

#include "EvdevCodes.h"

namespace tappero::x11 {

namespace {

// Programs that make input up and name their devices so; their clicks are not the player's, as
// XTest's are not on X11.
constexpr const char* kGenerators[] = {"ydotoold virtual device"};

bool Has(const DeviceTraits& device, unsigned code) { return device.keys.count(code) != 0; }

}  // namespace

DeviceKind Classify(const DeviceTraits& device, const std::string& ownNode) {
    if (device.phys == kOwnDevicePhys || device.name == kOwnDeviceName ||
        (!ownNode.empty() && device.node == ownNode))
        return DeviceKind::Own;
    for (const char* name : kGenerators)
        if (device.name == name) return DeviceKind::Synthetic;
    bool known = false;
    for (unsigned code : device.keys) known = known || VkOfEvdev(code) != 0;
    if (!known) return DeviceKind::Unused;
    if (Has(device, KEY_A) && Has(device, KEY_Z) && Has(device, KEY_SPACE)) return DeviceKind::Keyboard;
    if (Has(device, BTN_LEFT) && device.relativeXY) return DeviceKind::Mouse;
    if (Has(device, BTN_LEFT) && Has(device, BTN_TOOL_FINGER) && device.absoluteXY && !device.direct)
        return DeviceKind::Touchpad;
    // A joystick's or a tablet's buttons have no codes; one that also sends a mouse button (a
    // tablet's pen, a touch screen) drives the pointer through the desktop's own rules, not the
    // player's mouse.
    if (device.absoluteXY) return DeviceKind::Unused;
    return DeviceKind::OtherKeys;
}

CodeMap::CodeMap() {
    for (unsigned code = 0; code < kCodes; ++code) vk_[code] = static_cast<unsigned char>(VkOfEvdev(code));
}

void CodeMap::Set(unsigned code, int vk) {
    if (code < kCodes && vk > 0 && vk <= 255) vk_[code] = static_cast<unsigned char>(vk);
}

bool HeldKeys::Press(int device, unsigned code) {
    const int vk = codes_.Vk(code);
    if (vk == 0 || !held_[device].insert(code).second) return false;
    return ++holders_[vk] == 1 && table_.KeyEvent(vk, true);
}

bool HeldKeys::Release(int device, unsigned code) {
    const int vk = codes_.Vk(code);
    auto it = held_.find(device);
    if (vk == 0 || it == held_.end() || it->second.erase(code) == 0) return false;
    return --holders_[vk] == 0 && table_.KeyEvent(vk, false);
}

bool HeldKeys::Key(int device, unsigned code, int value) {
    // A repeat changes nothing: the key is down already.
    if (value == 2) return false;
    return value ? Press(device, code) : Release(device, code);
}

bool HeldKeys::Resync(int device, const std::vector<unsigned>& down) {
    const std::set<unsigned> now(down.begin(), down.end());
    const std::set<unsigned> before = held_[device];
    bool changed = false;
    for (unsigned code : before)
        if (!now.count(code)) changed = Release(device, code) || changed;
    for (unsigned code : now) changed = Press(device, code) || changed;
    return changed;
}

bool HeldKeys::Gone(int device) {
    const bool changed = Resync(device, {});
    held_.erase(device);
    return changed;
}

}  // namespace tappero::x11
