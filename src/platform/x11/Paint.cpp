#include "Paint.h"

#include "CairoCanvas.h"

namespace tappero::x11 {

void PaintForm(cairo_t* cr, const ui::TForm& form, const PaintState& st, const ui::DropDown* list,
               double width, double height) {
    const Metrics& m = st.metrics;
    CairoCanvas cv(cr, m.scale);
    // The frame only where the drawing reaches it (the banner inside the client area does not).
    const DeviceRect clip = cv.Clip();
    if (clip.y < m.Title() || clip.x < m.Border() || clip.Right() > width - m.Border() ||
        clip.Bottom() > height - m.Border())
        ui::PaintFrame(cv, form.Caption(), form.BorderIcons, st, width, height);
    ui::PaintClient(cv, form, st, width, height);
    if (list) ui::PaintList(cv, *list, st, height);
}

}  // namespace tappero::x11
