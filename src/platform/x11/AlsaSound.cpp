#include "AlsaSound.h"

#include <alsa/asoundlib.h>

#include "platform/Error.h"

namespace tappero::x11 {

namespace {

struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
using UniquePcm = std::unique_ptr<snd_pcm_t, PcmCloser>;

// ALSA's default device, opened once in the worker's mixing format with the first cue file; the
// worker writes the mixed stream to it.
class AlsaOutput : public platform::WaveOutput {
public:
    AlsaOutput() = default;
    // What was written plays out before the device closes.
    ~AlsaOutput() override {
        if (pcm_) snd_pcm_drain(pcm_.get());
    }
    AlsaOutput(const AlsaOutput&) = delete;
    AlsaOutput& operator=(const AlsaOutput&) = delete;

    std::unique_ptr<platform::WaveTrack> Open(const std::string& path) override {
        std::unique_ptr<platform::WaveTrack> track = platform::FedTrack::Open(path);
        if (const std::string why = OpenDevice(); !why.empty()) throw Error(why);
        return track;
    }
    bool Fed() const override { return true; }
    bool Write(const std::string& piece) override;
    void Drain() override {
        if (!pcm_) return;
        snd_pcm_drain(pcm_.get());
        snd_pcm_prepare(pcm_.get());
    }
    void Drop() override {
        if (!pcm_) return;
        snd_pcm_drop(pcm_.get());
        snd_pcm_prepare(pcm_.get());
    }

private:
    // Empty when the device is open; otherwise why it cannot be.
    std::string OpenDevice();

    UniquePcm pcm_;
};

std::string AlsaOutput::OpenDevice() {
    if (pcm_) return {};
    snd_pcm_t* pcm = nullptr;
    int error = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0);
    if (error < 0) return std::string("Cannot open the sound device: ") + snd_strerror(error);
    UniquePcm opened(pcm);
    static_assert(platform::kMixFormat.bits == 16);
    // 50 ms of buffer: short enough that a Stop is heard at once, long enough for a busy machine.
    error = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                               platform::kMixFormat.channels, platform::kMixFormat.rate, 1, 50000);
    if (error < 0) return std::string("Cannot set up the sound device: ") + snd_strerror(error);
    pcm_ = std::move(opened);
    return {};
}

// The write blocks while the device's buffer is full.
bool AlsaOutput::Write(const std::string& piece) {
    if (!pcm_) return false;
    const unsigned frameBytes = platform::kMixFormat.FrameBytes();
    size_t done = 0;
    // An underrun (the machine was busy) or a suspended device is recovered and the piece goes on
    // from where it was; a device that keeps failing gives up.
    for (int failures = 0; done < piece.size();) {
        const snd_pcm_sframes_t written =
            snd_pcm_writei(pcm_.get(), piece.data() + done, (piece.size() - done) / frameBytes);
        if (written < 0) {
            if (++failures > 3 || snd_pcm_recover(pcm_.get(), static_cast<int>(written), 1) < 0) return false;
            continue;
        }
        done += static_cast<size_t>(written) * frameBytes;
    }
    return true;
}

}  // namespace

std::unique_ptr<platform::WaveOutput> MakeAlsaOutput() { return std::make_unique<AlsaOutput>(); }

}  // namespace tappero::x11
