#include "Fixture.h"

namespace tappero::test {
namespace {

using platform::MOUSEEVENTF_LEFTDOWN;
using platform::VK_LBUTTON;

constexpr int kZ = 'Z', kX = 'X';

// The automation on, the left channel on Z, the right one (ticked) on X, "Fast AWP" ticked; the
// game in the foreground runs above Tappero unless a test says otherwise.
class ElevatedGame : public Started {
protected:
    void SetUp() override {
        Started::SetUp();
        program.model.settings.Key = kZ;
        program.model.settings.Key2 = kX;
        program.model.rightEnabled = true;
        program.model.fastAwp = true;
        Main().sButton1->Click();
        os.game = {4242, true};
        os.soundLog.clear();
    }
    void Hold(int vk, int ms) {
        os.Press(vk);
        Run(ms);
        os.Release(vk);
        Run(5);
    }
    int Notices() const { return static_cast<int>(os.notices.size()); }
};

TEST_F(ElevatedGame, HeldKeys_SendNothing_AndThePlayerIsToldOncePerGameProcess) {
    Hold(kZ, 200);
    Hold(kX, 200);
    Hold(kZ, 100);
    EXPECT_TRUE(os.sent.empty());
    ASSERT_EQ(Notices(), 1);
    EXPECT_EQ(os.notices[0].first, "Tappero");
    EXPECT_EQ(os.notices[0].second.rfind(kElevatedGameNotice, 0), 0u) << os.notices[0].second;
    // The notice takes no focus: the game keeps it.
    EXPECT_TRUE(os.setForegroundCalls.empty());
    EXPECT_TRUE(os.boxes.empty());
    EXPECT_EQ(Main().sLabel5->Caption(), kElevatedGameBanner);

    os.game = {5151, true};  // the game restarted: another process
    Hold(kZ, 50);
    EXPECT_EQ(Notices(), 2);
    EXPECT_TRUE(os.sent.empty());
}

TEST_F(ElevatedGame, ManualClickInAGameAbove_GetsNoFollowUpKeys_AndTheNotice) {
    os.Tap(VK_LBUTTON);
    Run(500);
    EXPECT_TRUE(os.sent.empty());
    EXPECT_TRUE(os.setForegroundCalls.empty());
    EXPECT_EQ(Notices(), 1);
}

TEST_F(ElevatedGame, NothingIsSaid_NorAsked_WhenNoInputWouldBeDropped) {
    struct Case {
        const char* what;
        bool gameAbove, tapperoElevated, automationOn, triggerHeld;
    };
    for (const Case c : {Case{"a game at Tappero's level or lower", false, false, true, true},
                         Case{"Tappero itself elevated", true, true, true, true},
                         Case{"the automation off", true, false, false, true},
                         Case{"no trigger held", true, false, true, false}}) {
        App app;
        app.program.model.settings.Key = kZ;
        if (c.automationOn) app.Main().sButton1->Click();
        app.os.game = {4242, c.gameAbove};
        app.os.elevated = c.tapperoElevated;
        if (c.triggerHeld) app.os.Press(kZ);
        app.Run(120);
        EXPECT_TRUE(app.os.notices.empty()) << c.what;
        const bool clicks = c.automationOn && c.triggerHeld;
        EXPECT_EQ(app.os.CountMouse(MOUSEEVENTF_LEFTDOWN) > 0, clicks) << c.what;
        // Idle or off, the foreground is not even looked at.
        if (!clicks) EXPECT_EQ(app.os.foregroundQueries, 0) << c.what;
    }
}

TEST_F(ElevatedGame, ClickOnTheBanner_OffersTheRestart_WhichKeepsTheSettingsFile) {
    Hold(kZ, 50);
    Run(20);
    const std::string saved = os.Read(kSettingsPath);
    const int writes = os.replaceCalls;
    os.answers.push_back(platform::IDYES);
    Main().sLabel5->MouseDown(ui::MouseButton::Left, 5, 5);

    ASSERT_EQ(os.boxes.size(), 1u);
    EXPECT_NE(os.boxes[0].text.find("Перезапустить Tappero от имени администратора?"), std::string::npos);
    EXPECT_EQ(os.elevatedCopies, (std::vector<std::string>{"/replaces:1000"}));
    EXPECT_EQ(os.quitRequests, 1);
    EXPECT_TRUE(host.moves.empty());
    EXPECT_EQ(os.Read(kSettingsPath), saved);
    EXPECT_EQ(os.replaceCalls, writes);
}

TEST_F(ElevatedGame, DeclinedRestart_LeavesTheProgramRunning_AndTheBannerAsBefore) {
    for (bool declinedByWindows : {false, true}) {
        Hold(kZ, 50);
        os.answers.push_back(declinedByWindows ? platform::IDYES : platform::IDNO);
        os.userAcceptsElevation = !declinedByWindows;
        os.game = {os.game.id + 1, true};  // so that the next hold is told again
        Main().sLabel5->MouseDown(ui::MouseButton::Left, 5, 5);
        EXPECT_EQ(os.quitRequests, 0);
        Run(20);
        EXPECT_EQ(Main().sLabel5->Caption(), "ВКЛЮЧЕН");
        // Without a notice standing, the banner moves the window again.
        Main().sLabel5->MouseDown(ui::MouseButton::Left, 5, 5);
        EXPECT_EQ(host.moves.size(), declinedByWindows ? 2u : 1u);
    }
    EXPECT_TRUE(os.elevatedCopies.empty());
}

TEST_F(ElevatedGame, SwitchingOff_TakesTheNoticeOffTheBanner) {
    Hold(kZ, 50);
    Main().sButton2->Click();
    Run(20);
    EXPECT_EQ(Main().sLabel5->Caption(), "ВЫКЛЮЧЕН");
}

TEST(ElevatedRestart, TheElevatedCopy_WaitsForTheOneItReplaces_ThenPassesTheSingleInstanceTest) {
    fake::FakePlatform os;
    fake::FakeHost host(os);
    os.otherWindowClasses.insert(kMainWindowClass);  // the old copy, still ending
    os.whileWaitingForExit = [&] { os.otherWindowClasses.clear(); };
    EXPECT_EQ(RunTappero(os.Get(), host, "/replaces:777"), 0);
    EXPECT_EQ(os.exitWaits, (std::vector<std::pair<uint32_t, int>>{{777, 10000}}));
    EXPECT_EQ(host.loopsRun, 1);
    EXPECT_TRUE(os.boxes.empty());
}

TEST(ElevatedRestart, WithoutTheArgument_NothingIsAwaited_AndASecondInstanceIsStillRefused) {
    fake::FakePlatform os;
    fake::FakeHost host(os);
    os.otherWindowClasses.insert(kMainWindowClass);
    RunTappero(os.Get(), host, "");
    EXPECT_TRUE(os.exitWaits.empty());
    EXPECT_EQ(host.loopsRun, 0);
    ASSERT_EQ(os.boxes.size(), 1u);
    EXPECT_EQ(os.boxes[0].text, "Приложение уже запущенно!");
}

TEST(ElevatedRestart, ReplacedProcess_IsReadOnlyFromAWholeWellFormedArgument) {
    const std::pair<const char*, uint32_t> cases[] = {
        {"/replaces:123", 123},
        {"-x /replaces:7", 7},
        {"/replaces:7 -x", 7},
        {"", 0},
        {"/replaces:", 0},
        {"/replaces:12x", 0},
        {"x/replaces:5", 0},
        {"/replaces:-5", 0},
        {"/replaces:99999999999", 0},
    };
    for (const auto& [arguments, id] : cases) EXPECT_EQ(ReplacedProcess(arguments), id) << arguments;
}

}  // namespace
}  // namespace tappero::test
