#include <filesystem>
#include <functional>

#include "Fixture.h"
#include "model/KeyName.h"

namespace tappero::test {
namespace {

const std::string kOn = std::string(kDataDir) + "\\On.wav";
const std::string kOff = std::string(kDataDir) + "\\Off.wav";
const std::string kOn2 = std::string(kDataDir) + "\\On2.wav";
const std::string kOff2 = std::string(kDataDir) + "\\Off2.wav";

const std::vector<std::string> kOpenedInOrder = {"open " + kOn, "open " + kOff, "open " + kOn2,
                                                 "open " + kOff2};

std::string OnSound(const fake::FakePlatform& os) { return os.resources.at("ONN/SOUND1"); }
std::string OffSound(const fake::FakePlatform& os) { return os.resources.at("OFFF/SOUND2"); }

// Four files of the required sizes whose content is not the embedded sounds'.
void WriteForeignCues(fake::FakePlatform& os) {
    os.Write(kOn, std::string(OnSound(os).size(), 'x'));
    os.Write(kOff, std::string(OffSound(os).size(), 'x'));
    os.Write(kOn2, std::string(OnSound(os).size(), 'x'));
    os.Write(kOff2, std::string(OffSound(os).size(), 'x'));
}

void ExpectAllFourWritten(const fake::FakePlatform& os) {
    EXPECT_EQ(os.Read(kOn), OnSound(os));
    EXPECT_EQ(os.Read(kOff), OffSound(os));
    EXPECT_EQ(os.Read(kOn2), OnSound(os));
    EXPECT_EQ(os.Read(kOff2), OffSound(os));
}

TEST(Cues, AnyMissingOrMisSizedFile_RewritesAllFour_BeepsOnce_ThenOpensThePlayersInOrder) {
    struct Case {
        const char* what;
        std::function<void(fake::FakePlatform&)> before;
    };
    const Case cases[] = {
        {"no data folder", [](fake::FakePlatform&) {}},
        {"an empty data folder", [](fake::FakePlatform& os) { os.CreateDirectory(kDataDir); }},
        {"Off2.wav one byte short",
         [](fake::FakePlatform& os) {
             WriteForeignCues(os);
             os.Write(kOff2, std::string(OffSound(os).size() - 1, 'x'));
         }},
        {"On.wav missing",
         [](fake::FakePlatform& os) {
             WriteForeignCues(os);
             std::filesystem::remove(os.HostPath(kOn));
         }},
        // A size off by exactly 4 GiB fails: the whole 64-bit size is compared. The file is
        // sparse and is never read, only measured.
        {"a huge On.wav",
         [](fake::FakePlatform& os) {
             WriteForeignCues(os);
             std::filesystem::resize_file(os.HostPath(kOn), OnSound(os).size() + (int64_t{1} << 32));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake::FakePlatform os;
        c.before(os);
        os.soundLog.clear();
        fake::FakeHost host(os);
        Program program(os.Get());
        program.CreateForms(&host);
        ExpectAllFourWritten(os);
        EXPECT_EQ(os.beeps, std::vector<unsigned>{platform::MB_OK});
        EXPECT_EQ(os.soundLog, kOpenedInOrder);
        EXPECT_TRUE(os.boxes.empty());
    }
}

TEST_F(NotStarted, ValidCues_WithOtherContent_AreKept_WithoutABeep) {
    WriteForeignCues(os);
    Start();
    EXPECT_EQ(os.Read(kOn), std::string(OnSound(os).size(), 'x'));
    EXPECT_EQ(os.Read(kOff2), std::string(OffSound(os).size(), 'x'));
    EXPECT_TRUE(os.beeps.empty());
    EXPECT_EQ(os.soundLog, kOpenedInOrder);
}

// The required sizes are those of the embedded sounds, whatever they are.
TEST_F(NotStarted, RequiredSizes_ComeFromTheEmbeddedSounds) {
    os.resources["ONN/SOUND1"] = "on";
    os.resources["OFFF/SOUND2"] = "off!";
    for (const auto& [path, size] :
         std::vector<std::pair<std::string, int>>{{kOn, 2}, {kOff, 4}, {kOn2, 2}, {kOff2, 4}})
        os.Write(path, std::string(size, 'x'));
    Start();
    EXPECT_TRUE(os.beeps.empty());
}

// A later file that cannot even be measured does not matter once an earlier one has failed.
TEST_F(NotStarted, ValidityTest_StopsAtTheFirstFailingFile) {
    WriteForeignCues(os);
    std::filesystem::remove(os.HostPath(kOn));
    os.locked.insert(kOff);
    Start();
    EXPECT_TRUE(os.boxes.empty());
    EXPECT_EQ(os.beeps.size(), 1u);
}

// Errors end FormCreate there and reach the general error handler; the settings step after the
// cues does not run, and the players not yet opened stay closed: their cues report it.
TEST(Cues, Errors_EndTheWindowsCreation_AndLeaveTheRestOfThePlayersClosed) {
    struct Case {
        const char* what;
        std::function<void(fake::FakePlatform&)> before;
        std::string message;
        std::vector<std::string> opened;
    };
    const Case cases[] = {
        {"a cue file that cannot be opened",
         [](fake::FakePlatform& os) {
             os.Write(kOn, "");
             os.locked.insert(kOn);
         },
         "Cannot open file \"" + kOn + "\"",
         {}},
        {"a cue file that cannot be written",
         [](fake::FakePlatform& os) { os.denyWrites.insert(kOff); },
         "Cannot create file \"" + kOff + "\"",
         {}},
        {"a player that cannot be opened",
         [](fake::FakePlatform& os) { os.failingSoundFiles.insert(kOff); },
         "Cannot open the sound device for " + kOff + ".",
         {"open " + kOn}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake::FakePlatform os;
        os.Write(kSettingsPath, "[Settings]\r\nCheckBox4=0\r\n");
        c.before(os);
        fake::FakeHost host(os);
        Program program(os.Get());
        program.CreateForms(&host);
        auto& f = *program.mainForm;
        ASSERT_EQ(os.boxes.size(), 1u);
        EXPECT_EQ(os.boxes[0].text, c.message);
        EXPECT_EQ(os.boxes[0].flags, platform::MB_ICONERROR);
        EXPECT_FALSE(f.sImage2->Visible());  // the settings step did not run
        EXPECT_EQ(os.soundLog, c.opened);

        // Switching still happens; the cue that cannot sound says so.
        f.sButton1->Click();
        EXPECT_FALSE(f.sButton1->Enabled());
        f.sButton2->Click();
        EXPECT_TRUE(f.sButton1->Enabled());
        ASSERT_EQ(os.boxes.size(), c.opened.empty() ? 3u : 2u);
        EXPECT_EQ(os.boxes.back().text, "No MCI device open.");
    }
}

TEST_F(Started, ACue_StopsThenPlays_ItsOwnFile) {
    os.soundLog.clear();
    program.model.cues.Play(Cue::Off2);
    program.model.cues.Play(Cue::On);
    EXPECT_EQ(os.soundLog,
              (std::vector<std::string>{"stop " + kOff2, "play " + kOff2, "stop " + kOn, "play " + kOn}));
}

TEST(FileSizeOf, MeasuresWithoutReading_AndFailsWhenTheFileCannotBeOpened) {
    fake::FakePlatform os;
    const std::string path = "C:\\big.wav";
    os.Write(path, "");
    std::filesystem::resize_file(os.HostPath(path), int64_t{5} << 30);
    EXPECT_EQ(FileSizeOf(os, path), int64_t{5} << 30);
    EXPECT_THROW(FileSizeOf(os, "C:\\missing.wav"), Error);
    os.locked.insert(path);
    EXPECT_THROW(FileSizeOf(os, path), Error);
}

}  // namespace
}  // namespace tappero::test
