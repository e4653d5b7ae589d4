// The geometry that input handling shares with drawing, in a window's device pixels: where a
// control lies, where the title bar's boxes are.
#pragma once

// clang-format off
#include "Win32.h"  // before any other header: see there
// clang-format on

#include "widgets/SkinPainter.h"

namespace tappero::win32 {

using ui::PaintState;
using ui::TitleBox;

// Layout values are pixels at 96 DPI; these scale them for one window, in whole pixels.
struct Metrics {
    int dpi = 96;
    int S(int v) const { return MulDiv(v, dpi, 96); }
    int Border() const { return S(ui::kFrameBorder); }
    int Title() const { return S(ui::kTitleHeight); }
    // Device pixels (window-relative) of a logical client rectangle.
    RECT ToWindow(const ui::Rect& r) const {
        return RECT{Border() + S(r.left), Title() + S(r.top), Border() + S(r.left + r.width),
                    Title() + S(r.top + r.height)};
    }
    // The same scale for the skinned look.
    ui::Metrics Look() const { return ui::Metrics{dpi / 96.0, true}; }
};

// The part of the control that can show: window-relative device pixels, clipped by its parents
// and the client area.
RECT VisibleRect(const ui::TControl& c, const Metrics& m, SIZE window);
// The title bar box under a window-relative device point.
TitleBox TitleBoxAt(const ui::TForm& form, const Metrics& m, SIZE window, POINT p);

}  // namespace tappero::win32
