// The cue players' worker, on a wave output that writes down what it is asked: the order of the
// commands, which cue sounds, the hold-off before a cue starts, the calls that return at once, and
// the worker's end. Both kinds of device: one the worker feeds piece by piece (ALSA), one that
// plays a started wave by itself (MCI).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Error.h"
#include "platform/SoundWorker.h"

namespace tappero::platform {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// What the output was asked, in order, and on which thread.
struct Recording {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> log;
    std::vector<std::thread::id> threads;
    Clock::time_point firstStart{};

    void Add(const std::string& entry) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (entry.rfind("start", 0) == 0 && firstStart == Clock::time_point{}) firstStart = Clock::now();
            log.push_back(entry);
            threads.push_back(std::this_thread::get_id());
        }
        changed.notify_all();
    }
    // Waits up to two seconds for `count` entries that start with `prefix`.
    bool WaitFor(const std::string& prefix, long count = 1) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, 2s, [&] {
            return std::count_if(log.begin(), log.end(),
                                 [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }) >= count;
        });
    }
    std::vector<std::string> Log() {
        std::lock_guard<std::mutex> lock(mutex);
        return log;
    }
    // The entries but "feed", which come as fast as the pieces go.
    std::vector<std::string> Commands() {
        std::vector<std::string> commands;
        for (const std::string& e : Log())
            if (e.rfind("feed", 0) != 0) commands.push_back(e);
        return commands;
    }
};

std::vector<std::string> WithoutPositions(std::vector<std::string> entries) {
    for (std::string& e : entries) e = e.substr(0, e.find('@'));
    return entries;
}

// A wave of `pieces` pieces of a millisecond each. A fed one is handed over piece by piece; a
// self-playing one is not fed at all.
class RecordingTrack : public WaveTrack {
public:
    RecordingTrack(Recording& r, std::string name, int pieces, bool selfPlaying)
        : r_(r), name_(std::move(name)), pieces_(pieces), selfPlaying_(selfPlaying) {}
    ~RecordingTrack() override { r_.Add("close " + name_); }
    bool Start() override {
        if (at_ >= pieces_) at_ = 0;
        r_.Add("start " + name_ + "@" + std::to_string(at_));
        return true;
    }
    void Halt() override { r_.Add("halt " + name_ + (selfPlaying_ ? "" : "@" + std::to_string(at_))); }
    bool Feed() override {
        if (selfPlaying_) return false;
        std::this_thread::sleep_for(1ms);
        ++at_;
        r_.Add("feed " + name_);
        if (at_ < pieces_) return true;
        r_.Add("end " + name_);
        return false;
    }

private:
    Recording& r_;
    std::string name_;
    int pieces_;
    bool selfPlaying_;
    int at_ = 0;
};

// Tracks named "<name>:<pieces>"; a name that starts with "bad" cannot be opened.
class RecordingOutput : public WaveOutput {
public:
    RecordingOutput(Recording& r, bool selfPlaying) : r_(r), selfPlaying_(selfPlaying) { r_.Add("output"); }
    ~RecordingOutput() override { r_.Add("output closed"); }
    std::unique_ptr<WaveTrack> Open(const std::string& path) override {
        if (path.rfind("bad", 0) == 0) throw Error("no device for " + path);
        const size_t colon = path.find(':');
        r_.Add("open " + path.substr(0, colon));
        return std::make_unique<RecordingTrack>(r_, path.substr(0, colon), std::stoi(path.substr(colon + 1)),
                                                selfPlaying_);
    }

private:
    Recording& r_;
    bool selfPlaying_;
};

struct Fixture {
    explicit Fixture(bool selfPlaying)
        : players([this, selfPlaying] { return std::make_unique<RecordingOutput>(recording, selfPlaying); },
                  [this] { ++activity; }) {}
    Recording recording;
    int activity = 0;
    SoundPlayers players;
};

TEST(SoundWorker, StopAndPlay_ReturnAtOnce_CountAsActivity_AndTheCueStartsAfterTheHoldOff) {
    Fixture f(false);
    std::unique_ptr<SoundPlayer> on = f.players.Open("on:5");
    ASSERT_TRUE(on->IsOpen());
    const Clock::time_point before = Clock::now();
    on->Stop();
    on->Play();
    EXPECT_LT(Clock::now() - before, 5ms) << "the caller waits neither for the device nor for the hold-off";
    EXPECT_EQ(f.activity, 2);
    ASSERT_TRUE(f.recording.WaitFor("end on"));
    EXPECT_GE(f.recording.firstStart - before, kCueHoldOff);
    // A track that does not sound has nothing to stop; the whole wave is fed, and no more.
    EXPECT_EQ(f.recording.Commands(), (std::vector<std::string>{"output", "open on", "start on@0", "end on"}));
    EXPECT_EQ(std::count(f.recording.log.begin(), f.recording.log.end(), "feed on"), 5);
}

// One cue sounds at a time, whether the worker feeds it or its device plays it by itself: a newer
// one stops the older where it is, and the older goes on from there when it is played again.
TEST(SoundWorker, ANewerCue_StopsTheOneThatSounds_WhichGoesOnFromThereWhenPlayedAgain) {
    for (const bool selfPlaying : {false, true}) {
        SCOPED_TRACE(selfPlaying ? "a device that plays by itself" : "a device the worker feeds");
        Fixture f(selfPlaying);
        std::unique_ptr<SoundPlayer> off = f.players.Open("off:2000");
        std::unique_ptr<SoundPlayer> on = f.players.Open("on:2000");
        off->Stop();
        off->Play();
        ASSERT_TRUE(f.recording.WaitFor("start off"));
        if (!selfPlaying) ASSERT_TRUE(f.recording.WaitFor("feed off", 3));
        on->Stop();
        on->Play();
        on->Stop();
        off->Play();
        ASSERT_TRUE(f.recording.WaitFor("start off", 2));
        const std::vector<std::string> commands = f.recording.Commands();
        EXPECT_EQ(WithoutPositions(commands),
                  (std::vector<std::string>{"output", "open off", "open on", "start off", "halt off", "start on",
                                            "halt on", "start off"}))
            << ::testing::PrintToString(commands);
        if (!selfPlaying && commands.size() == 8) {
            // Halted after some pieces, and started again from there.
            const std::string haltedAt = commands[4].substr(commands[4].find('@'));
            EXPECT_NE(haltedAt, "@0");
            EXPECT_EQ(commands[7], "start off" + haltedAt);
        }
    }
}

TEST(SoundWorker, TheLastPlayerGone_WhatWasPostedRuns_ThenTheOutputClosesOnTheWorker) {
    Fixture f(false);
    {
        std::unique_ptr<SoundPlayer> on = f.players.Open("on:3");
        std::unique_ptr<SoundPlayer> off = f.players.Open("off:3");
        on->Play();
        off->Play();
    }
    // Gone: the commands ran in order, a player's end stopped its cue, then the tracks and the output
    // closed, all on the worker's thread.
    const std::vector<std::string> log = f.recording.Log();
    EXPECT_EQ(f.recording.Commands(), (std::vector<std::string>{"output", "open on", "open off", "start on@0",
                                                                "halt on@0", "start off@0", "halt off@0",
                                                                "close off", "close on", "output closed"}))
        << ::testing::PrintToString(log);
    EXPECT_TRUE(std::all_of(f.recording.threads.begin(), f.recording.threads.end(),
                            [&](std::thread::id t) { return t == f.recording.threads.front(); }));
    EXPECT_NE(f.recording.threads.front(), std::this_thread::get_id());

    // The next player starts a worker of its own.
    std::unique_ptr<SoundPlayer> again = f.players.Open("again:1");
    EXPECT_EQ(f.recording.Log().back(), "open again");
    EXPECT_EQ(f.recording.Log().end()[-2], "output");
}

TEST(SoundWorker, AFileThatCannotBeOpened_ThrowsTheOutputsError_AndTheOthersStillPlay) {
    Fixture f(true);
    std::unique_ptr<SoundPlayer> on = f.players.Open("on:1");
    try {
        f.players.Open("bad.wav");
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "no device for bad.wav");
    }
    on->Play();
    EXPECT_TRUE(f.recording.WaitFor("start on@0"));
}

}  // namespace
}  // namespace tappero::platform
