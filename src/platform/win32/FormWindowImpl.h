// The window class behind CreateFormWindow, shared by the files that implement it: creation,
// drawing and the view (FormWindow.cpp), mouse, keyboard and hints (FormWindowInput.cpp). What
// the pointer and the keys do to the controls is the widgets' own (ui::FormInput); the window
// translates its messages into those calls and draws what they leave.
#pragma once

#include <windows.h>

#include <optional>
#include <unordered_map>
#include <vector>

#include "FormWindow.h"
#include "GdiCanvas.h"
#include "Pictures.h"
#include "WideText.h"
#include "WindowMetrics.h"
#include "widgets/FormInput.h"
#include "widgets/SkinLook.h"

namespace tappero::win32 {

inline constexpr UINT_PTR kCaretTimer = 1;

// The look of the current skin (the plain look while the skin manager is switched off).
const SkinLook& CurrentSkin();

class FormWindowImpl final : public FormWindow, public ui::WindowView, public ui::InputPeer {
public:
    FormWindowImpl(ui::TForm& form, HINSTANCE instance);
    ~FormWindowImpl() override;
    HWND Handle() const override { return hwnd_; }

    void ControlChanged(ui::TControl& control, ui::Prop prop) override;
    void BeginMove() override;
    void Invalidate() override;
    void FormDestroyed() override;

    // Draws the areas collected while painting was deferred, straight onto the window.
    void PaintPending();

    // ---- what the widgets' input asks of the window ----
    void Redraw(const ui::TControl& c) override { InvalidateControl(c); }
    void HotChanged() override { UpdateTooltip(); }
    void CaptureMouse() override { SetCapture(hwnd_); }
    void ReleaseMouse() override { ReleaseCapture(); }
    bool HasMouse() const override { return GetCapture() == hwnd_; }
    int CaretIndexAt(const ui::TComboBox& c, int x) override;
    void BlinkCaret(bool on) override;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
    // The message families; nothing returned: the default window procedure's turn.
    std::optional<LRESULT> FrameMessage(UINT msg, WPARAM wp, LPARAM lp);
    std::optional<LRESULT> MouseMessage(UINT msg, WPARAM wp, LPARAM lp);
    std::optional<LRESULT> KeyboardMessage(UINT msg, WPARAM wp);
    std::optional<LRESULT> WindowMessage(UINT msg, WPARAM wp, LPARAM lp);

    PaintState State() const;
    SIZE WindowSize() const;  // outer size in device pixels, kept from the size messages
    void RefreshSize();
    void Paint();
    void PaintNonClient();
    // Window-relative device pixels of the client area: invalidated, or collected while
    // painting is deferred.
    void InvalidateWindowRect(const RECT& r);
    void InvalidateNow(const RECT& r);
    void InvalidateControl(const ui::TControl& c);
    RECT RectOf(const ui::TControl& c) const;
    POINT ToLogical(POINT client) const;

    // ---- WindowView ----
    ui::FormInput& Input() override { return input_; }
    bool HasWindow() const override { return hwnd_ != nullptr; }
    void ApplyBounds() override;
    void PlaceFirstTime() override;
    void SetShown(bool shown) override { ::ShowWindow(hwnd_, shown ? SW_SHOW : SW_HIDE); }
    void ShowCaption() override;

    void CentreOnWorkArea();
    // Moves the form so that its left and top edges lie within the work area.
    void CentreOverMainWindow();
    void KeepOnDesktop();
    void WriteBackPosition();
    void SetDpi(int dpi);

    // Mouse messages in device client pixels, before and after the widgets see them.
    void MouseMove(POINT client);
    void ButtonDown(ui::MouseButton button, POINT client);
    void ButtonUp(ui::MouseButton button, POINT client);
    // Opens, draws again or closes the list window as the widgets' list stands.
    void SyncDropDown();

    void CreateTooltip();
    // The tooltip sees the mouse messages before the window handles them.
    void RelayToTooltip(UINT msg, WPARAM wp, LPARAM lp);
    void UpdateTooltip();

    void NcButtonDown(TitleBox box);
    // The window menu (move, minimise, close) at the pointer or under the title bar's left end.
    void ShowSystemMenu(bool atCursor);
    void SetTitleHot(TitleBox box);

    ui::FormInput input_{form_, *this};
    bool formGone_ = false;  // the program ends: windows may outlive their forms
    HINSTANCE instance_;
    HWND hwnd_ = nullptr;
    HWND tooltip_ = nullptr;
    IconHandle smallIcon_;  // title bar icon at the window's scale
    int dpi_ = 96;
    bool active_ = false;
    SIZE size_{};

    Raster canvas_;
    FontCache fonts_;
    Pictures pictures_;
    DropDownList dropDown_;
    std::unordered_map<const ui::TControl*, RECT> drawn_;
    std::vector<RECT> pending_;  // window-relative, disjoint

    bool trackingLeave_ = false;
    bool tipsOff_ = false;
    bool trackingNcLeave_ = false;
    TitleBox titleHot_ = TitleBox::Nothing;
    TitleBox titlePressed_ = TitleBox::Nothing;
    bool titlePressedInside_ = false;

    // Echo guard: our own SetWindowPos must not write back (nor must the form's write-back move
    // the window again: writingBack_).
    bool applying_ = false;
    POINT physical_{0, 0};
    POINT logical_{0, 0};
};

}  // namespace tappero::win32
