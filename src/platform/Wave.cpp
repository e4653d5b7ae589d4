#include "Wave.h"

#include <algorithm>
#include <cstdint>

namespace tappero::platform {

namespace {

uint32_t Le32(const std::string& b, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
uint16_t Le16(std::string_view b, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1])
                                                                         << 8);
}

// A sample as a 16-bit signed value, whatever its width.
int ReadSample(std::string_view samples, size_t at, unsigned bits) {
    if (bits == 8) return (static_cast<unsigned char>(samples[at]) - 128) * 256;
    return static_cast<int16_t>(Le16(samples, at));
}

// A 16-bit signed value, clamped to its range, as a sample of `bits` bits at `out`.
void WriteSample(char* out, int value, unsigned bits) {
    value = std::clamp(value, -32768, 32767);
    if (bits == 8) {
        out[0] = static_cast<char>((value >> 8) + 128);
        return;
    }
    out[0] = static_cast<char>(value & 0xff);
    out[1] = static_cast<char>((value >> 8) & 0xff);
}

}  // namespace

std::optional<Wave> ParseWave(const std::string& bytes) {
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return std::nullopt;
    Wave wave;
    WaveFormat& format = wave.format;
    bool haveFormat = false;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const uint32_t size = Le32(bytes, at + 4);
        const size_t body = at + 8;
        const size_t available = bytes.size() - body;
        if (bytes.compare(at, 4, "fmt ") == 0) {
            if (size < 16 || available < 16) return std::nullopt;
            if (Le16(bytes, body) != 1) return std::nullopt;  // PCM only
            format.channels = Le16(bytes, body + 2);
            format.rate = Le32(bytes, body + 4);
            format.bits = Le16(bytes, body + 14);
            haveFormat = true;
        } else if (bytes.compare(at, 4, "data") == 0) {
            if (!haveFormat) return std::nullopt;
            // A data chunk that claims more than the file holds plays what is there.
            wave.samples = bytes.substr(body, std::min<size_t>(size, available));
            break;
        }
        if (size > available) return std::nullopt;
        at = body + size + (size & 1);  // chunks are padded to an even length
    }
    const bool playable = haveFormat && (format.bits == 8 || format.bits == 16) &&
                          (format.channels == 1 || format.channels == 2) && format.rate >= 1000 &&
                          format.rate <= 192000;
    if (!playable) return std::nullopt;
    wave.samples.resize(wave.samples.size() / format.FrameBytes() * format.FrameBytes());
    return wave;
}

std::string ConvertSamples(const Wave& wave, const WaveFormat& to) {
    const WaveFormat& from = wave.format;
    if (from == to) return wave.samples;
    const uint64_t inFrames = wave.samples.size() / from.FrameBytes();
    if (inFrames == 0) return {};
    const uint64_t outFrames = inFrames * to.rate / from.rate;
    const unsigned inSample = from.bits / 8, outSample = to.bits / 8;
    // Channel `c` of frame `f`, as 16 bits: a mono wave feeds every channel, a stereo one made
    // mono gives the mean of its two.
    const auto channel = [&](uint64_t f, unsigned c) {
        const size_t at = static_cast<size_t>(f) * from.FrameBytes();
        if (to.channels == 1 && from.channels == 2)
            return (ReadSample(wave.samples, at, from.bits) + ReadSample(wave.samples, at + inSample, from.bits)) / 2;
        return ReadSample(wave.samples, at + std::min(c, from.channels - 1) * inSample, from.bits);
    };
    std::string out(static_cast<size_t>(outFrames) * to.FrameBytes(), '\0');
    for (uint64_t i = 0; i < outFrames; ++i) {
        // Output frame i stands at i * from.rate / to.rate input frames: between frames j and j + 1.
        const uint64_t at = i * from.rate;
        const uint64_t j = at / to.rate;
        const int64_t fraction = static_cast<int64_t>(at % to.rate);
        const uint64_t next = std::min(j + 1, inFrames - 1);
        for (unsigned c = 0; c < to.channels; ++c) {
            const int a = channel(j, c), b = channel(next, c);
            const int value = a + static_cast<int>((b - a) * fraction / static_cast<int64_t>(to.rate));
            WriteSample(out.data() + static_cast<size_t>(i) * to.FrameBytes() + c * outSample, value, to.bits);
        }
    }
    return out;
}

void MixInto(std::string& mix, std::string_view piece, unsigned bits) {
    const size_t common = std::min(mix.size(), piece.size());
    const unsigned width = bits / 8;
    for (size_t at = 0; at + width <= common; at += width)
        WriteSample(mix.data() + at, ReadSample(mix, at, bits) + ReadSample(piece, at, bits), bits);
    if (piece.size() > mix.size()) mix.append(piece.substr(mix.size()));
}

}  // namespace tappero::platform
