#include "SoundWorker.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <thread>
#include <utility>

#include "platform/Error.h"

namespace tappero::platform {

// Runs the players' commands in order on a thread of its own and feeds the track that sounds
// between two commands, one piece at a time, so that a Stop or another Play is taken up within a
// piece. The output is made and destroyed on that thread, which thus drives the device for its
// whole life (under Wine a device opened on one thread and closed on another kept its file open).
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

    // One cue sounds at a time: a newer one takes the place of the one before, which stops where
    // it is (the player's next Play goes on from there).
    void Play(WaveTrack* track) {
        if (sounding_ && sounding_ != track) sounding_->Halt();
        sounding_ = nullptr;
        feeding_ = false;
        if (!track->Start()) return;
        sounding_ = track;
        feeding_ = true;
    }

    // A track that does not sound has nothing to stop; its position stays.
    void Stop(WaveTrack* track) {
        if (sounding_ != track) return;
        track->Halt();
        sounding_ = nullptr;
        feeding_ = false;
    }

private:
    void Run() {
        output_ = makeOutput_();
        for (;;) {
            std::function<void()> command;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                if (!feeding_) wake_.wait(lock, [this] { return stopping_ || !commands_.empty(); });
                if (commands_.empty() && stopping_) break;
                if (!commands_.empty()) {
                    command = std::move(commands_.front());
                    commands_.pop_front();
                }
            }
            if (command)
                command();
            // A wave that its device plays by itself is still the one that sounds: a newer cue
            // stops it.
            else if (feeding_ && !sounding_->Feed())
                feeding_ = false;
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
    WaveTrack* sounding_ = nullptr;
    bool feeding_ = false;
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
