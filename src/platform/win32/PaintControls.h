// Draws a whole form (frame, title bar and every showing control) in its skin, and answers the
// geometry questions that input handling shares with drawing: where a control lies on screen,
// which control is under a point, where the title bar's boxes are.
#pragma once

#include <map>
#include <string>
#include <tuple>

#include "Paint.h"
#include "Pictures.h"
#include "WideText.h"
#include "widgets/FormInput.h"
#include "widgets/Widgets.h"

namespace tappero::win32 {

// Layout values are pixels at 96 DPI; these scale them for one window.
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
};

// Fonts by face, height, weight and DPI, created once.
class FontCache {
public:
    HFONT Get(const ui::Font& font, int dpi);
    HFONT Title(int dpi) { return Get(ui::Font{"Tahoma", 11, true}, dpi); }

private:
    std::map<std::tuple<std::string, int, bool, int>, FontHandle> fonts_;
};

enum class TitleBox { None, Minimize, Close };

// What input has made of the window, for drawing.
struct PaintState {
    const SkinLook* skin = nullptr;
    Metrics metrics;
    bool active = true;
    const ui::TControl* hot = nullptr;      // under the pointer
    const ui::TControl* pressed = nullptr;  // held down by the mouse, pointer still over it
    const ui::TControl* focused = nullptr;
    bool showFocus = false;  // keyboard cues: the focused control is outlined
    bool caretOn = false;
    TitleBox titleHot = TitleBox::None;
    TitleBox titlePressed = TitleBox::None;
    HICON smallIcon = nullptr;
};

// The part of the control that can show: window-relative device pixels, clipped by its parents
// and the client area.
RECT VisibleRect(const ui::TControl& c, const Metrics& m, SIZE window);
// The title bar box under a window-relative device point.
TitleBox TitleBoxAt(const ui::TForm& form, const Metrics& m, SIZE window, POINT p);
RECT TitleBoxRect(TitleBox box, const Metrics& m, SIZE window);
// The drop-down button of a combo box, window-relative device pixels.
RECT ComboArrowRect(const ui::TComboBox& c, const Metrics& m);
// Where the caret of a combo box goes for a device x inside its text field.
int ComboCaretAt(const ui::TComboBox& c, const Metrics& m, HFONT font, HDC dc, int windowX);
// Text colour for a control: its own colour when set and readable on the background, else
// the skin's.
Color Readable(Color own, Color skin, Color background);

// Draws the frame and title bar (the window's non-client area).
void PaintFrame(Canvas& canvas, const ui::TForm& form, const PaintState& st, FontCache& fonts);
// Draws the client area: background and every showing control, within the canvas clip.
void PaintClient(Canvas& canvas, const ui::TForm& form, const PaintState& st, FontCache& fonts,
                 Pictures& pictures);

}  // namespace tappero::win32
