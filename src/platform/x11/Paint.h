// Drawing of the skinned windows with cairo: the frame and title bar, every showing control, the
// open list of a combo box and the message box, all from the skins' portable tables (SkinLook).
// Coordinates are device pixels; the layout's 96-DPI values are scaled by `scale`.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "widgets/FormInput.h"
#include "widgets/SkinLook.h"

namespace tappero::x11 {

enum class TitleBox { Nothing, Minimize, Close };

struct DeviceRect {
    double x = 0, y = 0, w = 0, h = 0;
    bool Contains(double px, double py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

// Layout values are pixels at 96 DPI; these scale them for one window.
struct Metrics {
    double scale = 1.0;
    double S(double v) const { return v * scale; }
    double Border() const { return S(ui::kFrameBorder); }
    double Title() const { return S(ui::kTitleHeight); }
    DeviceRect ToWindow(const ui::Rect& r) const {
        return {Border() + S(r.left), Title() + S(r.top), S(r.width), S(r.height)};
    }
};

// What input has made of the window, for drawing.
struct PaintState {
    const ui::SkinLook* skin = nullptr;
    Metrics metrics;
    bool active = true;
    const ui::TControl* hot = nullptr;
    const ui::TControl* pressed = nullptr;
    const ui::TControl* focused = nullptr;
    bool showFocus = false;
    bool caretOn = false;
    TitleBox titleHot = TitleBox::Nothing;
    TitleBox titlePressed = TitleBox::Nothing;
};

DeviceRect TitleBoxRect(TitleBox box, const Metrics& m, double windowWidth);
// The open list's place: under the combo box, or above it where the window ends first.
DeviceRect ListRect(const ui::TComboBox& combo, const ui::DropDown& list, const Metrics& m,
                    double windowHeight);
double ListItemHeight(const Metrics& m);

// Draws the whole window: frame, title bar, client area and the open list, if any.
void PaintForm(cairo_t* cr, const ui::TForm& form, const PaintState& st, const ui::DropDown* list,
               double width, double height);
// Where the caret of a combo box goes for a device x (window-relative).
int ComboCaretAt(cairo_t* cr, const ui::TComboBox& c, const Metrics& m, double windowX);

// The program's icon at 16, 32 and 48 pixels as the _NET_WM_ICON property wants it: width, height,
// then the pixels as premultiplied-free ARGB, each in a long.
std::vector<unsigned long> IconProperty();

// The face a font is drawn with: the family itself where it is installed, else a look-alike
// with Cyrillic letters (Tahoma is rarely on Linux).
std::string ResolveFamily(const std::string& family);

// A message box's look: its text wrapped to lines and its buttons.
// The picture beside a message box's text, as Windows shows for its MB_ICON flags.
enum class BoxIcon { Plain, Information, Warning, Error };
BoxIcon BoxIconOf(unsigned flags);

struct BoxLayout {
    double width = 0, height = 0;
    BoxIcon icon = BoxIcon::Plain;
    DeviceRect iconRect;
    double textLeft = 0;
    std::vector<std::string> lines;
    std::vector<DeviceRect> buttons;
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
