#include "AlsaSound.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <fstream>

#include "platform/Error.h"

namespace tappero::x11 {

namespace {

uint32_t Le32(const std::string& b, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
uint16_t Le16(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1])
                                                                         << 8);
}

// A cue file is small; anything past this is not one of ours and is not read whole.
constexpr std::streamsize kMaxWaveBytes = 64 << 20;

struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
using UniquePcm = std::unique_ptr<snd_pcm_t, PcmCloser>;

// ALSA's default device, opened for the format of the wave that plays; it stays open while the
// format stays the same. The tracks write to it in short pieces.
class AlsaOutput : public platform::WaveOutput {
public:
    AlsaOutput() = default;
    // What was written plays out before the device closes.
    ~AlsaOutput() override {
        if (pcm_) snd_pcm_drain(pcm_.get());
    }
    AlsaOutput(const AlsaOutput&) = delete;
    AlsaOutput& operator=(const AlsaOutput&) = delete;

    std::unique_ptr<platform::WaveTrack> Open(const std::string& path) override;

    // Empty when the device is open for this format; otherwise why it cannot be.
    std::string OpenFor(const Wave& wave);
    snd_pcm_t* Pcm() const { return pcm_.get(); }
    // Drops what the device still holds, ready for the next wave.
    void Drop() {
        if (!pcm_) return;
        snd_pcm_drop(pcm_.get());
        snd_pcm_prepare(pcm_.get());
    }

private:
    UniquePcm pcm_;
    unsigned channels_ = 0, rate_ = 0, bits_ = 0;
};

std::string AlsaOutput::OpenFor(const Wave& wave) {
    if (pcm_ && channels_ == wave.channels && rate_ == wave.rate && bits_ == wave.bits) return {};
    pcm_.reset();
    snd_pcm_t* pcm = nullptr;
    int error = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0);
    if (error < 0) return std::string("Cannot open the sound device: ") + snd_strerror(error);
    UniquePcm opened(pcm);
    // 50 ms of buffer: short enough that a Stop is heard at once, long enough for a busy machine.
    error = snd_pcm_set_params(pcm, wave.bits == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE,
                               SND_PCM_ACCESS_RW_INTERLEAVED, wave.channels, wave.rate, 1, 50000);
    if (error < 0) return std::string("Cannot set up the sound device: ") + snd_strerror(error);
    pcm_ = std::move(opened);
    channels_ = wave.channels, rate_ = wave.rate, bits_ = wave.bits;
    return {};
}

// A wave and how far it has played.
class AlsaTrack : public platform::WaveTrack {
public:
    AlsaTrack(AlsaOutput& output, Wave wave) : output_(output), wave_(std::move(wave)) {}

    bool Start() override {
        if (position_ >= wave_.samples.size()) position_ = 0;
        if (!output_.OpenFor(wave_).empty()) return false;
        // What is still queued of another sound stops; this one starts at once.
        output_.Drop();
        return true;
    }
    void Halt() override { output_.Drop(); }
    bool Feed() override;

private:
    AlsaOutput& output_;
    Wave wave_;
    size_t position_ = 0;  // in bytes, a whole number of frames
};

// About 10 ms at a time: the write blocks while the device's buffer is full.
bool AlsaTrack::Feed() {
    snd_pcm_t* pcm = output_.Pcm();
    if (!pcm) return false;
    const unsigned frameBytes = wave_.FrameBytes();
    const size_t left = (wave_.samples.size() - position_) / frameBytes;
    const snd_pcm_uframes_t frames = std::min<size_t>(left, std::max(1u, wave_.rate / 100));
    const snd_pcm_sframes_t written = snd_pcm_writei(pcm, wave_.samples.data() + position_, frames);
    if (written < 0) {
        // An underrun (the machine was busy) or a suspended device: carry on where it was.
        return snd_pcm_recover(pcm, static_cast<int>(written), 1) >= 0;
    }
    position_ += static_cast<size_t>(written) * frameBytes;
    if (position_ < wave_.samples.size()) return true;
    // The last piece, short of a period, would wait in the device's buffer (and a sound server's)
    // until the next sound or the close: the cue's tail must play now. Draining holds the worker
    // for the rest of the buffer at most (50 ms); a Play or Stop posted meanwhile runs right after.
    snd_pcm_drain(pcm);
    snd_pcm_prepare(pcm);
    return false;
}

std::unique_ptr<platform::WaveTrack> AlsaOutput::Open(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string bytes;
    if (file) {
        bytes.resize(static_cast<size_t>(kMaxWaveBytes) + 1);
        file.read(bytes.data(), kMaxWaveBytes + 1);
        bytes.resize(static_cast<size_t>(file.gcount()));
    }
    if (!file && !file.eof()) throw Error("Cannot open \"" + path + "\"");
    std::optional<Wave> wave =
        bytes.size() <= static_cast<size_t>(kMaxWaveBytes) ? ParseWave(bytes) : std::nullopt;
    if (!wave) throw Error("\"" + path + "\" is not a wave file that can be played");
    if (const std::string why = OpenFor(*wave); !why.empty()) throw Error(why);
    return std::make_unique<AlsaTrack>(*this, std::move(*wave));
}

}  // namespace

std::optional<Wave> ParseWave(const std::string& bytes) {
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return std::nullopt;
    Wave wave;
    bool haveFormat = false;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const uint32_t size = Le32(bytes, at + 4);
        const size_t body = at + 8;
        const size_t available = bytes.size() - body;
        if (bytes.compare(at, 4, "fmt ") == 0) {
            if (size < 16 || available < 16) return std::nullopt;
            if (Le16(bytes, body) != 1) return std::nullopt;  // PCM only
            wave.channels = Le16(bytes, body + 2);
            wave.rate = Le32(bytes, body + 4);
            wave.bits = Le16(bytes, body + 14);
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
    const bool playable = haveFormat && (wave.bits == 8 || wave.bits == 16) &&
                          (wave.channels == 1 || wave.channels == 2) && wave.rate >= 1000 &&
                          wave.rate <= 192000;
    if (!playable) return std::nullopt;
    wave.samples.resize(wave.samples.size() / wave.FrameBytes() * wave.FrameBytes());
    return wave;
}

std::unique_ptr<platform::WaveOutput> MakeAlsaOutput() { return std::make_unique<AlsaOutput>(); }

}  // namespace tappero::x11
