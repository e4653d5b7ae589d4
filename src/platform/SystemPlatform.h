// What the real platforms (Windows, X11) have in common: the interfaces of the seam they implement,
// the waits of the GUI thread on the beat of the waits before them, the count of calls that reach
// outside the program, the cue players on the sound worker, and one declaration of the calls that
// every system answers with its own API and no state of its own (files, environment variables,
// the seed clock, embedded resources). Those are defined once per system, in its folder
// (win32/Win32System.cpp, x11/X11System.cpp); only one of them is linked into a program.
//
// The calls that reach outside the program count as changes: the tick scheduler reads the count
// to tell an idle timer round, which it may skip repeating until something changes, from a busy
// one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Changes.h"
#include "platform/Platform.h"
#include "platform/SoundWorker.h"
#include "platform/Timing.h"

namespace tappero::platform {

class SystemPlatform : public InputSynth,
                       public Desktop,
                       public Waiter,
                       public Environment,
                       public FileSystem,
                       public Clock,
                       public Sound {
public:
    // `keys`, `updater` and `elevation` may be members of the system's own platform, not made yet:
    // they are only kept here. `makeOutput` makes the cue players' wave output on the worker.
    SystemPlatform(KeyState& keys, SoundPlayers::MakeOutput makeOutput, Updater* updater = nullptr,
                   Elevation* elevation = nullptr);
    ~SystemPlatform() override;
    SystemPlatform(const SystemPlatform&) = delete;
    SystemPlatform& operator=(const SystemPlatform&) = delete;

    Platform& Get() { return platform_; }
    // Told on the GUI thread before a wait blocks it.
    std::function<void()> beforeWait;
    // A tick round starts on the GUI thread: the work that a wait follows begins here.
    void RoundStarts(int64_t now) { roundStart_ = now; }

    // ---- InputSynth ----
    uint64_t RefusedEvents() const override { return refused_; }

    // ---- Waiter ----
    void Sleep(int ms) final;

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
    std::unique_ptr<HeldFile> CreateNewFile(const std::string& path) override;
    std::vector<FolderFile> FilesStartingWith(const std::string& folder, const std::string& prefix) override;

    // ---- Clock ----
    uint64_t SeedFromClock() override;

    // ---- Sound ----
    std::unique_ptr<SoundPlayer> Open(const std::string& path) override { return sounds_.Open(path); }
    std::optional<std::string> Resource(const std::string& type, const std::string& name) override;

protected:
    // Every call with an effect outside the program is a change (GUI thread only).
    static void Note() { NoteChange(); }
    // The system's monotonic clock in microseconds, as RoundStarts is told it.
    virtual int64_t NowUs() = 0;
    // Blocks the GUI thread until `deadline` on that clock, precisely, never returning before it.
    virtual void WaitUntil(int64_t deadline) = 0;

    // Input events the system refused since the start.
    uint64_t refused_ = 0;

private:
    Beat beat_;
    int64_t roundStart_ = 0, waitEnd_ = 0;
    SoundPlayers sounds_;
    Platform platform_;
};

}  // namespace tappero::platform
