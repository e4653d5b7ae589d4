#include "Hands.h"

#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include <cstring>

namespace tappero::testing {

Hands::Hands(const std::string& displayName) {
    display_ = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
    if (!display_) return;
    keyboard_ = Open("Xvfb keyboard");
    mouse_ = Open("Xvfb mouse");
}

Hands::~Hands() {
    if (!display_) return;
    if (keyboard_) XCloseDevice(display_, keyboard_);
    if (mouse_) XCloseDevice(display_, mouse_);
    XCloseDisplay(display_);
}

XDevice* Hands::Open(const char* name) {
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display_, XIAllDevices, &count);
    XDevice* device = nullptr;
    for (int i = 0; i < count && !device; ++i)
        if (std::strcmp(devices[i].name, name) == 0)
            device = XOpenDevice(display_, static_cast<XID>(devices[i].deviceid));
    if (devices) XIFreeDeviceInfo(devices);
    return device;
}

void Hands::Key(KeySym keysym, bool down) {
    XTestFakeDeviceKeyEvent(display_, keyboard_, XKeysymToKeycode(display_, keysym), down, nullptr, 0,
                            CurrentTime);
    XSync(display_, False);
}

void Hands::Button(unsigned button, bool down) {
    XTestFakeDeviceButtonEvent(display_, mouse_, button, down, nullptr, 0, CurrentTime);
    XSync(display_, False);
}

void Hands::SyntheticKey(KeySym keysym, bool down) {
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), down, CurrentTime);
    XSync(display_, False);
}

void Hands::SyntheticButton(unsigned button, bool down) {
    XTestFakeButtonEvent(display_, button, down, CurrentTime);
    XSync(display_, False);
}

}  // namespace tappero::testing
