// Wave players on ALSA's default device (on a desktop, the sound server behind it). One worker
// thread plays for every player, so that Play and Stop return at once: opening and starting a
// device takes milliseconds, which the first click after the on/off hotkey must not wait for.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Platform.h"

namespace tappero::x11 {

// The PCM samples of a WAV file and their format.
struct Wave {
    unsigned channels = 0;
    unsigned rate = 0;
    unsigned bits = 0;  // 8 or 16
    std::string samples;
    unsigned FrameBytes() const { return channels * bits / 8; }
};

// A plain PCM WAV file (8- or 16-bit, 1 or 2 channels) taken apart; nothing for anything else.
std::optional<Wave> ParseWave(const std::string& bytes);

// A player on the WAV file at `path`. Throws Error when the file is not a wave that it can play
// or the device cannot be opened. `activity` is told at every Stop and Play.
std::unique_ptr<platform::SoundPlayer> OpenAlsaPlayer(const std::string& path,
                                                      std::function<void()> activity);

}  // namespace tappero::x11
