// The cue players on MCI: opened once on a WAV file, played without waiting, stopped, played
// again; a file that cannot be opened raises the error the user gets to see.
// clang-format off
#include "Win32.h"
// clang-format on

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "MciPlayer.h"
#include "PreciseTimer.h"
#include "WideText.h"
#include "Win32Platform.h"
#include "platform/Changes.h"
#include "widgets/Widgets.h"

namespace tappero::win32 {
namespace {

// A quarter second of silence: 22050 Hz, 16-bit stereo PCM with the canonical 44-byte header.
std::string SilentWav() {
    const uint32_t frames = 22050 / 4, rate = 22050, dataBytes = frames * 4;
    std::string wav(44 + dataBytes, '\0');
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&wav[at], &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&wav[at], &v, 2); };
    std::memcpy(&wav[0], "RIFF", 4);
    put32(4, 36 + dataBytes);
    std::memcpy(&wav[8], "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, 2);
    put32(24, rate);
    put32(28, rate * 4);
    put16(32, 4);
    put16(34, 16);
    std::memcpy(&wav[36], "data", 4);
    put32(40, dataBytes);
    return wav;
}

std::string TempPath(const std::string& name) {
    wchar_t temp[MAX_PATH + 1];
    ::GetTempPathW(MAX_PATH, temp);
    return Narrow(temp) + name;
}

TEST(MciPlayer, PlaysWithoutWaiting_StopsAndPlaysAgain_CountingEachAsActivity) {
    Win32Platform os;
    const std::string path = TempPath("tappero-test-cue.wav");
    ASSERT_TRUE(os.WriteFile(path, SilentWav()));
    std::unique_ptr<platform::SoundPlayer> player;
    try {
        player = os.Open(path);
    } catch (const tappero::Error& e) {
        os.DeleteFile(path);
        GTEST_SKIP() << "no wave device here: " << e.what();
    }
    ASSERT_TRUE(player->IsOpen());

    const uint64_t before = platform::ChangeCount();
    const int64_t start = NowMicroseconds();
    player->Stop();
    player->Play();
    const double tookMs = (NowMicroseconds() - start) / 1000.0;
    ::testing::Test::RecordProperty("stop_and_play_us", static_cast<int>(tookMs * 1000));
    // Played on the sound thread: the caller waits neither for the sound nor for the device.
    EXPECT_LT(tookMs, 5.0);
    EXPECT_EQ(platform::ChangeCount(), before + 2);

    ::Sleep(400);  // played to the end: the next play starts over
    player->Stop();
    player->Play();
    player->Stop();
    player.reset();  // closes the device, so the file can go
    EXPECT_TRUE(os.DeleteFile(path));
}

TEST(MciPlayer, AFileThatCannotBeOpened_RaisesAnError) {
    Win32Platform os;
    EXPECT_THROW(os.Open(TempPath("tappero-no-such-cue.wav")), tappero::Error);
}

}  // namespace
}  // namespace tappero::win32
