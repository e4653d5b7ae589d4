#include "Fixture.h"

namespace tappero::test {
namespace {

using platform::MOUSEEVENTF_LEFTDOWN;
using platform::MOUSEEVENTF_LEFTUP;
using platform::MOUSEEVENTF_RIGHTDOWN;
using platform::MOUSEEVENTF_RIGHTUP;
using platform::VK_LBUTTON;

constexpr int kZ = 'Z', kX = 'X', kF6 = 117, kF7 = 118;

bool IsOn(MainWindow& f) {
    const bool on = !f.sButton1->Enabled();
    // Every part of the on/off state must agree.
    EXPECT_EQ(f.sButton2->Enabled(), on);
    EXPECT_EQ(f.tmr1->Enabled(), on);
    EXPECT_EQ(f.tmr5->Enabled(), on);
    EXPECT_EQ(f.tmr8->Enabled(), on);
    return on;
}

std::vector<int64_t> TimesOf(const fake::FakePlatform& os, uint32_t flags) {
    std::vector<int64_t> times;
    for (const auto& e : os.sent)
        if (e.type == fake::InputEvent::Mouse && e.flags == flags) times.push_back(e.atMs);
    return times;
}

class ClickEngine : public Started {
protected:
    void SetUp() override {
        Started::SetUp();
        program.model.settings.Key = kZ;
        program.model.settings.Key2 = kX;
        Main().sButton1->Click();
        ASSERT_TRUE(IsOn(Main()));
    }
};

TEST_F(ClickEngine, HeldKey_ClicksEveryDelay_UntilReleased) {
    os.Press(kZ);
    Run(200);
    // Each tick clicks and waits Delay; the tick that came due meanwhile runs when the wait ends.
    EXPECT_EQ(TimesOf(os, MOUSEEVENTF_LEFTDOWN), (std::vector<int64_t>{0, 50, 100, 150}));
    EXPECT_EQ(TimesOf(os, MOUSEEVENTF_LEFTUP), (std::vector<int64_t>{0, 50, 100, 150}));
    for (size_t i = 0; i + 1 < os.sent.size(); i += 2) {
        EXPECT_EQ(os.sent[i].flags, MOUSEEVENTF_LEFTDOWN);  // press, then release at once
        EXPECT_EQ(os.sent[i + 1].flags, MOUSEEVENTF_LEFTUP);
    }
    EXPECT_EQ(os.sleeps, (std::vector<int>{50, 50, 50, 50}));

    os.Release(kZ);
    const size_t before = os.sent.size();
    Run(300);
    EXPECT_EQ(os.sent.size(), before);
}

TEST_F(ClickEngine, RightChannel_ClicksTheRightButtonWithItsOwnDelay) {
    program.model.rightEnabled = true;
    program.model.settings.Delay2 = 30;
    os.Press(kX);
    Run(100);
    EXPECT_EQ(TimesOf(os, MOUSEEVENTF_RIGHTDOWN), (std::vector<int64_t>{0, 30, 60, 90}));
    EXPECT_EQ(os.CountMouse(MOUSEEVENTF_RIGHTUP), 4);
    EXPECT_EQ(os.CountMouse(MOUSEEVENTF_LEFTDOWN), 0);
}

TEST_F(ClickEngine, UncheckedBox_GivesNoClicks_UntilTicked) {
    program.model.leftEnabled = false;
    os.Press(kZ);
    Run(100);
    EXPECT_TRUE(os.sent.empty());

    program.model.leftEnabled = true;
    Run(1);
    EXPECT_EQ(os.CountMouse(MOUSEEVENTF_LEFTDOWN), 1);
}

TEST_F(ClickEngine, RightChannel_StoresTheLeftButtonStateInTheFollowUpTag) {
    program.model.rightEnabled = true;
    os.Tap(VK_LBUTTON);  // up, toggle bit 1
    os.Press(kX);
    Run(1);
    EXPECT_EQ(program.model.leftButtonSeen, 1);

    os.Press(VK_LBUTTON);  // held down, toggle bit 0
    Run(60);
    EXPECT_EQ(program.model.leftButtonSeen, -128);
}

// A pointer resting on Tappero's own window with a trigger held: the ticks send nothing and
// change nothing (no wait, no notice), and the clicks go on once the pointer leaves.
TEST_F(ClickEngine, PointerOnOwnWindow_SendsNothing_UntilItLeaves) {
    program.model.rightEnabled = true;
    os.clickLandsInOwnWindow = true;
    os.Press(kZ);
    os.Press(kX);
    Run(100);
    EXPECT_TRUE(os.sent.empty());
    EXPECT_TRUE(os.sleeps.empty());
    EXPECT_TRUE(os.notices.empty());
    EXPECT_TRUE(IsOn(Main()));

    os.clickLandsInOwnWindow = false;
    Run(1);
    EXPECT_EQ(os.CountMouse(MOUSEEVENTF_LEFTDOWN), 1);
    EXPECT_EQ(os.CountMouse(MOUSEEVENTF_RIGHTDOWN), 1);
}

TEST_F(ClickEngine, NothingClicks_WhenOff_OrWithKeyZero) {
    Main().sButton2->Click();
    ASSERT_FALSE(IsOn(Main()));
    os.Press(kZ);
    Run(100);
    EXPECT_TRUE(os.sent.empty());

    Main().sButton1->Click();
    program.model.settings.Key = 0;
    os.Press(0);  // no key has code 0: it never reads as held
    Run(100);
    EXPECT_TRUE(os.sent.empty());
}

TEST_F(ClickEngine, Waits_AreClampedToZeroToOneSecond) {
    struct Case {
        int32_t delay;
        int expectedWait;
    };
    for (const Case c : {Case{-1, 0}, Case{0, 0}, Case{1, 1}, Case{1000, 1000}, Case{1001, 1000},
                         Case{INT32_MIN, 0}, Case{INT32_MAX, 1000}}) {
        os.sleeps.clear();
        program.model.settings.Delay = c.delay;
        os.Press(kZ);
        Run(1);
        os.Release(kZ);
        ASSERT_EQ(os.sleeps.size(), 1u) << c.delay;
        EXPECT_EQ(os.sleeps[0], c.expectedWait) << c.delay;
    }
}

// ---- switching ----

TEST_F(Started, Hotkey_SwitchesOnRelease_NotWhileHeld) {
    os.Press(kF6);
    Run(50);
    EXPECT_FALSE(IsOn(Main()));
    os.Release(kF6);
    Run(1);
    EXPECT_TRUE(IsOn(Main()));
    EXPECT_EQ(program.model.onOffHotkeySeen, 1);

    os.Tap(kF6);
    Run(1);
    EXPECT_FALSE(IsOn(Main()));
    EXPECT_EQ(program.model.onOffHotkeySeen, 0);

    Run(100);  // nothing more without another press
    EXPECT_FALSE(IsOn(Main()));
}

TEST_F(Started, Hotkey_WithToggleBitSetAtStart_SwitchesOnAtTheFirstTick) {
    os.SetToggle(kF6, true);
    Run(1);
    EXPECT_TRUE(IsOn(Main()));
}

TEST_F(Started, Hotkey_PressedTwiceDuringOneWait_CancelsOut) {
    program.model.settings.Key = kZ;
    Main().sButton1->Click();
    os.Press(kZ);
    Run(1);  // the click's wait starts
    os.Release(kZ);
    // Two presses within the wait: the toggle bit flips back, so nothing is seen.
    os.Tap(kF6);
    os.Tap(kF6);
    Run(100);
    EXPECT_TRUE(IsOn(Main()));
}

TEST_F(Started, Hotkey_UsesTheCurrentGlobalKey) {
    program.model.settings.globalkey = kF7;
    os.Tap(kF6);
    Run(10);
    EXPECT_FALSE(IsOn(Main()));
    os.Tap(kF7);
    Run(1);
    EXPECT_TRUE(IsOn(Main()));
}

TEST_F(Started, GlobalKeyZero_NeverSwitches_ButTheButtonsStillDo) {
    program.model.settings.globalkey = 0;
    os.Tap(0);
    Run(100);
    EXPECT_FALSE(IsOn(Main()));
    Main().sButton1->Click();
    EXPECT_TRUE(IsOn(Main()));
    Main().sButton2->Click();
    EXPECT_FALSE(IsOn(Main()));
}

TEST_F(Started, Buttons_StoreTheLeftButtonState_TheHotkeyDoesNot) {
    os.Press(VK_LBUTTON);  // the click on the button itself: down, toggle bit 1
    Main().sButton1->Click();
    EXPECT_EQ(program.model.leftButtonSeen, -127);
    os.Release(VK_LBUTTON);
    Main().sButton2->Click();
    EXPECT_EQ(program.model.leftButtonSeen, 1);

    os.Press(VK_LBUTTON);
    os.Tap(kF6);
    Main().tmr2->Tick();  // the hotkey's tick alone: tmr8's own ticks record the state too
    ASSERT_TRUE(IsOn(Main()));
    EXPECT_EQ(program.model.leftButtonSeen, 1);
}

TEST_F(Started, EachButton_WorksOnlyInTheStateWhereItIsEnabled) {
    Main().sButton2->Click();
    EXPECT_FALSE(IsOn(Main()));
    Main().sButton1->Click();
    Main().sButton1->Click();
    EXPECT_TRUE(IsOn(Main()));
}

TEST_F(Started, Switching_PlaysTheCueOfTheNewState_StopThenPlay) {
    os.soundLog.clear();
    Main().sButton1->Click();
    os.Tap(kF6);
    Run(1);
    const std::string on = std::string(kDataDir) + "\\On.wav", off = std::string(kDataDir) + "\\Off.wav";
    EXPECT_EQ(os.soundLog,
              (std::vector<std::string>{"stop " + on, "play " + on, "stop " + off, "play " + off}));
}

TEST_F(Started, Switching_WithoutPreparedCues_IsSilentAndStillSwitches) {
    Main().sButton1->Click();
    EXPECT_TRUE(IsOn(Main()));
    EXPECT_TRUE(os.boxes.empty());
}

TEST_F(Started, Timers_KeepWorking_WhileTheMainWindowIsHidden) {
    Main().Hide();
    os.Tap(kF6);
    Run(1);
    EXPECT_TRUE(IsOn(Main()));
}

}  // namespace
}  // namespace tappero::test
