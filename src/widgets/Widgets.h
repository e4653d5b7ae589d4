// The skinned widget layer: controls, windows and timers that hold their state and tell a
// dumb view (FormView) only when a value really changes. User actions come in through the
// same methods that tests call (Click, MouseUp, SelectItem, KeyPress, ...), so a window runs
// whole without any view attached.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Error.h"

namespace tappero::ui {

// Windows colour value, laid out as 0x00BBGGRR.
using Color = uint32_t;
inline constexpr Color clDefault = 0xFF000000u;  // the skin decides
inline constexpr Color clBlack = 0x000000;

struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

enum Anchor : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };

enum class Prop {
    Bounds,
    Visible,
    Enabled,
    Caption,
    Text,
    Checked,
    FontColor,
    Picture,
    ZOrder,
    Items,
    Hint,
    Font
};

enum class MouseButton { Left, Right, Middle };

enum class Kind { Button, CheckBox, ComboBox, Label, Panel, Image, GroupBox, Edit };

struct Font {
    std::string name = "Tahoma";
    int height = 11;  // pixels at 96 DPI
    bool bold = false;
    Color color = clDefault;
    bool operator==(const Font&) const = default;
};

// Exceptions raised inside an event handler go here (the application's general error handler).
// Without a sink they propagate to the caller.
void SetErrorSink(std::function<void(const std::exception&)> sink);
// Runs an event handler; a raised error goes to the sink and the handler's remaining steps are skipped.
void Fire(const std::function<void()>& handler);

class TForm;
class TControl;

// The view of one window: draws it and moves the real window. All calls are notifications.
class FormView {
public:
    virtual ~FormView() = default;
    virtual void ControlChanged(TControl& control, Prop prop) = 0;
    virtual void FormChanged(Prop prop) = 0;  // Bounds, Visible, Caption
    // Start moving the window with the mouse, as a press on its title bar would.
    virtual void BeginMove() = 0;
    // Fires a skin-change repaint and similar whole-window refreshes.
    virtual void Invalidate() = 0;
    // The form is being destroyed: the view must not touch it any more.
    virtual void FormDestroyed() {}
};

using MouseHandler = std::function<void(TControl& sender, MouseButton button, int x, int y)>;
using NotifyHandler = std::function<void(TControl& sender)>;

class TControl {
public:
    TControl(TForm& form, TControl* parent, std::string name, Kind kind, Rect bounds);
    virtual ~TControl() = default;
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

    const std::string& Name() const { return name_; }
    Kind GetKind() const { return kind_; }
    TForm& Form() const { return form_; }
    TControl* Parent() const { return parent_; }
    const std::vector<TControl*>& Children() const { return children_; }

    const Rect& Bounds() const { return bounds_; }
    int Left() const { return bounds_.left; }
    int Top() const { return bounds_.top; }
    int Width() const { return bounds_.width; }
    int Height() const { return bounds_.height; }
    void SetBounds(Rect r);
    void SetLeft(int v) { SetBounds({v, bounds_.top, bounds_.width, bounds_.height}); }
    void SetTop(int v) { SetBounds({bounds_.left, v, bounds_.width, bounds_.height}); }
    void SetWidth(int v) { SetBounds({bounds_.left, bounds_.top, v, bounds_.height}); }
    void SetHeight(int v) { SetBounds({bounds_.left, bounds_.top, bounds_.width, v}); }

    unsigned Anchors() const { return anchors_; }
    void SetAnchors(unsigned a) { anchors_ = a; }

    bool Visible() const { return visible_; }
    void SetVisible(bool v);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Visible, and every parent visible too.
    bool Showing() const;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v);

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& v);

    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& v);

    const Font& GetFont() const { return font_; }
    void SetFont(const Font& f);
    Color FontColor() const { return font_.color; }
    void SetFontColor(Color c);

    // Background colour where the control has one of its own (clDefault: the skin's).
    Color BackColor() const { return backColor_; }
    void SetBackColor(Color c) { backColor_ = c; }

    // Stacking among siblings: later in Children() is drawn above.
    void BringToFront();

    // User actions, as the view reports them. Each runs its handler through Fire().
    virtual void MouseDown(MouseButton button, int x, int y);
    virtual void MouseUp(MouseButton button, int x, int y);
    virtual void Click();

    MouseHandler OnMouseDown;
    MouseHandler OnMouseUp;
    NotifyHandler OnClick;

protected:
    void Changed(Prop prop);

private:
    friend class TForm;
    TForm& form_;
    TControl* parent_;
    std::string name_;
    Kind kind_;
    Rect bounds_;
    unsigned anchors_ = akLeft | akTop;
    bool visible_ = true;
    bool enabled_ = true;
    std::string caption_;
    std::string hint_;
    Font font_;
    Color backColor_ = clDefault;
    std::vector<TControl*> children_;
};

class TButton : public TControl {
public:
    TButton(TForm& f, TControl* p, std::string n, Rect b) : TControl(f, p, std::move(n), Kind::Button, b) {}
};

class TLabel : public TControl {
public:
    TLabel(TForm& f, TControl* p, std::string n, Rect b) : TControl(f, p, std::move(n), Kind::Label, b) {}
};

class TPanel : public TControl {
public:
    TPanel(TForm& f, TControl* p, std::string n, Rect b) : TControl(f, p, std::move(n), Kind::Panel, b) {}
};

class TGroupBox : public TControl {
public:
    TGroupBox(TForm& f, TControl* p, std::string n, Rect b)
        : TControl(f, p, std::move(n), Kind::GroupBox, b) {}
};

// Pictures are named assets of the program ("header", "floppy", "help", "help_hover", ...); the
// view knows how to draw each.
class TImage : public TControl {
public:
    TImage(TForm& f, TControl* p, std::string n, Rect b) : TControl(f, p, std::move(n), Kind::Image, b) {}
    const std::string& Picture() const { return picture_; }
    void SetPicture(const std::string& picture);
    bool Stretch = false;

    // The pointer entered or left the image.
    void MouseEnter();
    void MouseLeave();
    NotifyHandler OnMouseEnter;
    NotifyHandler OnMouseLeave;

private:
    std::string picture_;
};

// A check box toggles itself on a left-button release over it, then runs OnMouseUp (whatever the
// button). A tick set by the program or toggled from the keyboard runs no handler.
class TCheckBox : public TControl {
public:
    TCheckBox(TForm& f, TControl* p, std::string n, Rect b)
        : TControl(f, p, std::move(n), Kind::CheckBox, b) {}
    bool Checked() const { return checked_; }
    void SetChecked(bool v);
    // The left button's release over the box toggles it, then runs OnMouseUp (any button's
    // release does).
    void MouseUp(MouseButton button, int x, int y) override;
    // Space bar while focused: toggles the box and runs no handler but OnToggled.
    void KeyToggle();
    // Every toggle by the user, mouse or keyboard, before any handler: what the box stands for
    // follows its tick at once, whatever the handlers then do or leave undone.
    NotifyHandler OnToggled;

private:
    void Toggle();
    bool checked_ = false;
};

// Key-press handlers take the typed character by reference and may replace it by 0.
using KeyPressHandler = std::function<void(TControl& sender, char16_t& key)>;
using KeyDownHandler = std::function<void(TControl& sender, uint16_t& key)>;

// An editable combo box. Text set by the program runs no handler; a change made by the user
// (choosing a list item, typing, deleting) runs OnChange.
class TComboBox : public TControl {
public:
    TComboBox(TForm& f, TControl* p, std::string n, Rect b)
        : TControl(f, p, std::move(n), Kind::ComboBox, b) {}
    const std::vector<std::string>& Items() const { return items_; }
    void SetItems(std::vector<std::string> items);
    int ItemIndex() const { return itemIndex_; }
    const std::string& Text() const { return text_; }
    void SetText(const std::string& v);  // by the program: no OnChange
    // Caret position in characters (code points) of Text.
    int CaretPos() const { return caret_; }
    void SetCaretPos(int pos);

    // User actions.
    void SelectItem(int index);
    void KeyPress(char16_t key);  // a typed character (after OnKeyPress)
    void KeyDown(uint16_t vk);    // Delete, Left, Right, Home, End edit the text

    NotifyHandler OnChange;
    KeyPressHandler OnKeyPress;
    KeyDownHandler OnKeyDown;

private:
    void UserChangedText(std::string text, int caret);
    std::vector<std::string> items_;
    int itemIndex_ = -1;
    std::string text_;
    int caret_ = 0;
};

// An edit box; read-only ones still report key presses.
class TEdit : public TControl {
public:
    TEdit(TForm& f, TControl* p, std::string n, Rect b) : TControl(f, p, std::move(n), Kind::Edit, b) {}
    const std::string& Text() const { return text_; }
    void SetText(const std::string& v);
    bool ReadOnly = false;
    void KeyDown(uint16_t vk);
    KeyDownHandler OnKeyDown;

private:
    std::string text_;
};

// Timers tick either about every millisecond (input polling) or at the display's pace (about 60
// per second: banner and slide animation, which must stay visible on every machine).
enum class Pace { Fast, Display };

class TTimer {
public:
    TTimer(std::string name, Pace pace, bool enabled)
        : name_(std::move(name)), pace_(pace), enabled_(enabled) {}
    const std::string& Name() const { return name_; }
    Pace GetPace() const { return pace_; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v);
    // A tick: runs OnTimer through Fire() when enabled.
    void Tick();
    std::function<void()> OnTimer;

private:
    std::string name_;
    Pace pace_;
    bool enabled_;
};

// Holds the look that the skinned controls are drawn with.
class TSkinManager {
public:
    const std::string& SkinName() const { return skinName_; }
    void SetSkinName(const std::string& name);
    bool Active() const { return active_; }
    void SetActive(bool v);
    std::function<void()> OnChanged;  // the view restyles every window

private:
    std::string skinName_ = "AutumnSky (internal)";
    bool active_ = true;
};

// Window frame drawn by the skin: side and bottom border, title bar height. Outer size =
// client size + frame.
inline constexpr int kFrameBorder = 4;
inline constexpr int kTitleHeight = 25;

// A top-level window: owns its controls and timers.
class TForm {
public:
    TForm(std::string className, std::string name, int clientWidth, int clientHeight);
    virtual ~TForm();
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    const std::string& ClassName() const { return className_; }
    const std::string& Name() const { return name_; }

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& v);

    // Outer bounds (frame and title bar included). Changing the size moves and sizes anchored
    // children by the difference.
    int Left() const { return bounds_.left; }
    int Top() const { return bounds_.top; }
    int Width() const { return bounds_.width; }
    int Height() const { return bounds_.height; }
    void SetLeft(int v);
    void SetTop(int v);
    void SetWidth(int v);
    void SetHeight(int v);
    int ClientWidth() const { return bounds_.width - 2 * kFrameBorder; }
    int ClientHeight() const { return bounds_.height - kTitleHeight - kFrameBorder; }

    bool Visible() const { return visible_; }
    void Show();
    void Hide();
    // Close box, system menu or Alt+F4: runs OnClose, then hides the window.
    void Close();

    // Whether the title bar has the system menu and minimise box (the key chooser has none).
    bool BorderIcons = true;
    // The program's main window: centred on the desktop at its first showing, where the other
    // windows are centred over it (and kept on the desktop).
    bool IsMainWindow = false;
    bool FirstShowDone = false;

    // Children of the client area, in creation order (= stacking order).
    const std::vector<TControl*>& Children() const { return children_; }
    // Any control of this window by name, or null.
    TControl* FindComponent(const std::string& name) const;
    const std::vector<std::unique_ptr<TControl>>& AllControls() const { return controls_; }
    const std::vector<std::unique_ptr<TTimer>>& Timers() const { return timers_; }

    FormView* View() const { return view_; }
    void SetView(FormView* view);

    // Mouse press on the window's own background.
    void MouseDown(MouseButton button, int x, int y);
    std::function<void(MouseButton button, int x, int y)> OnMouseDown;
    std::function<void()> OnShow;
    std::function<void()> OnClose;

    template <class T>
    T& Add(TControl* parent, std::string name, Rect bounds) {
        auto c = std::make_unique<T>(*this, parent, std::move(name), bounds);
        T& ref = *c;
        Register(std::move(c));
        return ref;
    }
    TTimer& AddTimer(std::string name, Pace pace, bool enabled);

private:
    friend class TControl;
    void Register(std::unique_ptr<TControl> c);
    void Resized(int dw, int dh);
    void Changed(Prop prop);
    std::string className_;
    std::string name_;
    std::string caption_;
    Rect bounds_;
    bool visible_ = false;
    std::vector<std::unique_ptr<TControl>> controls_;
    std::vector<TControl*> children_;
    std::vector<std::unique_ptr<TTimer>> timers_;
    FormView* view_ = nullptr;
};

// Moves and sizes anchored children when their parent's size changes by (dw, dh).
void ApplyAnchors(const std::vector<TControl*>& children, int dw, int dh);

// Where a window `inner` long starts when centred over one `outer` long that starts at `start`:
// half the difference, rounded to the nearest integer with an exact half going to the even
// neighbour (a window 332 wide over one 223 wide starts 54 to its left). The key chooser places
// itself so at every showing, and the platforms centre a window over the main window at its
// first showing by the same rule, so that both agree to the pixel.
int CentredOver(int start, int outer, int inner);

}  // namespace tappero::ui
