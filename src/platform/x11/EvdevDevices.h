// What the evdev input reader decides about devices, kept apart from the devices themselves so
// that it can be tried on made-up ones: which devices are the player's hands, and the key table
// as the union of what every one of them holds.
#pragma once

#include <bitset>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/KeyTable.h"

namespace tappero::x11 {

// The name and the phys of the uinput device through which Tappero clicks: its own input, never
// the player's.
inline constexpr const char* kOwnDeviceName = "Tappero virtual input";
inline constexpr const char* kOwnDevicePhys = "tappero/virtual-input";

// What a device tells of itself (EVIOCGNAME, EVIOCGPHYS, its capability bits).
struct DeviceTraits {
    std::string name;
    std::string phys;
    std::string node;         // /dev/input/eventN
    std::set<unsigned> keys;  // EV_KEY codes it can send
    bool relativeXY = false;  // EV_REL with REL_X and REL_Y
    bool absoluteXY = false;  // EV_ABS with ABS_X and ABS_Y (or their multi-touch slots)
    bool direct = false;      // INPUT_PROP_DIRECT: a touch screen or a tablet's pen
};

enum class DeviceKind {
    Keyboard,   // letters and the space bar
    Mouse,      // a left button and relative motion
    Touchpad,   // a left button and a finger on a surface
    OtherKeys,  // other keys the program knows (media keys, a mouse's extra keyboard)
    Own,        // Tappero's own clicks
    Synthetic,  // another program's made-up input that says so by its name
    Unused,     // nothing the program has a code for (a joystick, the power button, a lid switch)
};

// Which kind a device is; `ownNode` is the node of Tappero's own device where it is known.
// Virtual devices that carry a person's keys on (keyd, a remapper, a test's hands) are read like
// any other: only Tappero's own device and known input generators are skipped.
DeviceKind Classify(const DeviceTraits& device, const std::string& ownNode);
// Devices of these kinds drive the key table.
inline bool ReadsKeys(DeviceKind kind) {
    return kind == DeviceKind::Keyboard || kind == DeviceKind::Mouse || kind == DeviceKind::Touchpad ||
           kind == DeviceKind::OtherKeys;
}

// Which virtual-key code each kernel code reads as: the kernel's own names of the keys' places
// (EvdevCodes) unless the keyboard layout says otherwise. The X server numbers keys as the kernel
// does, plus 8, and the key chooser names a key by its layout: with the layout's codes laid over
// the kernel's, an AZERTY player's "A" is the same key to the chooser and to the evdev reader.
class CodeMap {
public:
    CodeMap();
    int Vk(unsigned code) const { return code < kCodes ? vk_[code] : 0; }
    // The layout names this code's key otherwise (0: the kernel's name stays).
    void Set(unsigned code, int vk);

    static constexpr unsigned kCodes = 0x300;  // KEY_CNT

private:
    unsigned char vk_[kCodes] = {};
};

// The keys every device holds, and the key table as their union: a key is down while any device
// holds it (and a code that two keys share, such as both Enters, while either does). A device
// that goes away lets go of what it held, so a trigger held on an unplugged device ends.
// One thread only.
class HeldKeys {
public:
    HeldKeys(platform::KeyTable& table, const CodeMap& codes) : table_(table), codes_(codes) {}
    // One EV_KEY event of a device (value 1 press, 0 release, 2 repeat); true when the table
    // changed.
    bool Key(int device, unsigned code, int value);
    // The device now holds exactly these codes (at its start, and after its events were
    // dropped and read again); true when the table changed.
    bool Resync(int device, const std::vector<unsigned>& down);
    // The device went away: what it held goes up; true when the table changed.
    bool Gone(int device);

private:
    bool Press(int device, unsigned code);
    bool Release(int device, unsigned code);

    platform::KeyTable& table_;
    const CodeMap& codes_;
    std::map<int, std::set<unsigned>> held_;
    // How many (device, code) pairs hold each virtual-key code.
    int holders_[256] = {};
};

}  // namespace tappero::x11
