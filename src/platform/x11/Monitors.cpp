#include "Monitors.h"

#include <X11/Xresource.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tappero::x11 {

double ScaleOfDpi(double dpi) {
    if (!(dpi > 0)) return 1.0;
    return std::clamp(std::round(dpi / 96.0 * 4) / 4, 1.0, 4.0);
}

const Monitor& MonitorAt(const std::vector<Monitor>& monitors, int x, int y) {
    const Monitor* best = nullptr;
    double bestDistance = 0, bestArea = 0;
    for (const Monitor& m : monitors) {
        const double dx = std::max({m.x - x, 0, x - (m.x + m.width - 1)});
        const double dy = std::max({m.y - y, 0, y - (m.y + m.height - 1)});
        const double distance = std::hypot(dx, dy), area = static_cast<double>(m.width) * m.height;
        if (!best || distance < bestDistance || (distance == bestDistance && area < bestArea)) {
            best = &m;
            bestDistance = distance;
            bestArea = area;
        }
    }
    return *best;
}

namespace {

// Every desktop's scaling setting ends up in Xft.dpi; 0 where none is set.
double XftDpi(Display* d) {
    const char* resources = XResourceManagerString(d);
    if (!resources) return 0;
    double dpi = 0;
    XrmInitialize();
    if (XrmDatabase db = XrmGetStringDatabase(resources)) {
        char* type = nullptr;
        XrmValue value{};
        if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr)
            dpi = std::atof(value.addr);
        XrmDestroyDatabase(db);
    }
    return dpi;
}

}  // namespace

std::vector<Monitor> ReadMonitors(Display* d) {
    const int screen = DefaultScreen(d);
    const double xft = XftDpi(d);
    const int screenMm = DisplayWidthMM(d, screen);
    const double screenDpi = screenMm > 0 ? DisplayWidth(d, screen) * 25.4 / screenMm : 0;
    const double fallback = ScaleOfDpi(xft > 0 ? xft : screenDpi);
    std::vector<Monitor> monitors;
    int base = 0, error = 0, major = 0, minor = 0;
    if (XRRQueryExtension(d, &base, &error) && XRRQueryVersion(d, &major, &minor) &&
        (major > 1 || (major == 1 && minor >= 5))) {
        int count = 0;
        if (XRRMonitorInfo* info = XRRGetMonitors(d, RootWindow(d, screen), True, &count)) {
            for (int i = 0; i < count; ++i) {
                const XRRMonitorInfo& m = info[i];
                if (m.width <= 0 || m.height <= 0) continue;
                const double scale =
                    xft > 0 || m.mwidth <= 0 ? fallback : ScaleOfDpi(m.width * 25.4 / m.mwidth);
                monitors.push_back({m.x, m.y, m.width, m.height, scale, m.primary != 0});
            }
            XRRFreeMonitors(info);
        }
    }
    if (monitors.empty())
        monitors.push_back({0, 0, DisplayWidth(d, screen), DisplayHeight(d, screen), fallback, true});
    std::stable_partition(monitors.begin(), monitors.end(), [](const Monitor& m) { return m.primary; });
    return monitors;
}

}  // namespace tappero::x11
