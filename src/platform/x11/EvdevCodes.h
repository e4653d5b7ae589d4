// One table between the program's key codes (Windows virtual-key codes, as Settings.ini keeps them
// everywhere) and the kernel's input codes (KEY_* and BTN_* of linux/input-event-codes.h), for the
// input that Tappero reads from evdev and sends through uinput.
//
// Kernel codes name the key's place on the keyboard, not what the layout prints on it: KEY_A is the
// key where a US keyboard has A. The program names keys the same way there.
#pragma once

#include <vector>

namespace tappero::x11 {

// The virtual-key code of a kernel key or button code; 0 when the program has none for it. The
// left and right Shift, Ctrl and Alt read as their sides (the key table drives the generic codes).
int VkOfEvdev(unsigned code);
// The kernel code a virtual-key code is sent with; 0 when it has none. The generic Shift, Ctrl
// and Alt are sent with their left keys.
unsigned EvdevOfVk(int vk);
// Every kernel code that VkOfEvdev knows, each once: what a device that sends them all enables.
std::vector<unsigned> AllEvdevCodes();

}  // namespace tappero::x11
