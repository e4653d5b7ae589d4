// The cues' wave output on ALSA's default device (on a desktop, the sound server behind it): the
// platform's part of the sound worker (platform/SoundWorker.h), which writes a wave to the device
// in short pieces.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/SoundWorker.h"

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

// The output that the sound worker makes on its thread. Its tracks throw Error on opening when the
// file is not a wave that they can play or the device cannot be opened.
std::unique_ptr<platform::WaveOutput> MakeAlsaOutput();

}  // namespace tappero::x11
