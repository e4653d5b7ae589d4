#include "AlsaSound.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <thread>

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

constexpr std::chrono::milliseconds kCueHoldOff{8};

// A cue file is small; anything past this is not one of ours and is not read whole.
constexpr std::streamsize kMaxWaveBytes = 64 << 20;

struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
using UniquePcm = std::unique_ptr<snd_pcm_t, PcmCloser>;

// What a player's sound is and how far it has played; shared by the player and the worker.
struct Track {
    Wave wave;
    size_t position = 0;  // in bytes, a whole number of frames
};

// Plays one track at a time on the default device, in short pieces, so that a Stop or another
// Play is taken up within a piece. The device stays open while the format stays the same.
class SoundWorker {
public:
    SoundWorker() : thread_([this] { Run(); }) {}
    ~SoundWorker() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    SoundWorker(const SoundWorker&) = delete;
    SoundWorker& operator=(const SoundWorker&) = delete;

    static std::shared_ptr<SoundWorker> Shared() {
        static std::mutex guard;
        static std::weak_ptr<SoundWorker> current;
        std::lock_guard<std::mutex> lock(guard);
        std::shared_ptr<SoundWorker> worker = current.lock();
        if (!worker) current = worker = std::make_shared<SoundWorker>();
        return worker;
    }

    // Runs `command` on the worker between two pieces.
    void Post(std::function<void()> command) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            commands_.push_back(std::move(command));
        }
        wake_.notify_one();
    }

    // Worker thread only.
    std::string OpenFor(const Wave& wave);
    void Play(std::shared_ptr<Track> track) {
        if (track->position >= track->wave.samples.size()) track->position = 0;
        if (!OpenFor(track->wave).empty()) return;
        // What is still queued of another sound stops; this one starts at once.
        snd_pcm_drop(pcm_.get());
        snd_pcm_prepare(pcm_.get());
        playing_ = std::move(track);
    }
    void Stop(const std::shared_ptr<Track>& track) {
        if (playing_ != track) return;
        snd_pcm_drop(pcm_.get());
        snd_pcm_prepare(pcm_.get());
        playing_.reset();
    }

private:
    void Run();
    void WritePiece();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> commands_;
    bool stopping_ = false;
    // Worker thread only.
    UniquePcm pcm_;
    unsigned channels_ = 0, rate_ = 0, bits_ = 0;
    std::shared_ptr<Track> playing_;
    std::thread thread_;
};

// Empty when the device is open for this format; otherwise why it cannot be.
std::string SoundWorker::OpenFor(const Wave& wave) {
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

// About 10 ms at a time: the write blocks while the device's buffer is full.
void SoundWorker::WritePiece() {
    Track& track = *playing_;
    const unsigned frameBytes = track.wave.FrameBytes();
    const size_t left = (track.wave.samples.size() - track.position) / frameBytes;
    const snd_pcm_uframes_t frames = std::min<size_t>(left, std::max(1u, track.wave.rate / 100));
    const snd_pcm_sframes_t written =
        snd_pcm_writei(pcm_.get(), track.wave.samples.data() + track.position, frames);
    if (written < 0) {
        // An underrun (the machine was busy) or a suspended device: carry on where it was.
        if (snd_pcm_recover(pcm_.get(), static_cast<int>(written), 1) < 0) playing_.reset();
        return;
    }
    track.position += static_cast<size_t>(written) * frameBytes;
    if (track.position >= track.wave.samples.size()) {
        // The last piece, short of a period, would wait in the device's buffer (and a sound
        // server's) until the next sound or the close: the cue's tail must play now. Draining
        // holds the worker for the rest of the buffer at most (50 ms); a Play or Stop posted
        // meanwhile runs right after.
        snd_pcm_drain(pcm_.get());
        snd_pcm_prepare(pcm_.get());
        playing_.reset();
    }
}

void SoundWorker::Run() {
    for (;;) {
        std::function<void()> command;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!playing_) wake_.wait(lock, [this] { return stopping_ || !commands_.empty(); });
            if (commands_.empty() && stopping_) break;
            if (!commands_.empty()) {
                command = std::move(commands_.front());
                commands_.pop_front();
            }
        }
        if (command)
            command();
        else if (playing_)
            WritePiece();
    }
    // What was queued plays out before the device closes.
    if (pcm_) snd_pcm_drain(pcm_.get());
}

class AlsaPlayer : public platform::SoundPlayer {
public:
    AlsaPlayer(std::shared_ptr<Track> track, std::function<void()> activity,
               std::shared_ptr<SoundWorker> worker)
        : track_(std::move(track)), activity_(std::move(activity)), worker_(std::move(worker)) {}
    ~AlsaPlayer() override {
        worker_->Post([worker = worker_.get(), track = track_] { worker->Stop(track); });
    }
    AlsaPlayer(const AlsaPlayer&) = delete;
    AlsaPlayer& operator=(const AlsaPlayer&) = delete;

    bool IsOpen() const override { return true; }
    // The position stays where the sound stopped; Play goes on from there.
    void Stop() override {
        if (activity_) activity_();
        worker_->Post([worker = worker_.get(), track = track_] { worker->Stop(track); });
    }
    // From the position where it stopped, or from the start when it had played to the end.
    void Play() override {
        if (activity_) activity_();
        worker_->Post([worker = worker_.get(), track = track_] {
            // The first click after the on/off hotkey follows the cue within a millisecond; opening
            // and starting the device takes the processor for a while, so the cue starts a little
            // later, too little to hear, and the click goes out first.
            std::this_thread::sleep_for(kCueHoldOff);
            worker->Play(track);
        });
    }

private:
    std::shared_ptr<Track> track_;
    std::function<void()> activity_;
    std::shared_ptr<SoundWorker> worker_;
};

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

std::unique_ptr<platform::SoundPlayer> OpenAlsaPlayer(const std::string& path,
                                                      std::function<void()> activity) {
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
    auto track = std::make_shared<Track>();
    track->wave = std::move(*wave);
    // The device is opened on the worker, which drives it for its whole life.
    std::shared_ptr<SoundWorker> worker = SoundWorker::Shared();
    std::promise<std::string> opened;
    worker->Post([&] { opened.set_value(worker->OpenFor(track->wave)); });
    if (const std::string why = opened.get_future().get(); !why.empty()) throw Error(why);
    return std::make_unique<AlsaPlayer>(std::move(track), std::move(activity), std::move(worker));
}

}  // namespace tappero::x11
