// The look of a skinned window, written once for every platform: the frame and title bar, every
// showing control in its state, the open list of a combo box, hints and message boxes, drawn from
// the skin's table (SkinLook) onto a Canvas.
#pragma once

#include <string>
#include <vector>

#include "widgets/Canvas.h"
#include "widgets/FormInput.h"

namespace tappero::ui {

// Layout values are pixels at 96 DPI; these scale them for one window. Where the surface takes
// only whole pixels (GDI), every length is rounded as it is scaled.
struct Metrics {
    double scale = 1.0;
    bool whole = false;
    double S(double v) const;
    double Border() const { return S(kFrameBorder); }
    double Title() const { return S(kTitleHeight); }
    // Device pixels (window-relative) of a logical client rectangle.
    Area ToWindow(const Rect& r) const;
};

enum class TitleBox { Nothing, Minimize, Close };

// What input has made of the window, for drawing.
struct PaintState {
    const SkinLook* skin = nullptr;
    Metrics metrics;
    bool active = true;
    const TControl* hot = nullptr;      // under the pointer
    const TControl* pressed = nullptr;  // held down by the mouse, pointer still over it
    const TControl* focused = nullptr;
    bool showFocus = false;  // keyboard cues: the focused control is outlined
    bool caretOn = false;
    TitleBox titleHot = TitleBox::Nothing;
    TitleBox titlePressed = TitleBox::Nothing;
    bool icon = true;  // the program's icon left of the caption
};

// The state that the window's input leaves for drawing (the title bar's and the window's own left
// for the platform to add).
PaintState StateOf(const FormInput& input, const SkinLook& skin, const Metrics& m);

Area TitleBoxRect(TitleBox box, const Metrics& m, double windowWidth);
// The frame and title bar of a window width x height device pixels.
void PaintFrame(Canvas& cv, const std::string& caption, bool boxes, const PaintState& st, double width,
                double height);
// The client area: background and every showing control, within the canvas's clip.
void PaintClient(Canvas& cv, const TForm& form, const PaintState& st, double width, double height);

// The open list of a combo box drawn inside its window: its place (under the combo box, or above it
// where the window ends first) and its look.
double ListItemHeight(const Metrics& m);
Area ListRect(const TComboBox& combo, const DropDown& list, const Metrics& m, double windowHeight);
void PaintList(Canvas& cv, const DropDown& list, const PaintState& st, double windowHeight);

// The open list of a combo box in a window of its own, width x height (Windows): the items from the
// top, `itemHeight` each, and the scroll thumb where it has one (thumb.w > 0).
void PaintPopupList(Canvas& cv, const DropDown& list, const SkinLook& skin, const Metrics& m, double width,
                    double height, double itemHeight, Area thumb);

// Where the caret of a combo box goes for a device x (window-relative).
int ComboCaretAt(Canvas& cv, const TComboBox& c, const Metrics& m, double windowX);

// A hint: its text wrapped as a message box wraps it, one line under another.
double HintWidth(Canvas& cv, const std::string& text, const Metrics& m);
void PaintHint(Canvas& cv, const std::vector<std::string>& lines, const SkinLook& skin, const Metrics& m,
               double width, double height);

// A message box drawn by the program itself: its text wrapped to lines, the room for an icon
// (drawn by the platform) and its buttons.
struct BoxLayout {
    double width = 0, height = 0;
    Area iconRect;
    double textLeft = 0;
    std::vector<std::string> lines;
    std::vector<Area> buttons;
};
BoxLayout LayoutMessageBox(Canvas& cv, const std::string& text, size_t buttonCount, const Metrics& m,
                           bool icon);
void PaintMessageBox(Canvas& cv, const BoxLayout& layout, const std::string& caption,
                     const std::vector<std::string>& buttons, int hot, int focused, const SkinLook& skin,
                     const Metrics& m);

}  // namespace tappero::ui
