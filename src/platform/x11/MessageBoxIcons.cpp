#include "MessageBoxIcons.h"

#include <cmath>

#include "CairoCanvas.h"
#include "platform/Platform.h"

namespace tappero::x11 {

namespace {

// Drawn, not taken from a theme, so that they look the same on every desktop: a blue disc with an
// "i", a yellow triangle with an "!", a red disc with a cross.
void PaintBoxIcon(cairo_t* cr, BoxIcon icon, const DeviceRect& r) {
    if (icon == BoxIcon::Plain) return;
    const double cx = r.x + r.w / 2, cy = r.y + r.h / 2, u = r.w / 32;
    cairo_save(cr);
    cairo_new_path(cr);
    if (icon == BoxIcon::Warning) {
        cairo_move_to(cr, cx, r.y + 2 * u);
        cairo_line_to(cr, r.x + r.w - u, r.y + r.h - 3 * u);
        cairo_line_to(cr, r.x + u, r.y + r.h - 3 * u);
        cairo_close_path(cr);
        cairo_set_source_rgb(cr, 0.98, 0.80, 0.10);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0.55, 0.40, 0.0);
        cairo_set_line_width(cr, u);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_rectangle(cr, cx - 1.5 * u, r.y + 11 * u, 3 * u, 10 * u);
        cairo_rectangle(cr, cx - 1.5 * u, r.y + 23 * u, 3 * u, 3 * u);
        cairo_fill(cr);
    } else {
        cairo_arc(cr, cx, cy, 15 * u, 0, 2 * M_PI);
        if (icon == BoxIcon::Error)
            cairo_set_source_rgb(cr, 0.85, 0.15, 0.12);
        else
            cairo_set_source_rgb(cr, 0.10, 0.40, 0.85);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        if (icon == BoxIcon::Error) {
            cairo_set_line_width(cr, 3.5 * u);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_move_to(cr, cx - 7 * u, cy - 7 * u);
            cairo_line_to(cr, cx + 7 * u, cy + 7 * u);
            cairo_move_to(cr, cx + 7 * u, cy - 7 * u);
            cairo_line_to(cr, cx - 7 * u, cy + 7 * u);
            cairo_stroke(cr);
        } else {
            cairo_arc(cr, cx, cy - 8 * u, 2.2 * u, 0, 2 * M_PI);
            cairo_fill(cr);
            cairo_rectangle(cr, cx - 2 * u, cy - 3 * u, 4 * u, 13 * u);
            cairo_fill(cr);
        }
    }
    cairo_restore(cr);
}

}  // namespace

BoxIcon BoxIconOf(unsigned flags) {
    switch (flags & 0xF0) {
        case platform::MB_ICONERROR: return BoxIcon::Error;
        case platform::MB_ICONWARNING: return BoxIcon::Warning;
        case platform::MB_ICONINFORMATION: return BoxIcon::Information;
        default: return BoxIcon::Plain;
    }
}

BoxLayout LayoutMessageBox(cairo_t* cr, const std::string& text, size_t buttonCount, const Metrics& m,
                           BoxIcon icon) {
    CairoCanvas cv(cr, m.scale);
    BoxLayout layout{ui::LayoutMessageBox(cv, text, buttonCount, m, icon != BoxIcon::Plain)};
    layout.icon = icon;
    return layout;
}

void PaintMessageBox(cairo_t* cr, const BoxLayout& layout, const std::string& caption,
                     const std::vector<std::string>& buttons, int hot, int focused, const ui::SkinLook& skin,
                     const Metrics& m) {
    CairoCanvas cv(cr, m.scale);
    ui::PaintMessageBox(cv, layout, caption, buttons, hot, focused, skin, m);
    PaintBoxIcon(cr, layout.icon, layout.iconRect);
}

}  // namespace tappero::x11
