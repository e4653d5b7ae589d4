// The cue players' worker, on a wave output that writes down what it is asked: the order of the
// commands, which cues sound and what is mixed, the hold-off before a cue starts, the calls that return at once, and
// the worker's end. Both kinds of device: one the worker feeds piece by piece (ALSA), one that
// plays a started wave by itself (MCI).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/Error.h"
#include "platform/SoundWorker.h"
#include "platform/Wave.h"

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
    // The entries but "feed" and "write", which come as fast as the pieces go.
    std::vector<std::string> Commands() {
        std::vector<std::string> commands;
        for (const std::string& e : Log())
            if (e.rfind("feed", 0) != 0 && e.rfind("write", 0) != 0) commands.push_back(e);
        return commands;
    }
    // The samples written, a run of equal ones once.
    std::vector<std::string> Written() {
        std::vector<std::string> written;
        for (const std::string& e : Log())
            if (e.rfind("write ", 0) == 0 && (written.empty() || written.back() != e.substr(6)))
                written.push_back(e.substr(6));
        return written;
    }
};

std::vector<std::string> WithoutPositions(std::vector<std::string> entries) {
    for (std::string& e : entries) e = e.substr(0, e.find('@'));
    return entries;
}

// A wave of `pieces` pieces whose every sample is `value`. A fed one is handed over piece by
// piece; a self-playing one gives no pieces.
class RecordingTrack : public WaveTrack {
public:
    RecordingTrack(Recording& r, std::string name, int pieces, int16_t value, bool selfPlaying)
        : r_(r), name_(std::move(name)), pieces_(pieces), value_(value), selfPlaying_(selfPlaying) {}
    ~RecordingTrack() override { r_.Add("close " + name_); }
    bool Start() override {
        if (at_ >= pieces_) at_ = 0;
        r_.Add("start " + name_ + "@" + std::to_string(at_));
        return true;
    }
    void Halt() override { r_.Add("halt " + name_ + (selfPlaying_ ? "" : "@" + std::to_string(at_))); }
    std::string_view Next(size_t frames) override {
        if (selfPlaying_ || at_ >= pieces_) return {};
        piece_.clear();
        for (size_t i = 0; i < frames * kMixFormat.channels; ++i)
            piece_ += {static_cast<char>(value_ & 0xff), static_cast<char>((value_ >> 8) & 0xff)};
        ++at_;
        r_.Add("feed " + name_);
        if (at_ == pieces_) r_.Add("end " + name_);
        return piece_;
    }

private:
    Recording& r_;
    std::string name_;
    int pieces_;
    int16_t value_;
    bool selfPlaying_;
    int at_ = 0;
    std::string piece_;
};

// Tracks named "<name>:<pieces>[:<sample value>]"; a name that starts with "bad" cannot be opened.
// A device the worker feeds takes a piece a millisecond and writes down the first sample of each.
class RecordingOutput : public WaveOutput {
public:
    RecordingOutput(Recording& r, bool selfPlaying) : r_(r), selfPlaying_(selfPlaying) { r_.Add("output"); }
    ~RecordingOutput() override { r_.Add("output closed"); }
    std::unique_ptr<WaveTrack> Open(const std::string& path) override {
        if (path.rfind("bad", 0) == 0) throw Error("no device for " + path);
        const size_t colon = path.find(':'), second = path.find(':', colon + 1);
        r_.Add("open " + path.substr(0, colon));
        const int16_t value = second == std::string::npos ? 1000 : std::stoi(path.substr(second + 1));
        return std::make_unique<RecordingTrack>(r_, path.substr(0, colon), std::stoi(path.substr(colon + 1)),
                                                value, selfPlaying_);
    }
    bool Fed() const override { return !selfPlaying_; }
    bool Write(const std::string& piece) override {
        std::this_thread::sleep_for(1ms);
        r_.Add("write " + std::to_string(static_cast<int16_t>(static_cast<unsigned char>(piece[0]) |
                                                              static_cast<unsigned char>(piece[1]) << 8)));
        return true;
    }
    void Drain() override { r_.Add("drain"); }
    void Drop() override { r_.Add("drop"); }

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
    ASSERT_TRUE(f.recording.WaitFor("drain"));
    EXPECT_GE(f.recording.firstStart - before, kCueHoldOff);
    // A track that does not sound has nothing to stop; the whole wave is fed, and no more, and its
    // tail is played out.
    EXPECT_EQ(f.recording.Commands(),
              (std::vector<std::string>{"output", "open on", "start on@0", "end on", "drain"}));
    EXPECT_EQ(std::count(f.recording.log.begin(), f.recording.log.end(), "feed on"), 5);
}

// The cues of different players sound together, whether the worker feeds them (mixed into one
// stream) or their devices play them by themselves: a Stop stops its own cue only, which goes on
// from there when it is played again.
TEST(SoundWorker, CuesOfDifferentPlayers_SoundTogether_AndAStopStopsItsOwnOnly) {
    struct Case {
        bool selfPlaying;
        std::vector<std::string> commands;
    };
    const std::vector<std::string> common{"output",   "open on",  "open on2", "start on",
                                          "start on2", "halt on", "halt on2"};
    std::vector<std::string> fed = common, self = common;
    fed.insert(fed.end(), {"drop", "start on"});  // the last cue stopped, the device goes silent
    self.push_back("start on");
    for (const Case& c : {Case{false, fed}, Case{true, self}}) {
        SCOPED_TRACE(c.selfPlaying ? "a device that plays by itself" : "a device the worker feeds");
        Fixture f(c.selfPlaying);
        std::unique_ptr<SoundPlayer> on = f.players.Open("on:2000:1000");
        std::unique_ptr<SoundPlayer> on2 = f.players.Open("on2:2000:2000");
        const auto feeds = [&](const std::string& name) {
            const std::vector<std::string> log = f.recording.Log();
            return std::count(log.begin(), log.end(), "feed " + name);
        };
        on->Stop();
        on->Play();
        ASSERT_TRUE(f.recording.WaitFor("start on"));
        if (!c.selfPlaying) ASSERT_TRUE(f.recording.WaitFor("feed on", 3));
        on2->Stop();
        on2->Play();
        ASSERT_TRUE(f.recording.WaitFor("start on2"));
        if (!c.selfPlaying) ASSERT_TRUE(f.recording.WaitFor("feed on2", 3));
        on->Stop();
        ASSERT_TRUE(f.recording.WaitFor("halt on"));
        if (!c.selfPlaying) {
            ASSERT_TRUE(f.recording.WaitFor("feed on2", feeds("on2") + 3)) << "On2 sounds on alone";
        }
        on2->Stop();
        on->Play();
        ASSERT_TRUE(f.recording.WaitFor("start on@", 2));  // not "start on2"
        const std::vector<std::string> commands = f.recording.Commands();
        EXPECT_EQ(WithoutPositions(commands), c.commands) << ::testing::PrintToString(commands);
        if (!c.selfPlaying && commands.size() == c.commands.size()) {
            // Halted after some pieces, and started again from there.
            const std::string haltedAt = commands[5].substr(commands[5].find('@'));
            EXPECT_NE(haltedAt, "@0");
            EXPECT_EQ(commands.back(), "start on" + haltedAt);
            // On alone, then both mixed, then On2 alone.
            const std::vector<std::string> written = f.recording.Written();
            ASSERT_GE(written.size(), 3u);
            EXPECT_EQ(std::vector<std::string>(written.begin(), written.begin() + 3),
                      (std::vector<std::string>{"1000", "3000", "2000"}));
        }
    }
}

// Loud cues together stay at the ends of the sample's range rather than wrap around.
TEST(SoundWorker, TwoLoudCues_MixSaturated) {
    Fixture f(false);
    std::unique_ptr<SoundPlayer> up = f.players.Open("up:3:30000");
    std::unique_ptr<SoundPlayer> up2 = f.players.Open("up2:3:10000");
    up->Play();
    up2->Play();
    ASSERT_TRUE(f.recording.WaitFor("drain"));
    EXPECT_EQ(f.recording.Written(), (std::vector<std::string>{"32767"}));
}

std::string Samples(unsigned bits, const std::vector<int>& values) {
    std::string bytes;
    for (const int v : values) {
        bytes += static_cast<char>(v & 0xff);
        if (bits == 16) bytes += static_cast<char>((v >> 8) & 0xff);
    }
    return bytes;
}

// 16-bit samples are signed, 8-bit ones unsigned around 128; either way a sum beyond the range
// stays at its end, and the longer of the two sets the length.
TEST(Wave, Mixing_AddsSampleBySample_AndSaturates) {
    struct Case {
        unsigned bits;
        std::vector<int> mix, piece, sum;
    };
    const Case cases[] = {
        {16, {30000, -30000, 1000, 5}, {10000, -10000, -3000}, {32767, -32768, -2000, 5}},
        {16, {7}, {1, 2, 3}, {8, 2, 3}},
        {8, {200, 20, 100}, {200, 20, 160}, {255, 0, 132}},
    };
    for (const Case& c : cases) {
        std::string mix = Samples(c.bits, c.mix);
        MixInto(mix, Samples(c.bits, c.piece), c.bits);
        EXPECT_EQ(mix, Samples(c.bits, c.sum)) << c.bits << " bits, " << ::testing::PrintToString(c.mix);
    }
}

// Cues of other formats are converted to the one the mix is made in.
TEST(Wave, Conversion_ChangesChannelsRateAndWidth) {
    struct Case {
        WaveFormat from;
        std::vector<int> in;
        WaveFormat to;
        std::vector<int> out;
    };
    const Case cases[] = {
        // Mono 8-bit at half the rate: every channel, twice the frames, halfway frames between.
        {{1, 22050, 8},
         {128, 255, 0},
         {2, 44100, 16},
         {0, 0, 16256, 16256, 32512, 32512, -128, -128, -32768, -32768, -32768, -32768}},
        {{2, 44100, 16}, {100, 300, -5, -7}, {1, 44100, 16}, {200, -6}},
        {{2, 44100, 16}, {1, 2, 3, 4, 5, 6, 7, 8}, {2, 22050, 16}, {1, 2, 5, 6}},
        {{2, 44100, 16}, {}, {1, 22050, 8}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConvertSamples(Wave{c.from, Samples(c.from.bits, c.in)}, c.to), Samples(c.to.bits, c.out))
            << ::testing::PrintToString(c.in);
}

TEST(SoundWorker, TheLastPlayerGone_WhatWasPostedRuns_ThenTheOutputClosesOnTheWorker) {
    Fixture f(false);
    {
        std::unique_ptr<SoundPlayer> on = f.players.Open("on:3");
        std::unique_ptr<SoundPlayer> off = f.players.Open("off:3");
        on->Play();
        off->Play();
    }
    // Gone: the commands ran in order, a player's end stopped its cue and closed its track, then
    // the output closed, all on the worker's thread.
    const std::vector<std::string> log = f.recording.Log();
    EXPECT_EQ(f.recording.Commands(),
              (std::vector<std::string>{"output", "open on", "open off", "start on@0", "start off@0", "halt off@0",
                                        "close off", "halt on@0", "drop", "close on", "output closed"}))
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
