// The monitors of the screen and the scale each one's windows take. The forms are laid out in
// 96-DPI pixels as on Windows; a window draws them at the scale of the monitor it is on.
#pragma once

#include <X11/Xlib.h>

#include <algorithm>
#include <vector>

namespace tappero::x11 {

struct Monitor {
    int x = 0, y = 0, width = 0, height = 0;
    // Device pixels per layout pixel.
    double scale = 1.0;
    bool primary = false;
    bool Contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
    // The left (top) edge of something this wide (high) moved onto the monitor; one too large for
    // it starts at the monitor's edge.
    int KeepX(int left, int w) const { return std::clamp(left, x, std::max(x, x + width - w)); }
    int KeepY(int top, int h) const { return std::clamp(top, y, std::max(y, y + height - h)); }
};

// A DPI as the scale desktops offer: quarter steps, so that a monitor a little over 96 DPI stays
// at 1; from 1 to 4, and 1 where the DPI is unknown (0).
double ScaleOfDpi(double dpi);

// The monitor that holds this point of the root window; where several do (a clone, or a monitor
// defined over a part of another), the smallest; where none does (a gap between monitors of
// different sizes), the nearest, the smallest of those as near. `monitors` is never empty.
const Monitor& MonitorAt(const std::vector<Monitor>& monitors, int x, int y);

// The screen's monitors, the primary first. Where the desktop sets Xft.dpi, that is the scale of
// every one; otherwise each monitor's own DPI from RandR, or the screen's where RandR has no
// monitors or a monitor reports no size (a projector). Without RandR 1.5, the screen is the one
// monitor.
std::vector<Monitor> ReadMonitors(Display* display);

}  // namespace tappero::x11
