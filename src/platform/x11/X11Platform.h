// The operating system as the program sees it on Linux with an X11 desktop: the physical key
// table from XInput 2 and clicks and keys through XTest, or both below the window system through
// evdev and uinput (EvdevInput.h) where X clients cannot reach the games, precise waits on the monotonic
// clock, wave players on ALSA, POSIX files, the settings folder under $XDG_CONFIG_HOME, an instance lock per
// user and display, and the desktop's ways to open a link and show a notice. Nothing updates the
// program here (a package or the user does) and nothing needs elevation.
//
// Like the Windows platform it counts the calls that reach outside the program, so that the
// tick rounds can tell an idle round from a busy one.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
#include <string>

#include "EvdevInput.h"
#include "KeySource.h"
#include "OwnWindows.h"
#include "PhysicalKeys.h"
#include "PreciseClock.h"
#include "UniqueFd.h"
#include "platform/Changes.h"
#include "platform/Platform.h"

namespace tappero::x11 {

// Where the keys come from and the clicks go: XInput 2 and XTest, or evdev and uinput.
// Automatic takes evdev at a Wayland desktop where it works, X11 everywhere else.
enum class InputChoice { Automatic, X11, Evdev };

class X11Platform : public platform::KeyState,
                    public platform::InputSynth,
                    public platform::Desktop,
                    public platform::Waiter,
                    public platform::Environment,
                    public platform::FileSystem,
                    public platform::Clock,
                    public platform::Sound {
public:
    X11Platform();
    ~X11Platform() override;
    X11Platform(const X11Platform&) = delete;
    X11Platform& operator=(const X11Platform&) = delete;

    // Connects the GUI thread to the display (DISPLAY when empty) and starts the input thread.
    // Throws Error saying what is missing: no display, no XInput 2.2, no XTest; with
    // InputChoice::Evdev, no uinput device or no input device this user may read.
    void Start(const std::string& displayName = "", InputChoice input = InputChoice::X11);
    // Which input is in use, in one line for the standard error.
    const std::string& InputLine() const { return inputLine_; }
    // Set when a Wayland desktop's games are out of reach because evdev could not be used: what
    // the player is told once, in Russian, and how to grant it.
    const std::string& InputNotice() const { return inputNotice_; }

    platform::Platform& Get() { return platform_; }
    // Asks for the best scheduling the user is granted for the thread that clicks (the calling
    // thread, the GUI thread) and the input thread (see Scheduling.h); returns the line that says
    // what was granted.
    std::string RaiseDeadlineThreads();
    KeySource& Keys() { return *source_; }
    // The GUI thread's connection; the window host draws on it too.
    Display* GuiDisplay() const { return display_.Get(); }

    // Told on the GUI thread before a wait blocks it.
    std::function<void()> beforeWait;
    // Told when the program asks the message loop to end.
    std::function<void()> onQuit;
    // Runs a modal message box; the window host sets it, so that the box is drawn with the
    // skin and the timers keep ticking while it is open. Without it the box is refused
    // (answers IDCANCEL) after saying so on the standard error.
    std::function<int(const std::string& text, const std::string& caption, unsigned flags)> modalBox;
    // A tick round starts on the GUI thread: the work that a wait follows begins here.
    void RoundStarts(int64_t now) { roundStart_ = now; }

    // ---- KeyState ----
    int16_t GetKeyState(int vk) override { return source_->GetKeyState(vk); }
    std::string SystemKeyName(int vk) override { return LinuxKeyName(vk); }

    // ---- InputSynth ----
    void MouseClick(uint32_t downFlags, uint32_t upFlags) override;
    void KeyTap(uint8_t vk, uint8_t scan, uint32_t flags) override;
    unsigned MapVirtualKey(unsigned vk) override;
    uint64_t RefusedEvents() const override { return refused_; }
    platform::InputSystem System() const override {
        return uinput_ ? platform::InputSystem::Evdev : platform::InputSystem::X11;
    }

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
    bool ClickLandsInOwnWindow() override { return ownWindows_.ClickLands(); }
    bool KeysLandInOwnWindow() override { return ownWindows_.KeysLand(); }
    // Where the pointer and the focus are among the program's windows: the window host tells it
    // every event it handles and every window it destroys.
    OwnWindows& Own() { return ownWindows_; }

    // ---- Waiter ----
    void Sleep(int ms) override;

    // ---- Environment ----
    std::string Expand(const std::string& text) override;
    // The folder that holds Settings.ini and the cue files: $XDG_CONFIG_HOME/tappero or
    // ~/.config/tappero; "$HOME/.config/tappero" as written, not a full path, when neither
    // variable is one (the program then says so, and reads and writes nothing).
    std::string DataFolder() override;
    // '/' joins them.
    std::string PathIn(const std::string& folder, const std::string& name) override;
    // Starts at the root.
    bool IsFullPath(const std::string& path) override;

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
    // Sends a press and its release in one flushed batch; counts what the server refused.
    void SendPair(bool sentDown, bool sentUp);
    // Makes the uinput device and starts reading the devices; false, saying why, when either
    // cannot be done (or, unless `insist`, when no keyboard can be read).
    bool StartEvdev(bool insist, std::string& why, bool& deviceMissing);
    // The kernel code that a key is sent with through uinput: as the layout places it, like XTest's.
    unsigned EvdevCodeOf(int vk);

    PhysicalKeys keys_;
    // Declared before the reader: the reader stops first.
    std::unique_ptr<UinputDevice> uinput_;
    std::unique_ptr<EvdevKeys> evdevKeys_;
    KeySource* source_ = &keys_;
    // The X server numbers the keys as the kernel does (plus 8): its layout names evdev's keys.
    bool keycodesAreEvdev_ = false;
    std::string inputLine_;
    std::string inputNotice_;
    UniqueDisplay display_;
    PreciseClock waitClock_;
    platform::Beat beat_;
    int64_t roundStart_ = 0, waitEnd_ = 0;
    uint64_t refused_ = 0;
    UniqueFd instanceLock_;
    OwnWindows ownWindows_;
    platform::Platform platform_;
};

// Where an instance lock of this name lives for this user and display: in $XDG_RUNTIME_DIR, which
// only the user can enter, or else in /tmp under a name with the user's id. Screens of one display
// share one lock (":0" and ":0.1" are one desktop).
std::string InstanceLockPath(const std::string& name, const std::string& displayName);

}  // namespace tappero::x11
