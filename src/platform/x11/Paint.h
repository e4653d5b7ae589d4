// A Linux form's drawing: the skinned look (widgets/SkinPainter) on a cairo canvas, the frame
// included, since the windows draw their own.
#pragma once

#include <cairo.h>

#include "widgets/SkinPainter.h"

namespace tappero::x11 {

using DeviceRect = ui::Area;
using ui::ListItemHeight;
using ui::ListRect;
using ui::Metrics;
using ui::PaintState;
using ui::TitleBox;
using ui::TitleBoxRect;

// Draws the whole window: frame (where the clip reaches it), client area and the open list, if any.
void PaintForm(cairo_t* cr, const ui::TForm& form, const PaintState& st, const ui::DropDown* list,
               double width, double height);

}  // namespace tappero::x11
