// The Linux message box: the skinned box (widgets/SkinPainter) with the picture beside its text
// that Windows' own message boxes show for their MB_ICON flags. Windows uses the system's boxes and
// icons, so these pictures are drawn here only.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "Paint.h"

namespace tappero::x11 {

enum class BoxIcon { Plain, Information, Warning, Error };
BoxIcon BoxIconOf(unsigned flags);

struct BoxLayout : ui::BoxLayout {
    BoxIcon icon = BoxIcon::Plain;
};
BoxLayout LayoutMessageBox(cairo_t* cr, const std::string& text, size_t buttonCount, const Metrics& m,
                           BoxIcon icon = BoxIcon::Plain);
void PaintMessageBox(cairo_t* cr, const BoxLayout& layout, const std::string& caption,
                     const std::vector<std::string>& buttons, int hot, int focused, const ui::SkinLook& skin,
                     const Metrics& m);

}  // namespace tappero::x11
