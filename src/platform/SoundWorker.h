// The cue players of every platform: one worker thread drives the wave device for all of them, so
// that Stop and Play return at once to the GUI thread. Stopping and starting a wave device takes
// milliseconds (10-30 ms under Wine), which the first click after the on/off hotkey must not wait
// for. What the worker decides is the same everywhere: the order of the commands, that the cues of
// different players sound together and each player's Stop and Play touch its own cue only, the
// short hold-off before a cue starts, and that nothing posted is lost when the last player goes.
// A device that plays a started wave by itself (MCI) gives the worker one track per file; for a
// device the worker feeds (ALSA) the worker mixes the sounding cues into one stream of pieces.
// A platform only opens, starts and stops a wave, or writes, drains and drops the stream
// (WaveOutput, WaveTrack).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "platform/Platform.h"
#include "platform/Wave.h"

namespace tappero::platform {

// The first click after the on/off hotkey follows the cue within a millisecond. Starting a wave
// device takes the processor and the system for a while (under Wine the wineserver, which every
// synthesized click passes through), so a cue starts this much later, too little to hear, and
// the click goes out first.
inline constexpr std::chrono::milliseconds kCueHoldOff{8};

// The format of the stream that the worker mixes for a device it feeds; every wave is converted
// to it when its file is opened. CD format: every device takes it, and the off sound needs no
// conversion.
inline constexpr WaveFormat kMixFormat{2, 44100, 16};

// The pieces of a fed stream: about 10 ms, so that a Stop or a Play is taken up within one.
inline constexpr unsigned kPieceFrames = kMixFormat.rate / 100;

// One wave opened on the platform's output. Only the worker's thread uses and destroys it.
class WaveTrack {
public:
    virtual ~WaveTrack() = default;
    // From where it stopped, or from the start once it had played to the end. False when the
    // device would not start it.
    virtual bool Start() = 0;
    // At once; the position stays where it stopped.
    virtual void Halt() = 0;
    // The next piece of a started wave, at most `frames` frames in kMixFormat, moving its position
    // on; empty once it has played to its end. A wave that its device plays by itself gives none.
    virtual std::string_view Next(size_t frames) = 0;
};

// A wave that the worker feeds to its device: its samples in kMixFormat and how far they have
// been handed over. Starting at the end rewinds; halting leaves the position.
class FedTrack : public WaveTrack {
public:
    explicit FedTrack(std::string samples) : samples_(std::move(samples)) {}
    // The WAV file at `path`, converted; throws Error when it cannot be read or is no wave that
    // can be played.
    static std::unique_ptr<WaveTrack> Open(const std::string& path);

    bool Start() override {
        if (position_ >= samples_.size()) position_ = 0;
        return true;
    }
    void Halt() override {}
    std::string_view Next(size_t frames) override;

private:
    std::string samples_;
    size_t position_ = 0;  // in bytes, a whole number of frames
};

// The platform's wave output. Made, used and destroyed on the worker's thread only; destroyed,
// it lets what the device still holds play out before it closes.
class WaveOutput {
public:
    virtual ~WaveOutput() = default;
    // Opens a track on a WAV file; throws Error with the system's words when it cannot.
    virtual std::unique_ptr<WaveTrack> Open(const std::string& path) = 0;
    // True for a device that the worker feeds: the sounding tracks' pieces, mixed, go to Write.
    // A device that plays a started wave by itself is never written to.
    virtual bool Fed() const { return false; }
    // Hands the device a piece of the stream in kMixFormat, blocking while the device is full;
    // false when the device failed and cannot go on.
    virtual bool Write(const std::string& /*piece*/) { return false; }
    // Plays out now what was written: the last piece, short of a period, would otherwise wait in
    // the device's buffer (and a sound server's) until the next sound or the close.
    virtual void Drain() {}
    // Forgets what the device still holds: silence at once.
    virtual void Drop() {}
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
