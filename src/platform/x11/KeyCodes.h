// One table between the program's key codes (Windows virtual-key codes, as Settings.ini keeps
// them everywhere) and X11's keysyms and pointer buttons.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string>

namespace tappero::x11 {

// The virtual-key code of a keysym; 0 when the program has none for it.
int VkOfKeysym(KeySym keysym);
// What Linux users call the keys whose Windows names mean nothing there; empty for the rest.
std::string LinuxKeyName(int vk);
// The keysym a virtual-key code is typed with; NoSymbol when it has none (mouse buttons too).
KeySym KeysymOfVk(int vk);

// Pointer buttons: X's 1, 3, 2, 8 and 9 are the program's left (1), right (2), middle (4) and
// the two side buttons (5, 6). The wheel (4..7) has no code.
int VkOfButton(unsigned button);
// 0 when the code is no button.
unsigned ButtonOfVk(int vk);

// The key code of every X keycode on this display as the keyboard is laid out now: the first of
// its keysyms (any group, any level) that has a code. Keypad keys read as their digits whatever
// Num Lock says, as Windows names the physical key.
class KeycodeMap {
public:
    void Load(Display* display);
    int Vk(unsigned keycode) const { return keycode < 256 ? vk_[keycode] : 0; }

private:
    uint8_t vk_[256] = {};
};

}  // namespace tappero::x11
