// The user's hands for tests on a plain Xvfb: key and button events sent through Xvfb's own
// "Xvfb keyboard" and "Xvfb mouse" slave devices, which arrive as physical input (they are not
// XTest's virtual devices), and synthesized ones through XTest's, as xdotool sends them.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>

#include <string>

namespace tappero::testing {

class Hands {
public:
    // Opens its own connection to the display; ok() is false when a device is missing.
    explicit Hands(const std::string& displayName = "");
    ~Hands();
    Hands(const Hands&) = delete;
    Hands& operator=(const Hands&) = delete;

    bool ok() const { return keyboard_ && mouse_; }
    Display* display() const { return display_; }

    // As the user's own keyboard and mouse; returns when the server has taken the event.
    void Key(KeySym keysym, bool down);
    void Button(unsigned button, bool down);
    // As xdotool does: through the virtual XTest devices.
    void SyntheticKey(KeySym keysym, bool down);
    void SyntheticButton(unsigned button, bool down);

private:
    XDevice* Open(const char* name);

    Display* display_ = nullptr;
    XDevice* keyboard_ = nullptr;
    XDevice* mouse_ = nullptr;
};

}  // namespace tappero::testing
