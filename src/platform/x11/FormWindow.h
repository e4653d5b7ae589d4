// One top-level X11 window per form: it draws the form in its skin with cairo and turns the
// window system's events into the widgets' own calls (FormInput), as the Windows platform's form
// window does with its messages. The frame and title bar are the skin's, so the window asks the
// window manager for none of its own.
#pragma once

// clang-format off
#include "X11.h"  // before any other header: see there
// clang-format on

#include <cairo.h>

#include <map>

#include "Paint.h"
#include "widgets/FormInput.h"
#include "widgets/Widgets.h"

namespace tappero::x11 {

class X11Host;

class FormWindow : public ui::WindowView, public ui::InputPeer {
public:
    FormWindow(X11Host& host, ui::TForm& form);
    ~FormWindow() override;
    FormWindow(const FormWindow&) = delete;
    FormWindow& operator=(const FormWindow&) = delete;

    Window Handle() const { return window_; }
    // Null once the form is gone.
    ui::TForm* Form() { return formGone_ ? nullptr : &form_; }
    // Mapped, not minimised and not covered whole by other windows: its display ticks are seen.
    bool Shown() const { return mapped_ && !covered_; }
    bool Blinking() const { return blinking_; }
    void Blink() {
        if (!formGone_) input_.CaretBlink();
    }

    void HandleEvent(XEvent& event);
    // Takes the scale of the monitor the window is on now, redrawn at its new size with its
    // top-left corner where it is.
    void FollowMonitor();
    double Scale() const { return scale_; }
    int DeviceWidth() const;
    int DeviceHeight() const;
    // The hint of the control under the pointer shows after a moment of rest and goes away by
    // itself a few seconds later; 0 when nothing is due.
    int64_t HintDue() const { return hintDue_; }
    void HintTime(int64_t now);
    // Draws the window when anything changed since it was drawn last.
    void PaintIfNeeded();

    // ---- FormView ----
    void ControlChanged(ui::TControl& control, ui::Prop prop) override;
    void BeginMove() override;
    void Invalidate() override { whole_ = true; }
    void FormDestroyed() override;

    // ---- InputPeer ----
    void Redraw(const ui::TControl& c) override;
    void HotChanged() override;
    void CaptureMouse() override;
    void ReleaseMouse() override;
    bool HasMouse() const override { return grabbed_; }
    int CaretIndexAt(const ui::TComboBox& c, int x) override;
    void BlinkCaret(bool on) override { blinking_ = on; }

private:
    Metrics GetMetrics() const { return Metrics{scale_}; }
    double ScaleAtPlace(int left, int top) const;
    void SetScale(double scale);
    // ---- WindowView ----
    ui::FormInput& Input() override { return input_; }
    void ApplyBounds() override;
    void PlaceFirstTime() override;
    void SetShown(bool shown) override;
    void ShowCaption() override;

    void PressButton(const XButtonEvent& e);
    void ReleaseButton(const XButtonEvent& e);
    void Motion(int x, int y, int rootX, int rootY);
    void TypeKey(XKeyEvent& e);
    ui::MouseButton ButtonOf(unsigned button) const;
    double LogicalX(double x) const { return (x - GetMetrics().Border()) / scale_; }
    double LogicalY(double y) const { return (y - GetMetrics().Title()) / scale_; }
    // Marks part of the window for drawing; only what changed is drawn again, so that the
    // scrolling banner costs a strip, not the window, 60 times a second.
    void Damage(const DeviceRect& r);
    void DamageClient(const DeviceRect& r, double margin);
    // Where the control shows: clipped by its parents and the client area, device pixels.
    DeviceRect VisibleRect(const ui::TControl& c) const;

    X11Host& host_;
    ui::FormInput input_;
    Display* display_;
    Window window_ = None;
    XIC inputContext_ = nullptr;
    cairo_surface_t* surface_ = nullptr;
    // The window's picture in this process's memory: drawn where it changed, then only that part
    // goes to the server. Drawing on the server itself (XRender) costs the X server more than the
    // drawing costs here.
    cairo_surface_t* back_ = nullptr;
    // Puts a part of the picture on the window in one request, where the screen takes the
    // picture's pixel layout as it is (24-bit true colour); else cairo does it.
    GC gc_ = nullptr;
    bool directUpload_ = false;
    void Upload(const DeviceRect& area);
    double scale_ = 1.0;
    bool formGone_ = false;
    bool whole_ = true;
    DeviceRect damage_;
    // Where each control was drawn last, to know what a move or a hide uncovers.
    std::map<const ui::TControl*, DeviceRect> drawn_;
    bool mapped_ = false;
    bool covered_ = false;
    bool active_ = false;
    bool grabbed_ = false;
    bool blinking_ = false;
    TitleBox titleHot_ = TitleBox::Nothing, titlePressed_ = TitleBox::Nothing;
    void HideHint();
    Window hint_ = None;
    int64_t hintDue_ = 0;
    bool hintShown_ = false;
    bool moving_ = false;
    int moveDx_ = 0, moveDy_ = 0;
};

}  // namespace tappero::x11
