// The windowing host of the program on Windows: real windows for the forms, the tick scheduler
// for their timers, and the message loop.
#pragma once

// clang-format off
#include "Win32.h"  // before any other header: see there
// clang-format on

#include <memory>
#include <vector>

#include "FormWindow.h"
#include "views/Program.h"
#include "TickScheduler.h"
#include "Win32Platform.h"

namespace tappero::win32 {

// The rounds of the tick scheduler defer the windows' painting to their ends.
class Win32Host : public AppHost, private RoundListener {
public:
    Win32Host(Win32Platform& os, HINSTANCE instance);
    ~Win32Host() override;

    void CreateView(ui::TForm& form) override;
    void AttachSkin(ui::TSkinManager& skin) override;
    void RunMessageLoop(ui::TForm& mainForm) override;

private:
    void RoundBegins() override;
    void RoundEnds() override;
    void ModalLoop(bool open) override;
    void DrawNow() override;
    void CloseWindows();

    Win32Platform& os_;
    HINSTANCE instance_;
    TickScheduler ticks_;
    std::vector<ui::TForm*> forms_;
    std::vector<std::unique_ptr<FormWindow>> windows_;
};

}  // namespace tappero::win32
