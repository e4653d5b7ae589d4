// clang-format off
#include <gtest/gtest.h>  // before Xlib, whose macros (None, Status, Bool) break its templates
// clang-format on

#include "Monitors.h"
#include "TestMonitors.h"

namespace tappero::x11 {
namespace {

TEST(Monitors, ADpiGoesToTheScaleDesktopsOffer) {
    const struct {
        double dpi, scale;
    } cases[] = {{0, 1}, {72, 1}, {96, 1}, {100, 1}, {120, 1.25}, {144, 1.5}, {192, 2}, {200, 2}, {1000, 4}};
    for (const auto& c : cases) EXPECT_EQ(ScaleOfDpi(c.dpi), c.scale) << c.dpi << " DPI";
}

// Two monitors side by side, the right one of a different height, and a small one defined over
// part of the left one (as a clone or a user's split of a wide monitor).
TEST(Monitors, APointBelongsToTheSmallestMonitorHoldingIt_OrTheNearest) {
    const std::vector<Monitor> monitors = {
        {0, 0, 1000, 800, 1.0}, {1000, 0, 1000, 500, 2.0}, {0, 0, 500, 400, 1.5}};
    const struct {
        int x, y;
        double scale;
    } cases[] = {
        {999, 799, 1.0},   // the left one's last pixel
        {1000, 0, 2.0},    // the right one's first
        {100, 100, 1.5},   // in both the left one and the small one over it
        {700, 100, 1.0},   //
        {1500, 700, 2.0},  // below the right one, nearer to it than to the left one
        {1050, 520, 2.0},  //
        {1050, 799, 1.0},  // nearer to the left one
        {-50, -50, 1.5},   // off the screen: the nearest, the smaller of two as near
        {5000, 300, 2.0},  //
    };
    for (const auto& c : cases) EXPECT_EQ(MonitorAt(monitors, c.x, c.y).scale, c.scale) << c.x << "," << c.y;
}

// What RandR reports on Xvfb's screen (1280x800, 325 mm across: 100 DPI, scale 1).
TEST(Monitors, EachMonitorTakesItsOwnDpi_ThoseWithoutASizeTheScreens_AndXftDpiOverridesAll) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    {
        testing::TestMonitors setup(d);
        setup.Set("TAPPERO-LEFT", 0, 0, 640, 800, 85, 106);  // 191 DPI
        setup.Set("TAPPERO-RIGHT", 640, 0, 640, 800, 169, 211, true);
        setup.Set("TAPPERO-BEAMER", 0, 0, 320, 200, 0, 0);
        auto read = [] {
            Display* own = XOpenDisplay(nullptr);  // the resources are read as a client connects
            std::vector<Monitor> monitors = ReadMonitors(own);
            XCloseDisplay(own);
            return monitors;
        };
        std::vector<Monitor> monitors = read();
        ASSERT_EQ(monitors.size(), 3u);
        EXPECT_TRUE(monitors.front().primary);
        EXPECT_EQ(monitors.front().x, 640) << "the primary first";
        EXPECT_EQ(MonitorAt(monitors, 700, 10).scale, 1.0);
        EXPECT_EQ(MonitorAt(monitors, 600, 10).scale, 2.0);
        EXPECT_EQ(MonitorAt(monitors, 10, 10).scale, 1.0) << "no size: the screen's own DPI";

        setup.SetXftDpi(144);
        monitors = read();
        ASSERT_EQ(monitors.size(), 3u);
        for (const Monitor& m : monitors) EXPECT_EQ(m.scale, 1.5) << m.x << "," << m.y;
    }
    // Without monitors of its own (the screen's output monitor back), the screen is one.
    const std::vector<Monitor> monitors = ReadMonitors(d);
    ASSERT_EQ(monitors.size(), 1u);
    EXPECT_EQ(monitors[0].width, 1280);
    EXPECT_EQ(monitors[0].scale, 1.0);
    XCloseDisplay(d);
}

}  // namespace
}  // namespace tappero::x11
