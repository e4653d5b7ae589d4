#include "SoundWorker.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <fstream>
#include <future>
#include <optional>
#include <thread>
#include <utility>

#include "platform/Error.h"

namespace tappero::platform {

// Runs the players' commands in order on a thread of its own. Between two commands it feeds a
// device that takes the stream from it, one piece at a time, so that a Stop or a Play is taken up
// within a piece. The output is made and destroyed on that thread, which thus drives the device
// for its whole life (under Wine a device opened on one thread and closed on another kept its
// file open).
class SoundPlayers::Worker {
public:
    explicit Worker(MakeOutput makeOutput) : makeOutput_(std::move(makeOutput)), thread_([this] { Run(); }) {}
    ~Worker() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void Post(std::function<void()> command) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            commands_.push_back(std::move(command));
        }
        wake_.notify_one();
    }

    // Worker thread only, as all that follows.
    std::unique_ptr<WaveTrack> Open(const std::string& path) { return output_->Open(path); }

    // The cues of different players sound together: a Play touches its own track only. Played
    // while it sounds, a track is stopped first and goes on from where that left it.
    void Play(WaveTrack* track) {
        Stop(track);
        if (!track->Start()) return;
        sounding_.push_back(track);
    }

    // A track that does not sound has nothing to stop; its position stays, and the others sound on.
    void Stop(WaveTrack* track) {
        const auto it = std::find(sounding_.begin(), sounding_.end(), track);
        if (it == sounding_.end()) return;
        track->Halt();
        sounding_.erase(it);
        // The device's buffer holds the stopped cue mixed with the others, which cannot be taken
        // back: what it holds of the stopped one (a few tens of ms) plays out with them. Alone, it
        // goes silent at once.
        if (sounding_.empty() && output_->Fed()) output_->Drop();
    }

private:
    bool Feeding() const { return fed_ && !sounding_.empty(); }

    // The next piece of every sounding track, mixed, to the device; a track that has played to
    // its end sounds no more, and once none does, the tail plays out.
    void FeedPiece() {
        std::string mix;
        for (auto it = sounding_.begin(); it != sounding_.end();) {
            const std::string_view piece = (*it)->Next(kPieceFrames);
            if (piece.empty()) {
                it = sounding_.erase(it);
                continue;
            }
            MixInto(mix, piece, kMixFormat.bits);
            ++it;
        }
        if (!mix.empty() && !output_->Write(mix)) {
            // The device failed for good: the cues stop where they are.
            for (WaveTrack* track : sounding_) track->Halt();
            sounding_.clear();
            output_->Drop();
            return;
        }
        // Draining holds the worker for the rest of the buffer at most (50 ms); a Play or Stop
        // posted meanwhile runs right after.
        if (sounding_.empty()) output_->Drain();
    }

    void Run() {
        output_ = makeOutput_();
        fed_ = output_->Fed();
        for (;;) {
            std::function<void()> command;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                if (!Feeding()) wake_.wait(lock, [this] { return stopping_ || !commands_.empty(); });
                if (commands_.empty() && stopping_) break;
                if (!commands_.empty()) {
                    command = std::move(commands_.front());
                    commands_.pop_front();
                }
            }
            if (command)
                command();
            else if (Feeding())
                FeedPiece();
        }
        // What was handed over plays out before the device closes.
        output_.reset();
    }

    MakeOutput makeOutput_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> commands_;
    bool stopping_ = false;
    // Worker thread only.
    std::unique_ptr<WaveOutput> output_;
    bool fed_ = false;
    // The started tracks, oldest first. A wave that its device plays by itself counts as sounding
    // until its player's next Stop (stopping a device that has finished changes nothing).
    std::vector<WaveTrack*> sounding_;
    std::thread thread_;
};

namespace {

class QueuedPlayer : public SoundPlayer {
public:
    QueuedPlayer(std::shared_ptr<SoundPlayers::Worker> worker, std::shared_ptr<WaveTrack> track,
                 const std::function<void()>& activity)
        : worker_(std::move(worker)), track_(std::move(track)), activity_(activity) {}
    // The track is closed on the worker, after what was posted before; the worker ends with the
    // last player.
    ~QueuedPlayer() override {
        worker_->Post([worker = worker_.get(), track = std::move(track_)]() mutable {
            worker->Stop(track.get());
            track.reset();
        });
    }
    QueuedPlayer(const QueuedPlayer&) = delete;
    QueuedPlayer& operator=(const QueuedPlayer&) = delete;

    bool IsOpen() const override { return true; }

    void Stop() override {
        if (activity_) activity_();
        worker_->Post([worker = worker_.get(), track = track_] { worker->Stop(track.get()); });
    }

    void Play() override {
        if (activity_) activity_();
        worker_->Post([worker = worker_.get(), track = track_] {
            std::this_thread::sleep_for(kCueHoldOff);
            worker->Play(track.get());
        });
    }

private:
    std::shared_ptr<SoundPlayers::Worker> worker_;
    std::shared_ptr<WaveTrack> track_;
    std::function<void()> activity_;
};

}  // namespace

// A cue file is small; anything past this is not one of ours and is not read whole.
constexpr std::streamsize kMaxWaveBytes = 64 << 20;

std::unique_ptr<WaveTrack> FedTrack::Open(const std::string& path) {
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
    return std::make_unique<FedTrack>(ConvertSamples(*wave, kMixFormat));
}

std::string_view FedTrack::Next(size_t frames) {
    const size_t bytes = std::min(samples_.size() - position_, frames * kMixFormat.FrameBytes());
    const std::string_view piece(samples_.data() + position_, bytes);
    position_ += bytes;
    return piece;
}

SoundPlayers::SoundPlayers(MakeOutput makeOutput, std::function<void()> activity)
    : makeOutput_(std::move(makeOutput)), activity_(std::move(activity)) {}

std::unique_ptr<SoundPlayer> SoundPlayers::Open(const std::string& path) {
    std::shared_ptr<Worker> worker;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        worker = worker_.lock();
        if (!worker) worker_ = worker = std::make_shared<Worker>(makeOutput_);
    }
    // The caller waits for the device: a player that cannot open is an error it must see.
    std::promise<std::unique_ptr<WaveTrack>> opened;
    worker->Post([&] {
        try {
            opened.set_value(worker->Open(path));
        } catch (...) {
            opened.set_exception(std::current_exception());
        }
    });
    std::shared_ptr<WaveTrack> track = opened.get_future().get();
    return std::make_unique<QueuedPlayer>(std::move(worker), std::move(track), activity_);
}

}  // namespace tappero::platform
