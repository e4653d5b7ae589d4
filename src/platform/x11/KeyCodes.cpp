#include "KeyCodes.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <array>
#include <vector>

namespace tappero::x11 {

namespace {

struct KeyPair {
    int vk;
    KeySym keysym;
};

// The first row of a code is the keysym it is typed with; further rows are other keysyms that
// the same physical key sends on some layouts.
constexpr KeyPair kKeys[] = {
    {0x08, XK_BackSpace},
    {0x09, XK_Tab},
    {0x09, XK_ISO_Left_Tab},
    {0x0D, XK_Return},
    {0x0D, XK_KP_Enter},
    {0x13, XK_Pause},
    {0x14, XK_Caps_Lock},
    {0x1B, XK_Escape},
    {0x20, XK_space},
    {0x21, XK_Prior},
    {0x22, XK_Next},
    {0x23, XK_End},
    {0x24, XK_Home},
    {0x25, XK_Left},
    {0x26, XK_Up},
    {0x27, XK_Right},
    {0x28, XK_Down},
    {0x2C, XK_Print},
    {0x2D, XK_Insert},
    {0x2E, XK_Delete},
    {0x5B, XK_Super_L},
    {0x5C, XK_Super_R},
    {0x5D, XK_Menu},
    {0x6A, XK_KP_Multiply},
    {0x6B, XK_KP_Add},
    {0x6D, XK_KP_Subtract},
    {0x6E, XK_KP_Decimal},
    {0x6E, XK_KP_Separator},
    {0x6F, XK_KP_Divide},
    {0x90, XK_Num_Lock},
    {0x91, XK_Scroll_Lock},
    {0xA0, XK_Shift_L},
    {0xA1, XK_Shift_R},
    {0xA2, XK_Control_L},
    {0xA3, XK_Control_R},
    {0xA4, XK_Alt_L},
    {0xA4, XK_Meta_L},
    {0xA5, XK_Alt_R},
    {0xA5, XK_ISO_Level3_Shift},
    {0xA5, XK_Meta_R},
    {0xAD, XF86XK_AudioMute},
    {0xAE, XF86XK_AudioLowerVolume},
    {0xAF, XF86XK_AudioRaiseVolume},
    {0xB0, XF86XK_AudioNext},
    {0xB1, XF86XK_AudioPrev},
    {0xB2, XF86XK_AudioStop},
    {0xB3, XF86XK_AudioPlay},
    {0xBA, XK_semicolon},
    {0xBB, XK_equal},
    {0xBC, XK_comma},
    {0xBD, XK_minus},
    {0xBE, XK_period},
    {0xBF, XK_slash},
    {0xC0, XK_grave},
    {0xDB, XK_bracketleft},
    {0xDC, XK_backslash},
    {0xDD, XK_bracketright},
    {0xDE, XK_apostrophe},
    {0xE2, XK_less},
    // The generic modifiers are typed with their left keys; the sided codes above come first, so
    // a key reads as its side.
    {0x10, XK_Shift_L},
    {0x11, XK_Control_L},
    {0x12, XK_Alt_L},
};

// Digits, letters, keypad digits and function keys come in runs.
struct KeyRun {
    int vk;
    KeySym first;
    int count;
};
constexpr KeyRun kRuns[] = {
    {'0', XK_0, 10}, {'A', XK_a, 26}, {'A', XK_A, 26}, {0x60, XK_KP_0, 10}, {0x70, XK_F1, 24},
};

// A keypad key sends its digit or, without Num Lock, a cursor keysym: the digit names the key.
bool KeypadDigit(KeySym keysym) {
    return (keysym >= XK_KP_0 && keysym <= XK_KP_9) || keysym == XK_KP_Decimal;
}

}  // namespace

int VkOfKeysym(KeySym keysym) {
    for (const KeyRun& run : kRuns)
        if (keysym >= run.first && keysym < run.first + static_cast<KeySym>(run.count))
            return run.vk + static_cast<int>(keysym - run.first);
    for (const KeyPair& pair : kKeys)
        if (pair.keysym == keysym) return pair.vk;
    return 0;
}

KeySym KeysymOfVk(int vk) {
    for (const KeyRun& run : kRuns)
        if (vk >= run.vk && vk < run.vk + run.count) return run.first + static_cast<KeySym>(vk - run.vk);
    for (const KeyPair& pair : kKeys)
        if (pair.vk == vk) return pair.keysym;
    return NoSymbol;
}

namespace {
constexpr std::array<std::pair<unsigned, int>, 5> kButtons = {{{1, 1}, {3, 2}, {2, 4}, {8, 5}, {9, 6}}};
}  // namespace

int VkOfButton(unsigned button) {
    for (const auto& [x, vk] : kButtons)
        if (x == button) return vk;
    return 0;
}

unsigned ButtonOfVk(int vk) {
    for (const auto& [x, code] : kButtons)
        if (code == vk) return x;
    return 0;
}

void KeycodeMap::Load(Display* display) {
    int minCode = 0, maxCode = 0;
    XDisplayKeycodes(display, &minCode, &maxCode);
    int perCode = 0;
    KeySym* syms =
        XGetKeyboardMapping(display, static_cast<KeyCode>(minCode), maxCode - minCode + 1, &perCode);
    for (uint8_t& vk : vk_) vk = 0;
    if (!syms) return;
    for (int code = minCode; code <= maxCode && code < 256; ++code) {
        const KeySym* row = syms + (code - minCode) * perCode;
        int found = 0;
        for (int i = 0; i < perCode; ++i) {
            const int vk = VkOfKeysym(row[i]);
            if (vk == 0) continue;
            if (KeypadDigit(row[i])) {
                found = vk;
                break;
            }
            if (found == 0) found = vk;
        }
        vk_[code] = static_cast<uint8_t>(found);
    }
    XFree(syms);
}

// The Windows key is Super on Linux desktops, the menu key Menu, the print key Print, and the
// mouse's side buttons are buttons 8 and 9 wherever Linux names them.
std::string LinuxKeyName(int vk) {
    switch (vk) {
        case 5: return "Button 8";
        case 6: return "Button 9";
        case 44: return "Print";
        case 91: return "LSuper";
        case 92: return "RSuper";
        case 93: return "Menu";
        default: return {};
    }
}

}  // namespace tappero::x11
