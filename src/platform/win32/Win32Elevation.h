// Whether the game's process is above Tappero's integrity level, and the elevated restart.
#pragma once

// clang-format off
#include "Win32.h"  // before any other header: see there
// clang-format on

#include <string>

#include "platform/Platform.h"

namespace tappero::win32 {

class Win32Elevation : public platform::Elevation {
public:
    platform::ForegroundProcess Foreground() override;
    bool RunningElevated() override;
    bool StartElevatedCopy(const std::string& arguments) override;
    uint32_t CurrentProcessId() override { return ::GetCurrentProcessId(); }
    void WaitForExit(uint32_t processId, int timeoutMs) override;

    // The window that owns the consent dialog.
    void SetMainWindow(HWND window) { mainWindow_ = window; }

private:
    HWND mainWindow_ = nullptr;
    // The last answer, kept while the foreground window and then its process stay the same.
    HWND lastWindow_ = nullptr;
    platform::ForegroundProcess last_;
    int ownLevel_ = -1;
};

// The mandatory integrity level (a SECURITY_MANDATORY_*_RID) of a process's token, or -1 when it
// cannot be read.
int IntegrityLevelOf(HANDLE process);

}  // namespace tappero::win32
