// The evdev input's rules without any device: the code table, which devices count as the
// player's, and the key table as the union of what the devices hold.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <string>

#include "EvdevCodes.h"
#include "EvdevDevices.h"
#include "model/KeyName.h"

namespace tappero::x11 {
namespace {

constexpr int kShift = 0x10, kControl = 0x11, kAlt = 0x12;

// Every key the key chooser can offer: each code with a name of its own, and the keys that Linux
// names (the sided modifiers, the media keys, F13-F24, the ISO key beside the left Shift).
TEST(EvdevCodes, EveryKeyTheChooserOffers_RoundTrips) {
    int checked = 0;
    for (int vk = 1; vk <= 255; ++vk) {
        const bool named = KeyName(vk) != "Unknown";
        const bool linuxOnly = (vk >= 0x7C && vk <= 0x87) || (vk >= 0xA0 && vk <= 0xA5) ||
                               (vk >= 0xAD && vk <= 0xB3) || vk == 0xE2;
        if (!named && !linuxOnly) continue;
        if (vk == 58) continue;  // "0": a name that no key has
        const unsigned code = EvdevOfVk(vk);
        ASSERT_NE(code, 0u) << "no kernel code for " << vk;
        const int back = VkOfEvdev(code);
        // The generic modifiers go out as their left keys and read back as those.
        const int expected = vk == kShift ? 0xA0 : vk == kControl ? 0xA2 : vk == kAlt ? 0xA4 : vk;
        EXPECT_EQ(back, expected) << "key " << vk << " sent as " << code;
        ++checked;
    }
    EXPECT_GE(checked, 106);
}

TEST(EvdevCodes, KeysOfTheirOwn) {
    const struct {
        unsigned code;
        int vk;
    } cases[] = {
        {BTN_LEFT, 1},  {BTN_RIGHT, 2},      {BTN_MIDDLE, 4}, {BTN_SIDE, 5},     {BTN_EXTRA, 6},
        {BTN_BACK, 5},  {BTN_FORWARD, 6},    {KEY_0, '0'},    {KEY_1, '1'},      {KEY_Q, 'Q'},
        {KEY_F6, 0x75}, {KEY_KPENTER, 0x0D}, {KEY_KP0, 0x60}, {KEY_SYSRQ, 0x2C}, {KEY_RIGHTALT, 0xA5},
        {KEY_POWER, 0}, {BTN_TRIGGER, 0},    {BTN_TOUCH, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(VkOfEvdev(c.code), c.vk) << c.code;
    // Every code the program's own device enables is one that reads back.
    for (unsigned code : AllEvdevCodes()) EXPECT_NE(VkOfEvdev(code), 0) << code;
}

DeviceTraits Keyboard() {
    DeviceTraits d{"AT Translated Set 2 keyboard", "isa0060/serio0/input0", "/dev/input/event2", {}};
    for (unsigned code = KEY_ESC; code <= KEY_F12; ++code) d.keys.insert(code);
    return d;
}

TEST(EvdevDevices, WhichDevicesAreThePlayers) {
    DeviceTraits mouse{"Logitech USB Optical Mouse",
                       "usb-0000:00:14.0-2/input0",
                       "/dev/input/event5",
                       {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE, BTN_EXTRA},
                       true};
    DeviceTraits touchpad{"SynPS/2 Synaptics TouchPad",
                          "isa0060/serio1/input0",
                          "/dev/input/event6",
                          {BTN_LEFT, BTN_TOOL_FINGER, BTN_TOUCH, BTN_TOOL_DOUBLETAP},
                          false,
                          true};
    DeviceTraits joystick{"Sony PLAYSTATION(R)3 Controller",
                          "usb-x/input0",
                          "/dev/input/event7",
                          {BTN_SOUTH, BTN_EAST, BTN_TL, BTN_TR, BTN_START},
                          false,
                          true};
    DeviceTraits touchscreen{"ELAN Touchscreen", "", "/dev/input/event8", {BTN_TOUCH}, false, true, true};
    DeviceTraits own = Keyboard();
    own.name = "Tappero virtual input";
    own.phys = "tappero/virtual-input";
    own.keys.insert(BTN_LEFT);
    own.relativeXY = true;
    own.node = "/dev/input/event9";
    // Found by its node alone: a phys that the kernel did not keep.
    DeviceTraits ownByNode = own;
    ownByNode.name = "x";
    ownByNode.phys = "";
    DeviceTraits hands = Keyboard();
    hands.name = "Tappero test hands";
    hands.phys = "";
    hands.keys.insert(BTN_LEFT);
    hands.relativeXY = true;
    DeviceTraits keyd = Keyboard();  // a remapper passes the person's keys on
    keyd.name = "keyd virtual keyboard";
    keyd.phys = "";
    DeviceTraits ydotool = Keyboard();
    ydotool.name = "ydotoold virtual device";
    DeviceTraits media{"Logitech USB Receiver Consumer Control",
                       "usb-y/input2",
                       "/dev/input/event10",
                       {KEY_VOLUMEUP, KEY_VOLUMEDOWN, KEY_MUTE, KEY_PLAYPAUSE}};
    DeviceTraits power{"Power Button", "PNP0C0C/button/input0", "/dev/input/event0", {KEY_POWER}};

    const struct {
        const DeviceTraits& device;
        DeviceKind kind;
    } cases[] = {
        {Keyboard(), DeviceKind::Keyboard}, {mouse, DeviceKind::Mouse},
        {touchpad, DeviceKind::Touchpad},   {joystick, DeviceKind::Unused},
        {touchscreen, DeviceKind::Unused},  {own, DeviceKind::Own},
        {ownByNode, DeviceKind::Own},       {hands, DeviceKind::Keyboard},
        {keyd, DeviceKind::Keyboard},       {ydotool, DeviceKind::Synthetic},
        {media, DeviceKind::OtherKeys},     {power, DeviceKind::Unused},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Classify(c.device, "/dev/input/event9"), c.kind) << c.device.name;
        EXPECT_EQ(ReadsKeys(Classify(c.device, "/dev/input/event9")), c.kind != DeviceKind::Own &&
                                                                          c.kind != DeviceKind::Synthetic &&
                                                                          c.kind != DeviceKind::Unused);
    }
}

TEST(EvdevDevices, KeyTableIsTheUnionOfTheDevices) {
    platform::KeyTable table;
    const CodeMap codes;
    HeldKeys held(table, codes);
    // F held on two keyboards: up only when both let go.
    EXPECT_TRUE(held.Key(1, KEY_F, 1));
    EXPECT_FALSE(held.Key(2, KEY_F, 1));
    EXPECT_FALSE(held.Key(1, KEY_F, 2));  // a repeat
    EXPECT_FALSE(held.Key(1, KEY_F, 0));
    EXPECT_LT(table.Read('F'), 0);
    EXPECT_TRUE(held.Key(2, KEY_F, 0));
    EXPECT_GE(table.Read('F'), 0);
    // A release from a device that never held the key changes nothing.
    EXPECT_TRUE(held.Key(1, KEY_G, 1));
    EXPECT_FALSE(held.Key(2, KEY_G, 0));
    EXPECT_LT(table.Read('G'), 0);
    // Two codes of one key (both Enters).
    held.Key(1, KEY_ENTER, 1);
    held.Key(1, KEY_KPENTER, 1);
    held.Key(1, KEY_ENTER, 0);
    EXPECT_LT(table.Read(0x0D), 0);
    held.Key(1, KEY_KPENTER, 0);
    EXPECT_GE(table.Read(0x0D), 0);
    // Sided modifiers drive the generic one.
    held.Key(2, KEY_RIGHTSHIFT, 1);
    EXPECT_LT(table.Read(kShift), 0);
    // Codes without a key code are ignored.
    EXPECT_FALSE(held.Key(1, KEY_POWER, 1));
}

// The layout names the keys: on AZERTY the key where QWERTY has Q types A, and the key chooser
// stores A for it.
TEST(EvdevDevices, TheLayoutsNamesWin) {
    platform::KeyTable table;
    CodeMap codes;
    codes.Set(KEY_Q, 'A');
    codes.Set(KEY_A, 'Q');
    codes.Set(KEY_W, 0);  // the layout has no name for it: the kernel's stays
    HeldKeys held(table, codes);
    held.Key(1, KEY_Q, 1);
    EXPECT_LT(table.Read('A'), 0);
    EXPECT_GE(table.Read('Q'), 0);
    held.Key(1, KEY_W, 1);
    EXPECT_LT(table.Read('W'), 0);
}

TEST(EvdevDevices, UnpluggedMidHold_NoStuckTrigger) {
    platform::KeyTable table;
    const CodeMap codes;
    HeldKeys held(table, codes);
    held.Key(1, BTN_SIDE, 1);
    held.Key(1, KEY_F6, 1);
    held.Key(2, KEY_F6, 1);
    const int16_t toggle = table.Read(5) & 1;
    EXPECT_TRUE(held.Gone(1));
    EXPECT_GE(table.Read(5), 0) << "the side button of the unplugged mouse reads up";
    EXPECT_EQ(table.Read(5) & 1, toggle) << "going up flips no toggle";
    EXPECT_LT(table.Read(0x75), 0) << "F6 is still held on the other keyboard";
    EXPECT_FALSE(held.Gone(1));
    // The same device number again (a new device) starts with nothing held.
    EXPECT_FALSE(held.Key(1, BTN_SIDE, 0));
    EXPECT_TRUE(held.Gone(2));
    EXPECT_FALSE(table.AnyDown());
}

// Events were dropped (the kernel's buffer overflowed): what the device holds afterwards is read
// from it whole. A release lost in the flood ends the key; a press lost in it starts one.
TEST(EvdevDevices, DroppedEvents_ResyncFromTheDevice) {
    platform::KeyTable table;
    const CodeMap codes;
    HeldKeys held(table, codes);
    held.Key(1, KEY_F, 1);
    held.Key(1, KEY_G, 1);
    held.Key(2, KEY_G, 1);
    EXPECT_TRUE(held.Resync(1, {KEY_G, KEY_H}));
    EXPECT_GE(table.Read('F'), 0);
    EXPECT_LT(table.Read('G'), 0);
    EXPECT_LT(table.Read('H'), 0);
    EXPECT_FALSE(held.Resync(1, {KEY_G, KEY_H}));
    held.Resync(1, {});
    EXPECT_LT(table.Read('G'), 0) << "still held on the second device";
    EXPECT_GE(table.Read('H'), 0);
}

}  // namespace
}  // namespace tappero::x11
