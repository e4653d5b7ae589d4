// The real window of a form: a top-level window whose window class name is the form's
// ClassName, drawn by the skinned layer, that feeds the user's mouse and keyboard actions back
// into the form's controls and keeps the form's outer bounds in step when the user moves it.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "widgets/FormInput.h"
#include "widgets/SkinLook.h"
#include "widgets/Widgets.h"

namespace tappero::win32 {

class FontCache;

class FormWindow {
public:
    virtual ~FormWindow() = default;
    virtual HWND Handle() const = 0;
};

// Registers the window class (once per class name) and creates the window hidden; it becomes
// the form's view. Layout values are pixels at 96 DPI; the window scales them to its monitor.
std::unique_ptr<FormWindow> CreateFormWindow(ui::TForm& form, HINSTANCE instance);

// Every window is drawn with this skin manager's current skin; a change of skin restyles all.
void SetSkinManager(ui::TSkinManager* skin);

// Told whenever a window may have been shown, hidden, minimised or restored.
void SetWindowStateListener(std::function<void()> listener);
// Some window of the program can be seen: shown and not minimised.
bool AnyWindowShown();

// Drawing of what the timers change. Between Begin and the matching End (they nest) the windows
// collect the areas that the forms change and, at the outermost End, draw them straight onto the
// screen. The banner steps 60 times a second: one drawing per step then costs no invalidation,
// no WM_PAINT and none of the calls around BeginPaint (under Wine each one a server round trip).
// A modal loop that opens meanwhile (Suspend) gets what was collected drawn at once, and the
// windows invalidate as usual until it closes (Resume).
void BeginDeferredPainting();
void EndDeferredPainting();
void SuspendDeferredPainting();
void ResumeDeferredPainting();
// Draws what was collected so far, and goes on collecting.
void DrawDeferredNow();

using ui::SkinLook;

// The window of a combo box's open list (ui::DropDown): a top-most popup under the box, owned by
// the form window, that holds the mouse until an item is chosen or the user clicks elsewhere, and
// turns its pointer into the list's own actions. The form window keeps the keyboard focus and
// gives the keys to the list.
class DropDownList {
public:
    DropDownList() = default;
    ~DropDownList();
    DropDownList(const DropDownList&) = delete;
    DropDownList& operator=(const DropDownList&) = delete;

    // anchor: the combo box in screen pixels.
    void Open(HWND owner, ui::DropDown& list, RECT anchor, int dpi, const SkinLook& skin, FontCache& fonts);
    void Close();
    bool IsOpen() const { return hwnd_ != nullptr; }
    // The list scrolled or its hot item moved.
    void Refresh();

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
    void Paint(HDC dc);
    int ItemAt(int y) const;
    RECT ThumbRect() const;

    HWND hwnd_ = nullptr;
    ui::DropDown* list_ = nullptr;
    const SkinLook* skin_ = nullptr;
    FontCache* fonts_ = nullptr;
    int dpi_ = 96;
    int itemHeight_ = 16;
    bool dragging_ = false;
    int dragOffset_ = 0;
    SIZE size_{};
};

}  // namespace tappero::win32
