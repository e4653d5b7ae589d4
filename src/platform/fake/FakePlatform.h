// A platform for tests that behaves like Windows: key states with the down and toggle bits,
// recorded synthesized input, a virtual clock for waits and timer ticks, scripted message-box
// answers, and files in a temporary folder (Windows paths, compared case-insensitively).
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/Timing.h"
#include "views/Program.h"

namespace tappero::fake {

struct InputEvent {
    enum Type { Mouse, Key } type;
    uint32_t flags;
    uint8_t vk = 0;
    uint8_t scan = 0;
    int64_t atMs = 0;  // virtual time when it was sent
    bool operator==(const InputEvent& o) const {
        return type == o.type && flags == o.flags && vk == o.vk && scan == o.scan;
    }
};

struct MessageBoxCall {
    std::string text, caption;
    unsigned flags;
};

struct ShellCall {
    std::string file, parameters, directory;
    int show;
};

class FakeSoundPlayer;

class FakePlatform : public platform::KeyState,
                     public platform::InputSynth,
                     public platform::Desktop,
                     public platform::Waiter,
                     public platform::Environment,
                     public platform::FileSystem,
                     public platform::Clock,
                     public platform::Sound,
                     public platform::Updater,
                     public platform::Elevation {
public:
    FakePlatform();
    ~FakePlatform() override;

    platform::Platform& Get() { return platform_; }

    // ---- keys: physical input as the user makes it ----
    void Press(int vk);    // down; the toggle bit flips (code 0 is no key and never changes)
    void Release(int vk);  // up
    void Tap(int vk) {
        Press(vk);
        Release(vk);
    }
    void SetToggle(int vk, bool on);
    int16_t GetKeyState(int vk) override;

    // ---- synthesized input ----
    std::vector<InputEvent> sent;
    int inputBatches = 0;  // calls that sent input, each a press and its release
    uint64_t refusedEvents = 0;
    platform::InputSystem inputSystem = platform::InputSystem::Windows;
    void MouseClick(uint32_t downFlags, uint32_t upFlags) override;
    void KeyTap(uint8_t vk, uint8_t scan, uint32_t flags) override;
    unsigned MapVirtualKey(unsigned vk) override;
    uint64_t RefusedEvents() const override { return refusedEvents; }
    platform::InputSystem System() const override { return inputSystem; }
    int CountMouse(uint32_t flags) const;

    // ---- desktop ----
    platform::WindowHandle foreground = 0x1234;
    std::vector<platform::WindowHandle> setForegroundCalls;
    std::set<std::string> otherWindowClasses;  // top-level windows of other processes
    std::set<std::string> locksHeldElsewhere;  // instance locks another process of the user holds
    std::vector<std::string> locksTaken;
    bool shellStarts = true;                 // what ShellOpen answers
    std::set<std::string> ownWindowClasses;  // windows this process made (FakeHost)
    std::vector<MessageBoxCall> boxes;
    std::deque<int> answers;  // next message-box answers; empty: IDOK / IDCANCEL
    // Runs while a message box is "open" (its own message loop), before the answer is taken.
    std::function<void(const MessageBoxCall&)> whileBoxOpen;
    std::vector<unsigned> beeps;
    std::vector<ShellCall> shellCalls;
    int quitRequests = 0;
    platform::WindowHandle GetForegroundWindow() override { return foreground; }
    void SetForegroundWindow(platform::WindowHandle w) override { setForegroundCalls.push_back(w); }
    bool TakeInstanceLock(const std::string& name) override;
    bool FindWindowByClass(const std::string& className) override;
    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override;
    void MessageBeep(unsigned type) override { beeps.push_back(type); }
    bool ShellOpen(const std::string& file, const std::string& parameters, const std::string& directory,
                   int show) override {
        shellCalls.push_back({file, parameters, directory, show});
        return shellStarts;
    }
    void PostQuit() override { ++quitRequests; }
    std::vector<std::pair<std::string, std::string>> notices;  // title, text
    void ShowNotice(const std::string& title, const std::string& text) override {
        notices.emplace_back(title, text);
    }
    bool clickLandsInOwnWindow = false;  // the pointer rests on a window of the program
    bool keysLandInOwnWindow = false;    // a window of the program has the focus
    bool ClickLandsInOwnWindow() override { return clickLandsInOwnWindow; }
    bool KeysLandInOwnWindow() override { return keysLandInOwnWindow; }

    // ---- elevation: the game's process and its level, this process, elevated copies ----
    platform::ForegroundProcess game{4242, false};
    int foregroundQueries = 0;
    bool elevated = false;
    bool userAcceptsElevation = true;
    std::vector<std::string> elevatedCopies;  // their arguments
    uint32_t processId = 1000;
    std::vector<std::pair<uint32_t, int>> exitWaits;  // process, timeout
    platform::ForegroundProcess Foreground() override {
        ++foregroundQueries;
        return game;
    }
    bool RunningElevated() override { return elevated; }
    bool StartElevatedCopy(const std::string& arguments) override;
    uint32_t CurrentProcessId() override { return processId; }
    // Runs while the program waits for another process to end (that process ending, say).
    std::function<void()> whileWaitingForExit;
    void WaitForExit(uint32_t process, int timeoutMs) override {
        exitWaits.emplace_back(process, timeoutMs);
        if (whileWaitingForExit) whileWaitingForExit();
    }

    // ---- virtual clock ----
    int64_t nowMs = 0;
    std::vector<int> sleeps;  // as asked for
    int64_t stallMs = 0;      // the machine freezes for this long during the next wait
    void Sleep(int ms) override;
    uint64_t seed = 12345;
    uint64_t SeedFromClock() override { return seed + static_cast<uint64_t>(nowMs); }

    // ---- environment ----
    std::map<std::string, std::string> env;  // names compared case-insensitively
    std::string Expand(const std::string& text) override;

    // ---- files: Windows paths live under a temporary folder ----
    std::filesystem::path root;
    std::set<std::string> denyWrites;     // paths (any case) of files and folders whose writes fail
    std::set<std::string> locked;         // paths (any case) of files that exist but cannot be opened
    int replaceCalls = 0;                 // ReplaceFileAtomically calls, failed ones included
    std::vector<std::size_t> readLimits;  // the limit of every ReadFile call
    std::set<std::string> held;           // lower-case host paths of files held open (CreateNewFile)
    bool heldWritesFail = false;          // a held file's writes fail (a full disk)
    std::filesystem::path HostPath(const std::string& windowsPath) const;
    std::string Read(const std::string& windowsPath) const;  // "" when missing
    void Write(const std::string& windowsPath, const std::string& bytes);
    bool FileExists(const std::string& path) override;
    bool DirectoryExists(const std::string& path) override;
    bool CreateDirectory(const std::string& path) override;
    bool DeleteFile(const std::string& path) override;
    std::optional<std::string> ReadFile(const std::string& path, std::size_t maxBytes) override;
    std::optional<int64_t> FileSize(const std::string& path) override;
    bool WriteFile(const std::string& path, const std::string& bytes) override;
    bool ReplaceFileAtomically(const std::string& path, const std::string& bytes) override;
    // Held files cannot be written, replaced or deleted by anyone else, as on Windows.
    std::unique_ptr<platform::HeldFile> CreateNewFile(const std::string& path) override;
    bool IsHeld(const std::string& path) const;
    std::set<std::string> beingWritten;  // paths (any case) of files a live writer holds open
    // Ages from the files' times, as the system keeps them.
    std::vector<platform::FolderFile> FilesStartingWith(const std::string& folder,
                                                        const std::string& prefix) override;

    // ---- sound ----
    // "TYPE/NAME" upper case -> bytes; holds stand-ins of the two cue sounds from the start.
    std::map<std::string, std::string> resources;
    std::set<std::string> failingSoundFiles;  // Open() throws for these paths
    std::vector<std::string> soundLog;        // "open <path>", "stop <path>", "play <path>"
    std::unique_ptr<platform::SoundPlayer> Open(const std::string& path) override;
    std::optional<std::string> Resource(const std::string& type, const std::string& name) override;

    // ---- http ----
    std::map<std::string, std::string> served;  // url -> body; others fail
    std::vector<std::string> fetched;

    // ---- updater: fetches answer from `served`; signatures as scripted ----
    struct FetchCall {
        std::string url, agent;
        std::size_t maxBytes;
        int timeoutMs;
    };
    struct VerifyCall {
        std::string head, data, signature, publicKey;
    };
    std::string exePath = "C:\\Games\\Tappero\\Tappero.exe";
    std::vector<FetchCall> fetchCalls;
    bool signaturesValid = true;
    std::vector<VerifyCall> verifyCalls;
    std::string ExecutablePath() override { return exePath; }
    // The served body as it is (limits are the caller's to check); nothing for other URLs.
    std::optional<std::string> Fetch(const std::string& url, const std::string& agent, std::size_t maxBytes,
                                     int timeoutMs) override;
    // Code page 1251: ASCII and Cyrillic letters convert, anything else has no counterpart.
    std::optional<std::string> ToAnsiCodePage(const std::string& text) override;
    unsigned ansiCodePage = 1251;  // the number only: ToAnsiCodePage always converts as 1251
    unsigned AnsiCodePage() override { return ansiCodePage; }
    // Valid when `signaturesValid` and, if `signedAs` names a version, the head states it.
    std::optional<std::string> signedAs;
    bool VerifySignature(const std::string& head, const std::string& data, const std::string& signature,
                         const std::string& publicKey) override;

private:
    bool WriteAllowed(const std::string& path) const;
    bool IsLocked(const std::string& path) const;
    int16_t state_[256] = {};
    platform::Beat beat_;
    platform::Platform platform_;
};

// Windows for tests: no drawing; records what the views were told.
class FakeHost : public AppHost {
public:
    explicit FakeHost(FakePlatform& os) : os_(os) {}
    void CreateView(ui::TForm& form) override;
    void AttachSkin(ui::TSkinManager&) override {}
    // Shows the main window and returns: tests drive the loop with RunFor.
    void RunMessageLoop(ui::TForm& mainForm) override;
    std::vector<std::string> createdClasses;
    int loopsRun = 0;
    std::vector<std::string> moves;  // forms whose BeginMove was asked for

private:
    FakePlatform& os_;
    std::vector<std::unique_ptr<ui::FormView>> views_;
};

// Drives the timers of a program's windows on the virtual clock by the Windows host's rules:
// fast timers every millisecond, and at once after a round that outlasted its tick (a click's
// wait); display timers every 16 ms while a window shows; no tick runs during a wait.
class FakeLoop {
public:
    static constexpr int64_t kDisplayPeriodMs = 16;

    FakeLoop(FakePlatform& os, Program& program) : os_(os), program_(program) {}
    // Runs timer rounds until the virtual clock has advanced by `ms`.
    void RunFor(int ms);
    // One round of fast timers, and of display timers when `display` is set.
    void Round(bool display);

private:
    bool AnyFormShown() const;
    void DisplayTicks();

    FakePlatform& os_;
    Program& program_;
    platform::TickCadence cadence_{1000, 0};
    platform::DisplayPause pause_;
    int64_t nextDisplay_ = 0;
};

}  // namespace tappero::fake
