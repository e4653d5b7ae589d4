// Where the physical key table comes from: XInput 2 on the X display, or the kernel's evdev
// devices. The window host wakes on its changes, and its thread is raised with the one that clicks.
#pragma once

#include <cstdint>

#include "UniqueFd.h"
#include "platform/Platform.h"

namespace tappero::x11 {

class KeySource : public platform::KeyState {
public:
    // Bumped at every change of the table.
    virtual uint32_t Version() const = 0;
    // Readable after every change of the table (an eventfd: Clear it after waking).
    virtual const WakeFd& Changed() const = 0;
    // The input thread's kernel id (0 before it starts): it hears the hotkey, so it is raised with
    // the thread that clicks.
    virtual int ThreadId() const = 0;
};

}  // namespace tappero::x11
