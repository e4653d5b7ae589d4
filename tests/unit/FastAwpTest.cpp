#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>

#include "Fixture.h"

namespace tappero::test {
namespace {

using platform::VK_LBUTTON;

constexpr int kZ = 'Z', kX = 'X', kF6 = 117, kF7 = 118;

const std::string kOn2 = std::string(kDataDir) + "\\On2.wav";
const std::string kOff2 = std::string(kDataDir) + "\\Off2.wav";
const std::vector<std::string> kOn2Cue = {"stop " + kOn2, "play " + kOn2};
const std::vector<std::string> kOff2Cue = {"stop " + kOff2, "play " + kOff2};

struct KeyEvent {
    int vk;
    uint32_t flags;
    bool operator==(const KeyEvent&) const = default;
};

std::vector<KeyEvent> KeysSent(const fake::FakePlatform& os) {
    std::vector<KeyEvent> keys;
    for (const auto& e : os.sent)
        if (e.type == fake::InputEvent::Key) keys.push_back({e.vk, e.flags});
    return keys;
}

const std::vector<KeyEvent> kFollowUp = {{51, 0}, {51, 2}, {49, 0}, {49, 2}};

int FollowUps(const fake::FakePlatform& os) { return static_cast<int>(KeysSent(os).size() / 4); }

// Click keys Z and X, the feature's hotkey F7, the feature ticked, the automation off.
void Prepare(Program& program) {
    program.model.settings.Key = kZ;
    program.model.settings.Key2 = kX;
    program.model.settings.fastawpkey = kF7;
    program.model.fastAwp = true;
}

class FastAwp : public Started {
protected:
    void SetUp() override {
        Started::SetUp();
        Prepare(program);
        Main().sButton1->Click();
        os.soundLog.clear();
    }
};

TEST_F(FastAwp, ManualClick_IsFollowedByThreeThenOne_AtTheFirstTickAfterTheRelease) {
    os.Press(VK_LBUTTON);
    Run(20);
    EXPECT_TRUE(KeysSent(os).empty());

    os.Release(VK_LBUTTON);
    std::mt19937 generator = program.model.random;  // the pause comes from the process-wide generator
    const int pause = 50 + std::uniform_int_distribution<int>(0, 249)(generator);
    const int64_t released = os.nowMs;
    Run(1);
    EXPECT_EQ(KeysSent(os), kFollowUp);
    EXPECT_EQ(os.sent[0].scan, 4);  // the scan codes the platform maps "3" and "1" to
    EXPECT_EQ(os.sent[2].scan, 2);
    EXPECT_EQ(os.setForegroundCalls, std::vector<platform::WindowHandle>{os.foreground});
    EXPECT_EQ(os.sleeps, std::vector<int>{pause});
    EXPECT_EQ(os.sent[1].atMs, released);
    EXPECT_EQ(os.sent[2].atMs, released + pause);

    Run(300);
    EXPECT_EQ(FollowUps(os), 1);
}

// The keys would go to Tappero's own window: that click gets no follow-up, later ones do.
TEST_F(FastAwp, NoFollowUp_WhileInputWouldLandInOwnWindow) {
    os.keysLandInOwnWindow = true;
    os.Tap(VK_LBUTTON);
    Run(20);
    EXPECT_TRUE(KeysSent(os).empty());
    EXPECT_TRUE(os.setForegroundCalls.empty());

    os.keysLandInOwnWindow = false;
    Run(20);
    EXPECT_TRUE(KeysSent(os).empty());
    os.Tap(VK_LBUTTON);
    Run(1);
    EXPECT_EQ(KeysSent(os), kFollowUp);
}

TEST_F(FastAwp, Pauses_AreDrawnFrom50To299) {
    for (int i = 0; i < 200; ++i) {
        os.Tap(VK_LBUTTON);
        Run(1);
    }
    ASSERT_EQ(os.sleeps.size(), 200u);
    EXPECT_GE(*std::min_element(os.sleeps.begin(), os.sleeps.end()), 50);
    EXPECT_LE(*std::max_element(os.sleeps.begin(), os.sleeps.end()), 299);
    EXPECT_LT(*std::min_element(os.sleeps.begin(), os.sleeps.end()), 100);
    EXPECT_GT(*std::max_element(os.sleeps.begin(), os.sleeps.end()), 250);
}

TEST(FastAwpTick, FollowsUpOnlyACompletedClick_WithTheFeatureOn_AndNoClickKeyHeld) {
    struct Case {
        const char* what;
        std::function<void(App&)> act;
        int followUps;
    };
    const Case cases[] = {
        {"a click between two ticks", [](App& a) { a.os.Tap(VK_LBUTTON); }, 1},
        {"two clicks between two ticks cancel out",
         [](App& a) {
             a.os.Tap(VK_LBUTTON);
             a.os.Tap(VK_LBUTTON);
         },
         0},
        {"the button still held", [](App& a) { a.os.Press(VK_LBUTTON); }, 0},
        {"the feature unticked",
         [](App& a) {
             a.program.model.fastAwp = false;
             a.os.Tap(VK_LBUTTON);
         },
         0},
        {"the automation off",
         [](App& a) {
             a.Main().sButton2->Click();
             a.os.Tap(VK_LBUTTON);
         },
         0},
        // Clicks made while a click key is held are recorded, not answered after its release.
        {"Key held",
         [](App& a) {
             a.os.Press(kZ);
             a.os.Tap(VK_LBUTTON);
             a.Run(5);
             a.os.Release(kZ);
         },
         0},
        {"Key2 held",
         [](App& a) {
             a.os.Press(kX);
             a.os.Tap(VK_LBUTTON);
             a.Run(5);
             a.os.Release(kX);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        App a;
        Prepare(a.program);
        a.Main().sButton1->Click();
        c.act(a);
        a.Run(5);
        EXPECT_EQ(FollowUps(a.os), c.followUps);
    }
}

// The on/off hotkey leaves the left button's last recorded state alone, so an odd number of
// clicks made while the automation was off is answered once; the on button's own click is not.
TEST(FastAwpTick, AfterSwitchingOn_AnOldRecordedStateCanGiveOneFollowUp) {
    struct Case {
        const char* what;
        int clicksWhileOff;
        bool byButton;
        int followUps;
    };
    for (const Case c : {Case{"one click, hotkey", 1, false, 1}, Case{"two clicks, hotkey", 2, false, 0},
                         Case{"one click, button", 1, true, 0}}) {
        SCOPED_TRACE(c.what);
        App a;
        Prepare(a.program);
        for (int i = 0; i < c.clicksWhileOff; ++i) a.os.Tap(VK_LBUTTON);
        a.Run(5);
        if (c.byButton) {
            a.os.Tap(VK_LBUTTON);
            a.Main().sButton1->Click();
        } else {
            a.os.Tap(kF6);
        }
        a.Run(5);
        ASSERT_FALSE(a.Main().sButton1->Enabled());
        EXPECT_EQ(FollowUps(a.os), c.followUps);
    }
}

// ---- the feature's hotkey, check box and explanation box (automation off) ----

class Feature : public Started {
protected:
    void SetUp() override {
        Started::SetUp();
        program.model.settings.fastawpkey = kF7;
        os.soundLog.clear();
    }
};

TEST_F(Feature, Hotkey_TogglesOncePerPressAndRelease_WithItsCues_AndSavesNothing) {
    os.Press(kF7);
    Run(20);
    EXPECT_FALSE(Main().sCheckBox3->Checked());
    os.Release(kF7);
    Run(1);
    EXPECT_TRUE(Main().sCheckBox3->Checked());
    EXPECT_EQ(os.soundLog, kOn2Cue);

    os.soundLog.clear();
    os.Tap(kF7);
    Run(20);
    EXPECT_FALSE(Main().sCheckBox3->Checked());
    EXPECT_EQ(os.soundLog, kOff2Cue);
    EXPECT_FALSE(os.FileExists(kSettingsPath));
}

TEST_F(Feature, Hotkey_WithItsToggleBitAlreadySet_TicksTheFeatureOnTheFirstTick) {
    os.SetToggle(kF7, true);
    Run(1);
    EXPECT_TRUE(Main().sCheckBox3->Checked());
    EXPECT_EQ(os.soundLog, kOn2Cue);
}

TEST_F(Feature, NoHotkey_NeverToggles) {
    program.model.settings.fastawpkey = 0;
    os.Tap(0);
    Run(20);
    EXPECT_FALSE(Main().sCheckBox3->Checked());
    EXPECT_TRUE(os.soundLog.empty());
}

TEST_F(Feature, MouseToggle_PlaysTheCueOfTheNewState_KeyboardToggleNone) {
    Main().sCheckBox3->MouseUp(ui::MouseButton::Left, 5, 5);
    EXPECT_TRUE(Main().sCheckBox3->Checked());
    EXPECT_EQ(os.soundLog, kOn2Cue);
    os.soundLog.clear();
    Main().sCheckBox3->MouseUp(ui::MouseButton::Left, 5, 5);
    EXPECT_FALSE(Main().sCheckBox3->Checked());
    EXPECT_EQ(os.soundLog, kOff2Cue);
    os.soundLog.clear();
    Main().sCheckBox3->KeyToggle();
    EXPECT_TRUE(Main().sCheckBox3->Checked());
    EXPECT_TRUE(os.soundLog.empty());
    EXPECT_FALSE(os.FileExists(kSettingsPath));
}

TEST_F(Feature, ExplanationBox_ShowsTheNineLines_AndEachAnswerSetsTheFeature_ThenSaves) {
    struct Case {
        int answer;
        bool before, after;
    };
    for (const Case c : {Case{platform::IDYES, false, true}, Case{platform::IDYES, true, true},
                         Case{platform::IDNO, true, false}, Case{platform::IDCANCEL, true, true},
                         Case{platform::IDCANCEL, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.answer << " " << c.before);
        program.model.fastAwp = c.before;
        std::filesystem::remove(os.HostPath(kSettingsPath));
        os.boxes.clear();
        os.answers = {c.answer};
        Main().sImage3->Click();
        ASSERT_EQ(os.boxes.size(), 1u);
        EXPECT_EQ(os.boxes[0].text,
                  "Полезно для:\r\nCounter-Strike:Global Offensive\r\n\r\nГорячая клавиша:\r\nF7\r\n\r\n"
                  "Данная функция позволяет автоматически\r\nбыстро выбрать нож, а затем снова AWP.\r\n"
                  "Нажимаются кнопки \"1\", затем \"3\".");
        EXPECT_EQ(os.boxes[0].caption, "Информация");
        EXPECT_EQ(os.boxes[0].flags, 262723u);
        EXPECT_EQ(Main().sCheckBox3->Checked(), c.after);
        EXPECT_TRUE(os.FileExists(kSettingsPath));
    }
    EXPECT_TRUE(os.soundLog.empty());
}

TEST_F(Feature, ExplanationBox_OpensFromTheIconAndItsTwoPictureHolders) {
    Main().sImage200->Click();
    Main().sImage201->Click();
    Main().sImage3->Click();
    EXPECT_EQ(os.boxes.size(), 3u);
}

// The box is modal but the timers go on: a hotkey toggle made meanwhile sounds, and the answer
// then overrides it.
TEST_F(Feature, ExplanationBox_TimersTickWhileItIsOpen_AndTheAnswerWins) {
    os.whileBoxOpen = [&](const fake::MessageBoxCall&) {
        os.Tap(kF7);
        Run(2);
        EXPECT_TRUE(Main().sCheckBox3->Checked());
    };
    os.answers = {platform::IDNO};
    Main().sImage3->Click();
    EXPECT_FALSE(Main().sCheckBox3->Checked());
    EXPECT_EQ(os.soundLog, kOn2Cue);
}

TEST_F(Feature, HelpIcon_DarkensWhileThePointerIsOverIt) {
    Main().sImage3->MouseEnter();
    EXPECT_EQ(Main().sImage3->Picture(), Main().sImage201->Picture());
    Main().sImage3->MouseLeave();
    EXPECT_EQ(Main().sImage3->Picture(), Main().sImage200->Picture());
    Main().sImage200->MouseEnter();  // the holders pass the pointer on, as the icon does
    EXPECT_EQ(Main().sImage3->Picture(), Main().sImage201->Picture());
}

}  // namespace
}  // namespace tappero::test
