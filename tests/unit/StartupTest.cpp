#include <chrono>
#include <filesystem>

#include "Fixture.h"
#include "model/Update.h"

namespace tappero::test {
namespace {

TEST_F(Started, MainWindow_IsCreatedHiddenThenShown_WithItsCaptionAndSize) {
    EXPECT_EQ(host.createdClasses, (std::vector<std::string>{"TZelmarTappero1", "TForm2"}));
    EXPECT_TRUE(Main().Visible());
    EXPECT_FALSE(program.Form2->Visible());
    EXPECT_EQ(Main().Caption(), "Tappero v1.10");
    EXPECT_EQ(program.model.SettingsPath(), kSettingsPath);
    EXPECT_EQ(program.model.DataFolder(), kDataDir);
}

TEST(Startup, FirstInstance_CreatesBothWindows_RunsTheLoop_AndExitsWithZero) {
    fake::FakePlatform os;
    fake::FakeHost host(os);
    EXPECT_EQ(RunTappero(os.Get(), host), 0);
    EXPECT_EQ(host.createdClasses, (std::vector<std::string>{"TZelmarTappero1", "TForm2"}));
    EXPECT_EQ(host.loopsRun, 1);
    EXPECT_TRUE(os.boxes.empty());
}

TEST(Startup, SecondInstance_SaysSoAndLeaves_WithoutAnyWindow) {
    for (const char* running : {"TZelmarTappero1", "tzelmartappero1"}) {
        fake::FakePlatform os;
        fake::FakeHost host(os);
        os.otherWindowClasses.insert(running);
        EXPECT_EQ(RunTappero(os.Get(), host), 0);
        ASSERT_EQ(os.boxes.size(), 1u);
        EXPECT_EQ(os.boxes[0].text, "Приложение уже запущенно!");
        EXPECT_EQ(os.boxes[0].caption, "Ошибка!");
        EXPECT_EQ(os.boxes[0].flags, 262208u);
        EXPECT_TRUE(host.createdClasses.empty());
        EXPECT_EQ(host.loopsRun, 0);
        EXPECT_FALSE(os.DirectoryExists(kDataDir));
    }
}

// The lock is taken first: two quick starts cannot both pass, and a second start neither
// updates under the first one nor shows a window.
TEST(Startup, InstanceLockHeldElsewhere_StopsTheStartBeforeTheUpdateCheck) {
    const UpdateConfig update{"https://u.example/Update/Update", "https://u.example/Update/Update.exe",
                              "https://u.example/Update/Update.exe.sig", std::string(64, 'K')};
    fake::FakePlatform os;
    fake::FakeHost host(os);
    os.served["https://u.example/Update/Update"] = "[Update]\r\nlastversion=1.11\r\n";
    os.locksHeldElsewhere.insert("TZelmarTappero1");
    EXPECT_EQ(RunTappero(os.Get(), host, update), 0);
    EXPECT_EQ(os.locksTaken, std::vector<std::string>{"TZelmarTappero1"});
    EXPECT_TRUE(os.fetched.empty());
    ASSERT_EQ(os.boxes.size(), 1u);
    EXPECT_EQ(os.boxes[0].text, "Приложение уже запущенно!");
    EXPECT_TRUE(host.createdClasses.empty());

    // Alone, the same start checks for the update first.
    fake::FakePlatform alone;
    fake::FakeHost aloneHost(alone);
    alone.served["https://u.example/Update/Update"] = "[Update]\r\nlastversion=1.10\r\n";
    EXPECT_EQ(RunTappero(alone.Get(), aloneHost, update), 0);
    EXPECT_EQ(alone.fetched, std::vector<std::string>{"https://u.example/Update/Update"});
    EXPECT_EQ(aloneHost.loopsRun, 1);
}

TEST(Startup, OtherWindowClasses_DoNotCount) {
    fake::FakePlatform os;
    fake::FakeHost host(os);
    os.otherWindowClasses.insert("TZelmarTappero");
    RunTappero(os.Get(), host);
    EXPECT_EQ(host.loopsRun, 1);
}

// An environment whose expansion fails, so that FormCreate fails at the data paths.
class BrokenEnvironment : public platform::Environment {
public:
    std::string Expand(const std::string&) override { throw Error("Environment unavailable"); }
};

TEST(Startup, ErrorInFormCreate_IsShown_SkipsItsRest_AndStartUpGoesOn) {
    fake::FakePlatform os;
    os.Write(kSettingsPath, "[Settings]\r\nCheckBox4=0\r\n");
    BrokenEnvironment env;
    platform::Platform broken{os, os, os, os, env, os, os, os};
    fake::FakeHost host(os);
    Program program(broken);
    program.CreateForms(&host);
    host.RunMessageLoop(*program.mainForm);

    ASSERT_EQ(os.boxes.size(), 1u);
    EXPECT_EQ(os.boxes[0].text, "Environment unavailable.");
    EXPECT_EQ(os.boxes[0].caption, "Tappero v1.10");
    EXPECT_EQ(os.boxes[0].flags, platform::MB_ICONERROR);
    EXPECT_EQ(program.mainForm->Height(), 352);          // the steps before the error ran
    EXPECT_FALSE(program.mainForm->sImage2->Visible());  // the settings step did not
    EXPECT_TRUE(program.mainForm->Visible());
    ASSERT_NE(program.Form2, nullptr);
}

TEST(ErrorHandler, AddsAFullStop_OnlyAfterACharacterAboveIt) {
    struct Case {
        const char* message;
        const char* shown;
    };
    const Case cases[] = {
        {"Unable to write to C:\\x", "Unable to write to C:\\x."},
        {"Done.", "Done."},
        {"Failed!", "Failed!"},  // '!' is below '.'
        {"a-", "a-"},            // '-' is just below '.'
        {"a/", "a/."},           // '/' is just above
        {"value 5", "value 5."},
        {"Ошибка", "Ошибка."},  // the last character is decoded, not its last byte
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ErrorBoxText(c.message), c.shown) << c.message;
}

TEST_F(Started, ErrorInAHandler_GoesToTheBox_AndTheProgramGoesOn) {
    os.denyWrites.insert(kSettingsPath);
    Main().sCheckBox4->MouseUp(ui::MouseButton::Left, 1, 1);
    ASSERT_EQ(os.boxes.size(), 1u);
    EXPECT_EQ(os.boxes[0].caption, "Tappero v1.10");
    EXPECT_EQ(os.boxes[0].flags, 16u);
    os.Tap(117);
    Run(1);
    EXPECT_FALSE(Main().sButton1->Enabled());
}

}  // namespace
}  // namespace tappero::test

namespace tappero::test {
namespace {

// What an earlier run's cut-off saves left in the data folder goes at the start, and only that:
// the saver's own names whose writer is gone or that are older than any save takes.
TEST_F(NotStarted, Start_RemovesOnlyTheSaversStaleTemporaryFiles) {
    struct Case {
        const char* name;
        int ageSeconds;
        bool beingWritten;
        bool removed;
    };
    const Case cases[] = {
        {".tappero-a1b2c3", 60, false, true},  // a killed save's, long ago
        {".tappero-zz0099", 0, false, true},   // just now, but its writer is gone
        {".tappero-q7w8e9", 0, true, false},   // a save under way in a live process
        {".tappero-k3k3k3", 60, true, true},   // held open far longer than any save takes
        {".tappero-abc12", 60, false, false},  // look-alikes that the saver never makes
        {".tappero-abc1234", 60, false, false}, {".tappero-abc123.ini", 60, false, false},
        {".tappero-ab_123", 60, false, false},  {"tappero-abc123", 60, false, false},
        {"x.tappero-abc123", 60, false, false}, {".tappero-", 60, false, false},
        {"settings.ini.tmp", 60, false, false},
    };
    const std::string folder = kDataDir;
    ASSERT_TRUE(os.CreateDirectory(folder));
    for (const Case& c : cases) {
        const std::string path = folder + "\\" + c.name;
        os.Write(path, "partial");
        std::filesystem::last_write_time(os.HostPath(path), std::filesystem::file_time_type::clock::now() -
                                                                std::chrono::seconds(c.ageSeconds));
        if (c.beingWritten) os.beingWritten.insert(path);
    }
    // A folder with the saver's form of name is not a file of the saver.
    std::filesystem::create_directory(os.HostPath(folder + "\\.tappero-d1r000"));
    os.Write(kSettingsPath, "[Settings]\r\n");

    Start();
    for (const Case& c : cases) EXPECT_NE(os.FileExists(folder + "\\" + c.name), c.removed) << c.name;
    EXPECT_TRUE(os.DirectoryExists(folder + "\\.tappero-d1r000"));
    EXPECT_TRUE(os.FileExists(kSettingsPath));
}

}  // namespace
}  // namespace tappero::test
