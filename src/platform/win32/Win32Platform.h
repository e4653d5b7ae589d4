// The operating system as the program sees it on Windows: every interface of the platform seam,
// on the wide-character API, converting the program's UTF-8 at this boundary.
//
// It also counts the calls that reach outside the program (synthesized input, waits, message
// boxes, shell and file writes): the tick scheduler reads the count to tell an idle timer round,
// which it may skip repeating until something changes, from a busy one.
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
#include "platform/Changes.h"
#include "platform/Platform.h"

namespace tappero::win32 {

class Win32Platform : public platform::InputSynth,
                      public platform::Desktop,
                      public platform::Waiter,
                      public platform::Environment,
                      public platform::FileSystem,
                      public platform::Clock,
                      public platform::Sound {
public:
    Win32Platform();
    ~Win32Platform() override;
    Win32Platform(const Win32Platform&) = delete;
    Win32Platform& operator=(const Win32Platform&) = delete;

    platform::Platform& Get() { return platform_; }
    PhysicalKeys& Keys() { return keys_; }

    // Message boxes are owned by the main window while it is shown.
    void SetMainWindow(HWND window) {
        mainWindow_ = window;
        elevation_.SetMainWindow(window);
    }
    // Told when a modal message box opens (true) and closes (false) on the GUI thread.
    std::function<void(bool open)> onModal;
    // Told on the GUI thread before a wait blocks it.
    std::function<void()> beforeWait;
    // A tick round starts on the GUI thread: the work that a wait follows begins here.
    void RoundStarts(int64_t now) { roundStart_ = now; }

    // ---- InputSynth ----
    void MouseClick(uint32_t downFlags, uint32_t upFlags) override;
    void KeyTap(uint8_t vk, uint8_t scan, uint32_t flags) override;
    unsigned MapVirtualKey(unsigned vk) override;
    uint64_t RefusedEvents() const override { return refused_; }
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

    // ---- Waiter ----
    void Sleep(int ms) override;

    // ---- Environment ----
    std::string Expand(const std::string& text) override;

    // ---- FileSystem ----
    bool FileExists(const std::string& path) override;
    bool DirectoryExists(const std::string& path) override;
    bool CreateDirectory(const std::string& path) override;
    bool DeleteFile(const std::string& path) override;
    std::optional<std::string> ReadFile(const std::string& path, std::size_t maxBytes) override;
    std::optional<int64_t> FileSize(const std::string& path) override;
    bool WriteFile(const std::string& path, const std::string& bytes) override;
    bool ReplaceFileAtomically(const std::string& path, const std::string& bytes) override;
    std::unique_ptr<platform::HeldFile> CreateNewFile(const std::string& path) override;
    std::vector<platform::FolderFile> FilesStartingWith(const std::string& folder,
                                                        const std::string& prefix) override;

    // ---- Clock ----
    uint64_t SeedFromClock() override;

    // ---- Sound ----
    std::unique_ptr<platform::SoundPlayer> Open(const std::string& path) override;
    std::optional<std::string> Resource(const std::string& type, const std::string& name) override;

private:
    // Every call with an effect outside the program is a change (GUI thread only).
    void Note() { platform::NoteChange(); }
    // Sends a press and its release as one batch; keeps the release when only the press went in.
    void SendPair(INPUT (&pair)[2]);
    // Sends the kept releases again; while some remain, a timer of the GUI thread tries again.
    void SendHeldReleases();
    static void CALLBACK RetryTimer(HWND, UINT, UINT_PTR, DWORD);

    PhysicalKeys keys_;
    PreciseTimer waitTimer_;
    platform::Beat beat_;
    int64_t roundStart_ = 0, waitEnd_ = 0;
    Win32Updater updater_;
    Win32Elevation elevation_;
    NoticeBalloon notice_;
    HWND mainWindow_ = nullptr;
    uint64_t refused_ = 0;
    std::vector<INPUT> heldReleases_;
    UINT_PTR retryTimer_ = 0;
    // The last answer for the window at the cursor, kept while the cursor and the foreground
    // window stay where they were (GUI thread only).
    POINT cursorAt_{INT_MIN, INT_MIN};
    HWND cursorForeground_ = nullptr;
    bool cursorOnOwn_ = false;
    UniqueKernelHandle instanceLock_;
    platform::Platform platform_;
};

}  // namespace tappero::win32
