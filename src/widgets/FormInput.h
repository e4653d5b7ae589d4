// What a window does with the pointer and the keyboard, apart from any operating system: which
// control is under the pointer, which one is held down, which has the focus and where the tab
// key takes it, which press becomes a click, what the keys do to the focused control, and the
// open list of a combo box. A platform's window translates its messages into these calls (in
// logical client coordinates) and draws what they leave; it does for them only what needs the
// system (holding the mouse, measuring text, hints), through InputPeer.
#pragma once

#include <cstdint>
#include <functional>

#include "widgets/Widgets.h"

namespace tappero::ui {

// Keys the widgets answer to, as Windows virtual-key codes.
namespace vk {
inline constexpr uint16_t Tab = 0x09, Return = 0x0D, Escape = 0x1B, Space = 0x20, Prior = 0x21, Next = 0x22,
                          End = 0x23, Home = 0x24, Up = 0x26, Down = 0x28, F4 = 0x73;
}

// The control's rectangle in logical client coordinates.
Rect AbsoluteBounds(const TControl& c);
// The part of the control that can be seen: clipped by its parents and the client area (logical).
Rect VisibleBounds(const TControl& c);
// Every control below `c`: its children, theirs, and so on (in no particular order).
void ForEachDescendant(const TControl& c, const std::function<void(const TControl&)>& f);
// The topmost visible control under a logical client point, or null for the background.
TControl* HitTest(const TForm& form, int x, int y);
// Buttons, check boxes, combo boxes and edit boxes take the keyboard focus.
bool Focusable(const TControl& c);
// The drop-down button of a combo box, logical client coordinates.
inline constexpr int kComboArrowWidth = 17;
Rect ComboArrowBounds(const TComboBox& c);

// The open list of a combo box: the item under the pointer or the keys (hot), the first item
// that shows, and what picking, the keys and the wheel do. At most kMaxVisible items show.
class DropDown {
public:
    static constexpr int kMaxVisible = 8;

    bool IsOpen() const { return combo_ != nullptr; }
    TComboBox* Combo() const { return combo_; }
    // Opens on the combo's items (an empty list does not open), the hot item being the chosen
    // one or, failing that, the one whose text the box holds.
    void Open(TComboBox& combo);
    void Close();
    int Count() const;
    int VisibleCount() const;
    int Top() const { return top_; }
    int Hot() const { return hot_; }

    void ScrollTo(int top);
    void Hover(int index);
    // Up, Down, Page Up/Down, Home and End move the hot item; Enter picks it; Escape and F4 close.
    void Key(uint16_t key);
    // Three items a notch; positive notches scroll up.
    void Wheel(int notches);
    // Closes the list, then chooses the item as the user would (the combo's change handler runs).
    void Pick(int index);

    // Opened, closed, scrolled or the hot item moved: the view draws the list again.
    std::function<void()> OnChanged;

private:
    void EnsureVisible(int index);
    void Changed() const {
        if (OnChanged) OnChanged();
    }
    TComboBox* combo_ = nullptr;
    int top_ = 0;
    int hot_ = -1;
};

// What the window's platform does for its input.
class InputPeer {
public:
    virtual ~InputPeer() = default;
    // The control's look changed (hover, press, focus, caret).
    virtual void Redraw(const TControl& c) = 0;
    // Another control is under the pointer (its hint, if any, shows).
    virtual void HotChanged() = 0;
    // Every pointer event goes to this window until released, also outside it.
    virtual void CaptureMouse() = 0;
    virtual void ReleaseMouse() = 0;
    virtual bool HasMouse() const = 0;
    // Where the caret goes for a logical x relative to the combo's left edge (needs the font).
    virtual int CaretIndexAt(const TComboBox& c, int x) = 0;
    // The caret of the focused combo box blinks while the window has the focus.
    virtual void BlinkCaret(bool on) = 0;
};

class FormInput {
public:
    FormInput(TForm& form, InputPeer& peer) : form_(form), peer_(peer) {}
    FormInput(const FormInput&) = delete;
    FormInput& operator=(const FormInput&) = delete;

    // ---- pointer, logical client coordinates ----
    void PointerMove(int x, int y);
    void PointerLeft();
    void ButtonDown(MouseButton button, int x, int y);
    void ButtonUp(MouseButton button, int x, int y);
    // The press ended elsewhere (the mouse was taken away).
    void PressLost();

    // ---- keyboard ----
    // `system`: with Alt (the window menu and Alt+F4 are the platform's).
    void KeyDown(uint16_t key, bool system, bool shift);
    void Char(char16_t ch);
    void WindowFocus(bool has);
    void CaretBlink();

    // A control changed: one that cannot be seen or used any more keeps no hover, press, focus
    // or list, and a list whose items or place changed closes.
    void ControlChanged(const TControl& c, Prop prop);

    // ---- for drawing ----
    TControl* Hot() const { return hot_; }
    // Held down by the left button with the pointer still over it.
    const TControl* PressedLook() const {
        return pressed_ && pressedInside_ && pressedButton_ == MouseButton::Left ? pressed_ : nullptr;
    }
    TControl* Pressed() const { return pressed_; }
    // The focused control while the window has the focus.
    const TControl* FocusedLook() const { return hasFocus_ ? focused_ : nullptr; }
    TControl* Focused() const { return focused_; }
    bool ShowFocus() const { return showFocus_; }
    bool CaretOn() const { return caretOn_; }
    DropDown& List() { return list_; }

private:
    void Forget(const TControl& c);
    void SetHot(TControl* c);
    void SetFocus(TControl* c);
    void MoveFocus(bool back);
    void ToggleList(TComboBox& combo);
    void UpdateBlink();
    TControl* ActiveFocus() const;

    TForm& form_;
    InputPeer& peer_;
    DropDown list_;
    TControl* hot_ = nullptr;
    TControl* pressed_ = nullptr;
    MouseButton pressedButton_ = MouseButton::Left;
    bool pressedInside_ = false;
    TControl* focused_ = nullptr;
    bool hasFocus_ = false;
    bool showFocus_ = false;
    bool caretOn_ = false;
    bool blinking_ = false;
};

// The view of a form that is a real window of the system. What a change of the form asks of the
// window is decided here, once for every system: a new place or size is applied, unless the
// window itself is telling the form where it went; a window shown for the first time is placed
// first (after the form's show handler, which may still move it); a window being hidden closes
// its open list; a new caption is shown; anything else repaints the window.
class WindowView : public FormView {
public:
    void FormChanged(Prop prop) final;

protected:
    explicit WindowView(TForm& form) : form_(form) {}

    virtual FormInput& Input() = 0;
    // Whether the system's window exists yet: before, the form's state is taken when it is made.
    virtual bool HasWindow() const { return true; }
    virtual void ApplyBounds() = 0;
    // Places the window for its first showing and writes the place back to the form.
    virtual void PlaceFirstTime() = 0;
    virtual void SetShown(bool shown) = 0;
    virtual void ShowCaption() = 0;

    TForm& form_;
    // The window is writing its own place or size back to the form: nothing to apply.
    bool writingBack_ = false;
};

}  // namespace tappero::ui
