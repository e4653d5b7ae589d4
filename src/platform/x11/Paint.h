// The Linux windows' drawing: the skinned look (widgets/SkinPainter) on a cairo canvas, for a form,
// a hint and a message box, and the pictures a message box shows beside its text.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "Images.h"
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
// Where the caret of a combo box goes for a device x (window-relative).
int ComboCaretAt(cairo_t* cr, const ui::TComboBox& c, const Metrics& m, double windowX);

// The picture beside a message box's text, as Windows shows for its MB_ICON flags.
enum class BoxIcon { Plain, Information, Warning, Error };
BoxIcon BoxIconOf(unsigned flags);

struct BoxLayout : ui::BoxLayout {
    BoxIcon icon = BoxIcon::Plain;
};
// A hint's lines in the skin's hint colours, and the width of its widest line.
void PaintHint(cairo_t* cr, const std::vector<std::string>& lines, const ui::SkinLook& skin, const Metrics& m,
               double width, double height);
double HintWidth(const std::string& text, const Metrics& m);
BoxLayout LayoutMessageBox(cairo_t* cr, const std::string& text, size_t buttonCount, const Metrics& m,
                           BoxIcon icon = BoxIcon::Plain);
void PaintMessageBox(cairo_t* cr, const BoxLayout& layout, const std::string& caption,
                     const std::vector<std::string>& buttons, int hot, int focused, const ui::SkinLook& skin,
                     const Metrics& m);

}  // namespace tappero::x11
