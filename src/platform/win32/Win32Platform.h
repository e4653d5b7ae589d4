// The operating system as the program sees it on Windows: every interface of the platform seam,
// on the wide-character API, converting the program's UTF-8 at this boundary. What it shares with
// the other systems (the waits' beat, files, the cue players' worker) is SystemPlatform's; here is
// what only Windows does: input through SendInput, the desktop's windows and message boxes, the
// high-resolution wait timer, the cues on MCI, updates and elevation.
#pragma once

// clang-format off
#include "Win32.h"  // before any other header: see there
// clang-format on

#include <climits>
#include <cstdint>
#include <functional>
#include <vector>

#include "NoticeBalloon.h"
#include "PhysicalKeys.h"
#include "PreciseTimer.h"
#include "Win32Elevation.h"
#include "Win32Updater.h"
#include "platform/SystemPlatform.h"

namespace tappero::win32 {

class Win32Platform : public platform::SystemPlatform {
public:
    Win32Platform();
    ~Win32Platform() override;
    Win32Platform(const Win32Platform&) = delete;
    Win32Platform& operator=(const Win32Platform&) = delete;

    PhysicalKeys& Keys() { return keys_; }

    // Message boxes are owned by the main window while it is shown.
    void SetMainWindow(HWND window) {
        mainWindow_ = window;
        elevation_.SetMainWindow(window);
    }
    // Told when a modal message box opens (true) and closes (false) on the GUI thread.
    std::function<void(bool open)> onModal;

    // ---- InputSynth ----
    void MouseClick(uint32_t downFlags, uint32_t upFlags) override;
    void KeyTap(uint8_t vk, uint8_t scan, uint32_t flags) override;
    unsigned MapVirtualKey(unsigned vk) override;
    // Releases that the system has not taken yet. GUI thread only.
    size_t HeldReleases() const { return heldReleases_.size(); }
    // What input goes through: SendInput, or a stand-in for a test.
    std::function<UINT(UINT count, INPUT* events)> sendInput = [](UINT count, INPUT* events) {
        return ::SendInput(count, events, sizeof(INPUT));
    };

    // ---- Desktop ----
    platform::WindowHandle GetForegroundWindow() override;
    void SetForegroundWindow(platform::WindowHandle window) override;
    bool TakeInstanceLock(const std::string& name) override;
    bool FindWindowByClass(const std::string& className) override;
    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override;
    void MessageBeep(unsigned type) override;
    bool ShellOpen(const std::string& file, const std::string& parameters, const std::string& directory,
                   int showCommand) override;
    void PostQuit() override;
    void ShowNotice(const std::string& title, const std::string& text) override;
    // The window at the cursor (or the one holding the mouse capture) and the foreground window,
    // each asked whether this process made it.
    bool ClickLandsInOwnWindow() override;
    bool KeysLandInOwnWindow() override;

private:
    int64_t NowUs() override { return NowMicroseconds(); }
    void WaitUntil(int64_t deadline) override { waitTimer_.WaitUntil(deadline); }
    // Sends a press and its release as one batch; keeps the release when only the press went in.
    void SendPair(INPUT (&pair)[2]);
    // Sends the kept releases again; while some remain, a timer of the GUI thread tries again.
    void SendHeldReleases();
    static void CALLBACK RetryTimer(HWND, UINT, UINT_PTR, DWORD);

    PhysicalKeys keys_;
    PreciseTimer waitTimer_;
    Win32Updater updater_;
    Win32Elevation elevation_;
    NoticeBalloon notice_;
    HWND mainWindow_ = nullptr;
    std::vector<INPUT> heldReleases_;
    UINT_PTR retryTimer_ = 0;
    // The last answer for the window at the cursor, kept while the cursor and the foreground
    // window stay where they were (GUI thread only).
    POINT cursorAt_{INT_MIN, INT_MIN};
    HWND cursorForeground_ = nullptr;
    bool cursorOnOwn_ = false;
    UniqueKernelHandle instanceLock_;
};

}  // namespace tappero::win32
