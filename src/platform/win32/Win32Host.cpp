#include "Win32Host.h"

namespace tappero::win32 {

Win32Host::Win32Host(Win32Platform& os, HINSTANCE instance)
    : os_(os), instance_(instance), ticks_(os, instance) {
    ticks_.SetRoundListener(this);
    // The display ticks stop while no window can be seen.
    ticks_.SetShownTest(&AnyWindowShown);
    SetWindowStateListener([this] { ticks_.WindowsShownChanged(); });
}

void Win32Host::RoundBegins() { BeginDeferredPainting(); }
void Win32Host::RoundEnds() { EndDeferredPainting(); }

void Win32Host::DrawNow() { DrawDeferredNow(); }

void Win32Host::ModalLoop(bool open) {
    if (open)
        SuspendDeferredPainting();
    else
        ResumeDeferredPainting();
}

Win32Host::~Win32Host() {
    // Normally the loop has closed everything already. When start-up failed half-way the forms
    // may be gone by now, so only the ticks stop and the windows go, the forms untouched.
    ticks_.Stop();
    ticks_.SetRoundListener(nullptr);
    SetWindowStateListener(nullptr);
    os_.SetMainWindow(nullptr);
    windows_.clear();
}

void Win32Host::CreateView(ui::TForm& form) {
    windows_.push_back(CreateFormWindow(form, instance_));
    forms_.push_back(&form);
    // The first form is the main window: it owns the message boxes while shown.
    if (windows_.size() == 1 && windows_.front()) os_.SetMainWindow(windows_.front()->Handle());
    ticks_.AddForm(form);
    // Timers tick from the first window on: a message box shown by a creation handler runs
    // its own loop, and the timers tick during it as they do later.
    ticks_.Start();
}

void Win32Host::AttachSkin(ui::TSkinManager& skin) { SetSkinManager(&skin); }

void Win32Host::RunMessageLoop(ui::TForm& mainForm) {
    try {
        mainForm.Show();
    } catch (...) {
        // Show runs the form's OnShow through the general error handler; nothing else may stop
        // the loop from running.
    }
    ticks_.WakeOnChange();
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
        // A click or key on a window may have changed what the input timers would do.
        ticks_.WakeOnChange();
    }
    CloseWindows();
}

void Win32Host::CloseWindows() {
    // No tick may reach a form once its window is gone, and the forms outlive this call only
    // briefly: stop the ticks first, then let the windows go while the forms still exist.
    ticks_.Stop();
    os_.SetMainWindow(nullptr);
    for (ui::TForm* form : forms_) form->SetView(nullptr);
    windows_.clear();
    forms_.clear();
}

}  // namespace tappero::win32
