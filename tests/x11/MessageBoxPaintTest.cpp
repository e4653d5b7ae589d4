// The message box as drawn: the icon that its flags ask for stands left of the text, which moves
// aside for it; a box without one starts its text at the margin.
#include <gtest/gtest.h>

#include <cstdint>

#include "MessageBoxIcons.h"
#include "platform/Platform.h"

namespace tappero::x11 {
namespace {

struct Rgb {
    int r, g, b;
};

Rgb PixelAt(cairo_surface_t* s, double x, double y) {
    cairo_surface_flush(s);
    const unsigned char* row =
        cairo_image_surface_get_data(s) + static_cast<int>(y) * cairo_image_surface_get_stride(s);
    const uint32_t p = reinterpret_cast<const uint32_t*>(row)[static_cast<int>(x)];
    return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
            static_cast<int>(p & 0xFF)};
}

TEST(MessageBoxPaint, TheFlagsIconStandsLeftOfTheText_InItsOwnColour) {
    struct Case {
        unsigned flags;
        BoxIcon icon;
        bool (*looksRight)(Rgb);
    };
    const Case cases[] = {
        {platform::MB_OK | platform::MB_ICONINFORMATION, BoxIcon::Information,
         [](Rgb c) { return c.b > 150 && c.r < 100; }},
        {platform::MB_YESNO | platform::MB_ICONWARNING, BoxIcon::Warning,
         [](Rgb c) { return c.r > 200 && c.g > 150 && c.b < 100; }},
        {platform::MB_ICONERROR, BoxIcon::Error, [](Rgb c) { return c.r > 180 && c.g < 100 && c.b < 100; }},
    };
    const Metrics m{1.0};
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t* measure = cairo_create(scratch);
    const BoxLayout plain =
        LayoutMessageBox(measure, "Load the settings?", 2, m, BoxIconOf(platform::MB_YESNO));
    EXPECT_EQ(plain.icon, BoxIcon::Plain);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.icon));
        ASSERT_EQ(BoxIconOf(c.flags), c.icon);
        const BoxLayout layout = LayoutMessageBox(measure, "Load the settings?", 2, m, c.icon);
        EXPECT_GE(layout.textLeft, layout.iconRect.x + layout.iconRect.w);
        EXPECT_GT(layout.textLeft, plain.textLeft);
        EXPECT_GE(layout.height - plain.height, 0);
        cairo_surface_t* box = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(layout.width),
                                                          static_cast<int>(layout.height));
        cairo_t* cr = cairo_create(box);
        PaintMessageBox(cr, layout, "Tappero", {"Yes", "No"}, -1, 0, ui::PlainSkin(), m);
        cairo_destroy(cr);
        // Straight below the centre, under the "i", the "!" and the cross: the disc or the triangle.
        const Rgb seen = PixelAt(box, layout.iconRect.x + layout.iconRect.w * 0.5,
                                 layout.iconRect.y + layout.iconRect.h * 27 / 32);
        EXPECT_TRUE(c.looksRight(seen)) << seen.r << "," << seen.g << "," << seen.b;
        cairo_surface_destroy(box);
    }
    cairo_destroy(measure);
    cairo_surface_destroy(scratch);
}

}  // namespace
}  // namespace tappero::x11
