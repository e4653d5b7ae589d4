// The cue players of every platform: one worker thread drives the wave device for all of them, so
// that Stop and Play return at once to the GUI thread. Stopping and starting a wave device takes
// milliseconds (10-30 ms under Wine), which the first click after the on/off hotkey must not wait
// for. What the worker decides is the same everywhere: the order of the commands, which cue
// sounds (one at a time), the short hold-off before a cue starts, and that nothing posted is lost
// when the last player goes. A platform only opens, starts, stops and feeds one wave
// (WaveOutput, WaveTrack).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Platform.h"

namespace tappero::platform {

// The first click after the on/off hotkey follows the cue within a millisecond. Starting a wave
// device takes the processor and the system for a while (under Wine the wineserver, which every
// synthesized click passes through), so a cue starts this much later, too little to hear, and
// the click goes out first.
inline constexpr std::chrono::milliseconds kCueHoldOff{8};

// One wave opened on the platform's output. Only the worker's thread uses and destroys it.
class WaveTrack {
public:
    virtual ~WaveTrack() = default;
    // From where it stopped, or from the start once it had played to the end. False when the
    // device would not start it.
    virtual bool Start() = 0;
    // At once; the position stays where it stopped.
    virtual void Halt() = 0;
    // Hands the device the next piece of a started wave, blocking while the device is full; false
    // once there is nothing more to hand over (its tail has been played out). A device that plays
    // a started wave by itself has nothing to be fed: false at once.
    virtual bool Feed() = 0;
};

// The platform's wave output. Made, used and destroyed on the worker's thread only; destroyed,
// it lets what the device still holds play out before it closes.
class WaveOutput {
public:
    virtual ~WaveOutput() = default;
    // Opens a track on a WAV file; throws Error with the system's words when it cannot.
    virtual std::unique_ptr<WaveTrack> Open(const std::string& path) = 0;
};

// Opens the cue players of a platform. The worker starts with the first player and ends with the
// last one, after running every command it was given; the output lives as long as the worker.
class SoundPlayers {
public:
    using MakeOutput = std::function<std::unique_ptr<WaveOutput>()>;
    // `activity` is told at every Stop and Play, on the caller's thread (an effect outside the
    // program).
    SoundPlayers(MakeOutput makeOutput, std::function<void()> activity);
    SoundPlayers(const SoundPlayers&) = delete;
    SoundPlayers& operator=(const SoundPlayers&) = delete;

    // A player on the WAV file at `path`, opened on the worker; throws Error when it cannot be.
    std::unique_ptr<SoundPlayer> Open(const std::string& path);

    class Worker;

private:
    MakeOutput makeOutput_;
    std::function<void()> activity_;
    std::mutex mutex_;
    std::weak_ptr<Worker> worker_;
};

}  // namespace tappero::platform
