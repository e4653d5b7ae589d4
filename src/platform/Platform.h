// The seam between Tappero's portable program and the operating system.
//
// What the portable program asks the platform for:
//   - KeyState:    the state of a physical key or mouse button (down bit, press-toggle bit)
//   - InputSynth:  synthesized mouse clicks and keystrokes, scan codes
//   - Desktop:     foreground window, the per-user instance lock, instance lookup by window
//                  class, message boxes, beeps, the shell's "open" verb, quitting the message loop,
//                  whether a click or a key sent now would land in one of the program's windows
//   - Waiter:      blocking waits on the GUI thread
//   - Environment: expansion of %NAME% references, the data folder
//   - FileSystem:  existence, folders, deletion, bounded whole-file reads, writes, new files
//                  held open, a folder's files by the start of their names
//   - Clock:       a seed for the process-wide random generator
//   - SoundPlayer: a wave player opened on one file (stop, play without waiting)
//   - Updater:     the running executable's path, bounded https fetches, the ANSI code page,
//                  signature checks (optional)
//   - Elevation:   whether input can reach the foreground window's process, and starting this
//                  program again as administrator (optional)
// Windows, their controls and timers are the widget layer's business (src/Widgets); the
// platform draws them through FormView peers and delivers timer ticks on the GUI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tappero::platform {

// Key codes are Windows virtual-key codes; mouse buttons are 1 (left), 2 (right), 4 (middle),
// 5 and 6 (side buttons).
inline constexpr int VK_LBUTTON = 1;
inline constexpr int VK_RBUTTON = 2;

class KeyState {
public:
    virtual ~KeyState() = default;
    // As GetKeyState: negative while the key is down, lowest bit flips at every press.
    // Only physical input counts; codes outside 0..255 read as up (0).
    virtual int16_t GetKeyState(int vk) = 0;
    // What the users of this system call a key where that differs from the program's own names
    // (which are Windows' names: "LWin", "XButton1"); empty for every other key. Still a fixed
    // text of the program, never the keyboard layout's.
    virtual std::string SystemKeyName(int /*vk*/) { return {}; }
};

// mouse_event flags and keybd_event flags, as the Windows API spells them.
inline constexpr uint32_t MOUSEEVENTF_LEFTDOWN = 0x0002;
inline constexpr uint32_t MOUSEEVENTF_LEFTUP = 0x0004;
inline constexpr uint32_t MOUSEEVENTF_RIGHTDOWN = 0x0008;
inline constexpr uint32_t MOUSEEVENTF_RIGHTUP = 0x0010;
inline constexpr uint32_t KEYEVENTF_EXTENDEDKEY = 0x0001;
inline constexpr uint32_t KEYEVENTF_KEYUP = 0x0002;

// Which input system the clicks and keys go through: one rule and what the player is told about
// refused input depend on it. Evdev: Linux below the window system (the keys read from the
// kernel's devices, the clicks sent through a uinput device), as on Wayland desktops.
enum class InputSystem { Windows, X11, Evdev };

class InputSynth {
public:
    virtual ~InputSynth() = default;
    virtual InputSystem System() const { return InputSystem::Windows; }
    // A press and its release of one mouse button at the current cursor position (no movement,
    // no wheel data), as one batch that no other input can split. A release that the system
    // did not take is sent again as soon as it takes input again, so a button is never left
    // held by a click of ours.
    virtual void MouseClick(uint32_t downFlags, uint32_t upFlags) = 0;
    // A key pressed and released the same way; `flags` go with both (KEYEVENTF_KEYUP is added
    // to the release).
    virtual void KeyTap(uint8_t vk, uint8_t scan, uint32_t flags) = 0;
    // MapVirtualKeyW(vk, MAPVK_VK_TO_VSC).
    virtual unsigned MapVirtualKey(unsigned vk) = 0;
    // Events the system refused since the start (another program's block, a secure desktop,
    // a window of higher integrity in front): what the user would be told input is blocked by.
    virtual uint64_t RefusedEvents() const = 0;
};

// Message box flags and answers.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_DEFBUTTON3 = 0x200;
inline constexpr unsigned MB_TOPMOST = 0x40000;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_HIDE = 0;

using WindowHandle = std::uintptr_t;

class Desktop {
public:
    virtual ~Desktop() = default;
    virtual WindowHandle GetForegroundWindow() = 0;
    virtual void SetForegroundWindow(WindowHandle window) = 0;
    // Takes the lock that one instance per user holds for its whole life; false when another
    // process of this user holds it. Taken once, at the start.
    virtual bool TakeInstanceLock(const std::string& name) = 0;
    // A top-level window of this class exists, visible or hidden, in any process.
    virtual bool FindWindowByClass(const std::string& className) = 0;
    // Modal; timers keep ticking while it is open. Returns the button's ID.
    virtual int MessageBox(const std::string& text, const std::string& caption, unsigned flags) = 0;
    virtual void MessageBeep(unsigned type) = 0;
    // ShellExecuteW with the verb "open"; true when the shell started it.
    virtual bool ShellOpen(const std::string& file, const std::string& parameters,
                           const std::string& directory, int showCommand) = 0;
    // Ends the message loop (PostQuitMessage(0)).
    virtual void PostQuit() = 0;
    // A short notice beside the main window that takes no focus (the game keeps it) and goes
    // away by itself after a few seconds.
    virtual void ShowNotice(const std::string& title, const std::string& text) = 0;
    // A click sent now would land in one of this program's own windows: the pointer rests on
    // one, or one of them holds the pointer. Asked before every click, so it costs no more than
    // a few microseconds: the answer is kept until the pointer or the windows under it change.
    virtual bool ClickLandsInOwnWindow() = 0;
    // The same for a key sent now: it goes to the focused window (on X11 also to the window
    // under the pointer when nothing has the focus).
    virtual bool KeysLandInOwnWindow() = 0;
};

class Waiter {
public:
    virtual ~Waiter() = default;
    // Blocks the GUI thread; no timer tick is handled meanwhile. Callers keep ms in 0..1000.
    // A wait that follows straight on the one before (the next click of a held key) ends `ms`
    // after that one's end rather than after its own start, so that the work between two waits
    // does not add up (platform::Beat); it never ends early.
    virtual void Sleep(int ms) = 0;
};

class Environment {
public:
    virtual ~Environment() = default;
    // ExpandEnvironmentStringsW: %NAME% replaced by the variable's value, unknown names kept.
    virtual std::string Expand(const std::string& text) = 0;
    // The folder that holds Settings.ini and the cue files, in this system's spelling. Windows
    // keeps it in the user's application data: %APPDATA%\Tappeero. Without the variable the
    // expansion keeps "%appdata%", which is not a full path (see IsFullPath).
    virtual std::string DataFolder();
    // A file's path inside a folder, in this system's spelling.
    virtual std::string PathIn(const std::string& folder, const std::string& name);
    // A full path in this system's spelling: one that does not depend on the working folder.
    virtual bool IsFullPath(const std::string& path);
};

// A full Windows path: a drive letter, a colon and a backslash, or a UNC path
// ("\\server\share..."). A variable that is not set leaves "%appdata%" in an expansion, which
// would make a path relative to whatever the working folder is.
bool IsFullWindowsPath(const std::string& path);

// A file made anew and held open by its maker: others may read it, but nobody may write,
// rename or delete it until the holder lets go (destroys it).
class HeldFile {
public:
    virtual ~HeldFile() = default;
    // Writes the bytes at the current end and flushes them. False on any failure.
    virtual bool Write(const std::string& bytes) = 0;
};

// A file of a folder, as a clean-up sees it.
struct FolderFile {
    std::string name;
    int64_t ageMs = 0;   // since it was last written; negative when its time lies in the future
    bool inUse = false;  // a live process holds it open to write it (a save under way)
};

// Paths are Windows paths in UTF-8 ("C:\Users\...").
class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual bool FileExists(const std::string& path) = 0;
    virtual bool DirectoryExists(const std::string& path) = 0;
    // One level; false when it cannot be made.
    virtual bool CreateDirectory(const std::string& path) = 0;
    virtual bool DeleteFile(const std::string& path) = 0;
    // The whole content, or nothing when the file cannot be opened or read or holds more than
    // `maxBytes` bytes.
    virtual std::optional<std::string> ReadFile(const std::string& path, std::size_t maxBytes) = 0;
    // The file's size in bytes, or nothing when it cannot be opened.
    virtual std::optional<int64_t> FileSize(const std::string& path) = 0;
    // Creates or truncates the file and writes it whole. False on any failure.
    virtual bool WriteFile(const std::string& path, const std::string& bytes) = 0;
    // Writes a temporary file in the same folder, flushes it, then puts it in place of `path`
    // in one step: the old file stays whole when anything fails. False on any failure.
    virtual bool ReplaceFileAtomically(const std::string& path, const std::string& bytes) = 0;
    // Creates a file that must not exist yet (not even as a folder) and holds it open; nothing
    // when the name is taken or the folder refuses new files.
    virtual std::unique_ptr<HeldFile> CreateNewFile(const std::string& path) = 0;
    // The plain files of a folder (no folders, no links) whose names start with `prefix`;
    // nothing when the folder cannot be read.
    virtual std::vector<FolderFile> FilesStartingWith(const std::string& folder,
                                                      const std::string& prefix) = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    // A value that differs from run to run (performance counter), to seed the random generator.
    virtual uint64_t SeedFromClock() = 0;
};

// A wave-audio player opened once on one file.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual bool IsOpen() const = 0;
    virtual void Stop() = 0;
    // Rewinds first when the position is at the end; plays to the end without waiting.
    virtual void Play() = 0;
};

class Sound {
public:
    virtual ~Sound() = default;
    // Opens a player on a WAV file; throws when the device cannot be opened.
    virtual std::unique_ptr<SoundPlayer> Open(const std::string& path) = 0;
    // The bytes of an embedded resource of this type and name (case-insensitive).
    virtual std::optional<std::string> Resource(const std::string& type, const std::string& name) = 0;
};

// What the self-update needs from the system. A platform without it never updates.
class Updater {
public:
    virtual ~Updater() = default;
    // The full path of the running executable.
    virtual std::string ExecutablePath() = 0;
    // A GET of an https URL with the system's certificate checks, sent with this user agent
    // through the system's proxy settings. The body of a 200 answer, received whole within
    // `timeoutMs`, 1 to `maxBytes` bytes long; nothing on any failure. Writes nothing anywhere,
    // also when it gives up at the deadline while the transfer is still under way.
    virtual std::optional<std::string> Fetch(const std::string& url, const std::string& agent,
                                             std::size_t maxBytes, int timeoutMs) = 0;
    // The text in the system's ANSI code page; nothing when a character has no exact counterpart
    // there (a near look-alike could change what a script does).
    virtual std::optional<std::string> ToAnsiCodePage(const std::string& text) = 0;
    // The number of that code page (GetACP), for a script to tell the command interpreter.
    virtual unsigned AnsiCodePage() = 0;
    // True when `signature` (r then s, 32 bytes each, big-endian) is a valid ECDSA P-256
    // signature of the SHA-256 digest of `head` followed by `data`, under `publicKey` (X then Y,
    // 32 bytes each). The two pieces are hashed in turn, so that a large `data` is not copied.
    virtual bool VerifySignature(const std::string& head, const std::string& data,
                                 const std::string& signature, const std::string& publicKey) = 0;
};

// The foreground window's process, as far as input is concerned.
struct ForegroundProcess {
    uint32_t id = 0;     // 0: no foreground window
    bool above = false;  // runs at a higher integrity level than this process, or cannot be asked
    bool operator==(const ForegroundProcess&) const = default;
};

// Windows drops the input that a program sends to a window of a process running at a higher
// integrity level (a game started as administrator) without a word: SendInput still reports
// success. A platform without this interface never says so.
class Elevation {
public:
    virtual ~Elevation() = default;
    // Cheap enough for every tick that would send input: the process is looked up only when the
    // foreground window changes, and its token only when the process changes.
    virtual ForegroundProcess Foreground() = 0;
    // This process runs as administrator.
    virtual bool RunningElevated() = 0;
    // Starts this executable again as administrator (Windows asks the user first), with these
    // arguments. False when no copy started: the user declined, or the start failed.
    virtual bool StartElevatedCopy(const std::string& arguments) = 0;
    virtual uint32_t CurrentProcessId() = 0;
    // Returns once the process has ended, at the latest after `timeoutMs`; at once for a process
    // that does not exist.
    virtual void WaitForExit(uint32_t processId, int timeoutMs) = 0;
};

// Everything the program may ask for, handed to it at start.
struct Platform {
    KeyState& keys;
    InputSynth& input;
    Desktop& desktop;
    Waiter& waiter;
    Environment& environment;
    FileSystem& files;
    Clock& clock;
    Sound& sound;
    // Null where the platform cannot update itself.
    Updater* updater = nullptr;
    // Null where the platform cannot tell whether input reaches the foreground window.
    Elevation* elevation = nullptr;
};

}  // namespace tappero::platform
