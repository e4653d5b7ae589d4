// The real window of a form: a top-level window whose window class name is the form's
// ClassName, drawn by the skinned layer, that feeds the user's mouse and keyboard actions back
// into the form's controls and keeps the form's outer bounds in step when the user moves it.
#pragma once

#include <windows.h>

#include <memory>

#include "Widgets/Widgets.h"

namespace tappero::win32 {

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

}  // namespace tappero::win32
