// clang-format off
#include <gtest/gtest.h>  // before Xlib, whose macros (None, Status, Bool) break its templates
// clang-format on

#include <X11/keysym.h>

#include "KeyCodes.h"

namespace tappero::x11 {
namespace {

TEST(KeyCodes, EveryCodeWithAKeysym_ComesBackFromIt) {
    int mapped = 0;
    for (int vk = 1; vk < 256; ++vk) {
        const KeySym keysym = KeysymOfVk(vk);
        if (keysym == NoSymbol) continue;
        ++mapped;
        // The generic modifiers are typed with their left key, which reads as its side.
        const int expected = vk == 0x10 ? 0xA0 : vk == 0x11 ? 0xA2 : vk == 0x12 ? 0xA4 : vk;
        EXPECT_EQ(VkOfKeysym(keysym), expected) << "vk " << vk;
    }
    EXPECT_GT(mapped, 120);
}

TEST(KeyCodes, KeysAsWindowsNamesThem) {
    struct Case {
        KeySym keysym;
        int vk;
    } cases[] = {
        {XK_f, 'F'},
        {XK_F, 'F'},
        {XK_7, '7'},
        {XK_F6, 0x75},
        {XK_F24, 0x87},
        {XK_KP_7, 0x67},
        {XK_KP_Enter, 0x0D},
        {XK_Shift_R, 0xA1},
        {XK_Control_L, 0xA2},
        {XK_Alt_R, 0xA5},
        {XK_ISO_Level3_Shift, 0xA5},
        {XK_space, 0x20},
        {XK_grave, 0xC0},
        {XK_less, 0xE2},
        {XK_Cyrillic_a, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(VkOfKeysym(c.keysym), c.vk) << XKeysymToString(c.keysym);
}

TEST(KeyCodes, MouseButtons_LeftRightMiddleAndTheSideButtons) {
    const unsigned xButtons[] = {1, 3, 2, 8, 9};
    const int vks[] = {1, 2, 4, 5, 6};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(VkOfButton(xButtons[i]), vks[i]);
        EXPECT_EQ(ButtonOfVk(vks[i]), xButtons[i]);
    }
    // The wheel is no key.
    for (unsigned wheel : {4u, 5u, 6u, 7u}) EXPECT_EQ(VkOfButton(wheel), 0);
    EXPECT_EQ(ButtonOfVk('F'), 0u);
}

TEST(KeyCodes, KeysWhoseWindowsNamesMeanNothingOnLinux_GoByTheirLinuxNames) {
    EXPECT_EQ(LinuxKeyName(5), "Button 8");
    EXPECT_EQ(LinuxKeyName(6), "Button 9");
    EXPECT_EQ(LinuxKeyName(91), "LSuper");
    EXPECT_EQ(LinuxKeyName(93), "Menu");
    for (int vk : {0, 1, int{'F'}, 117}) EXPECT_EQ(LinuxKeyName(vk), "") << vk;  // the program's own names
}

}  // namespace
}  // namespace tappero::x11
