// Monitors of a test's own on Xvfb's one screen: RandR 1.5 lets a client define monitors with
// physical sizes over parts of the screen, so one wide screen can hold monitors of different DPI.
// Each is removed again when the test ends, since the suite's tests share one Xvfb.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tappero::testing {

class TestMonitors {
public:
    explicit TestMonitors(Display* d) : d_(d), root_(DefaultRootWindow(d)) {
        if (XRRScreenResources* resources = XRRGetScreenResources(d_, root_)) {
            if (resources->noutput > 0) output_ = resources->outputs[0];
            XRRFreeScreenResources(resources);
        }
    }
    ~TestMonitors() {
        for (Atom name : names_) XRRDeleteMonitor(d_, root_, name);
        XRRSetOutputPrimary(d_, root_, None);
        if (xft_) XDeleteProperty(d_, root_, XA_RESOURCE_MANAGER);
        XSync(d_, False);
    }
    TestMonitors(const TestMonitors&) = delete;
    TestMonitors& operator=(const TestMonitors&) = delete;

    // Defines or redefines a monitor of this many pixels and millimetres (0: no size known). The
    // screen's one output goes with `primary`: its own monitor then gives way to this one.
    void Set(const std::string& name, int x, int y, int width, int height, int mmWidth, int mmHeight,
             bool primary = false) {
        XRRMonitorInfo* info = XRRAllocateMonitor(d_, primary ? 1 : 0);
        info->name = XInternAtom(d_, name.c_str(), False);
        info->x = x, info->y = y, info->width = width, info->height = height;
        info->mwidth = mmWidth, info->mheight = mmHeight;
        if (primary) info->outputs[0] = output_;
        info->primary = primary;
        // The server takes no second monitor of the same name.
        if (std::find(names_.begin(), names_.end(), info->name) == names_.end())
            names_.push_back(info->name);
        else
            XRRDeleteMonitor(d_, root_, info->name);
        XRRSetMonitor(d_, root_, info);
        if (primary) XRRSetOutputPrimary(d_, root_, output_);
        XRRFreeMonitors(info);
        XSync(d_, False);
    }
    // Defining a monitor tells no client; a change of outputs does, as when a monitor is plugged in.
    void Announce() {
        XRRSetOutputPrimary(d_, root_, None);
        XRRSetOutputPrimary(d_, root_, output_);
        XSync(d_, False);
    }
    // The desktop's scaling setting, as clients that connect from now on read it.
    void SetXftDpi(int dpi) {
        const std::string resources = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
        XChangeProperty(d_, root_, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(resources.data()),
                        static_cast<int>(resources.size()));
        xft_ = true;
        XSync(d_, False);
    }

private:
    Display* d_;
    Window root_;
    RROutput output_ = None;
    std::vector<Atom> names_;
    bool xft_ = false;
};

}  // namespace tappero::testing
