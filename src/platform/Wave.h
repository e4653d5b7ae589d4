// WAV files and their samples, for a wave device that the sound worker feeds: reading a plain PCM
// file, converting its samples to the format the device is opened for, and mixing the pieces of
// cues that sound at the same time into one stream. Bytes in, bytes out: no device here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tappero::platform {

struct WaveFormat {
    unsigned channels = 0;
    unsigned rate = 0;
    unsigned bits = 0;  // 8 (unsigned samples) or 16 (signed, little-endian)
    unsigned FrameBytes() const { return channels * bits / 8; }
    bool operator==(const WaveFormat&) const = default;
};

// The PCM samples of a WAV file and their format.
struct Wave {
    WaveFormat format;
    std::string samples;  // a whole number of frames
};

// A plain PCM WAV file (8- or 16-bit, 1 or 2 channels) taken apart; nothing for anything else.
std::optional<Wave> ParseWave(const std::string& bytes);

// The samples of `wave` in `to`: channels copied, doubled or averaged, the rate changed by linear
// interpolation, 8 and 16 bits widened or narrowed. Cues of different rates can then sound
// together on one device.
std::string ConvertSamples(const Wave& wave, const WaveFormat& to);

// Adds `piece` to `mix` sample by sample, both in the same format of `bits` bits; a sum beyond
// the sample's range stays at its end (a loud click is better than the wrap-around's crack).
// Where `piece` is longer, `mix` grows by it.
void MixInto(std::string& mix, std::string_view piece, unsigned bits);

}  // namespace tappero::platform
