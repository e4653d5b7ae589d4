#include "Fixture.h"

namespace tappero::test {
namespace {

using platform::MOUSEEVENTF_LEFTDOWN;

constexpr int kF6 = 117, kF7 = 118, kZ = 'Z';

class KeyHandOff : public Started {
protected:
    KeyChooser& Chooser() { return *program.Form2; }
    void Tick() { Main().tmr4->Tick(); }
    std::string SavedLine(const std::string& key) {
        const std::string file = os.Read(kSettingsPath);
        const size_t at = file.find("\r\n" + key + "=");
        if (at == std::string::npos) return "";
        return file.substr(at + 2, file.find("\r\n", at + 2) - at - 2);
    }
};

TEST_F(KeyHandOff, EachKeyButton_RequestsItsSlot_AndTheChosenKeyLandsThere) {
    struct Case {
        ui::TButton* MainWindow::*button;
        const char* tag;
        KeySlot request;
        int32_t TClickSettings::*slot;
        const char* savedKey;
        uint16_t key;
        const char* name;
    };
    const Case cases[] = {
        {&MainWindow::sButton3, "keyd", KeySlot::LeftClick, &TClickSettings::Key, "Key", 118, "F7"},
        {&MainWindow::sButton4, "keyd2", KeySlot::RightClick, &TClickSettings::Key2, "Key2", 119, "F8"},
        {&MainWindow::sButton9, "fastawpkey", KeySlot::FastAwp, &TClickSettings::fastawpkey, "fastawpkey",
         120, "F9"},
        {&MainWindow::sButton8, "globalkey", KeySlot::OnOff, &TClickSettings::globalkey, "globalkey", 121,
         "F10"},
    };
    program.model.rightEnabled = true;
    Main().Refresh();
    for (const Case& c : cases) {
        TClickSettings expected = program.model.settings;
        expected.*c.slot = c.key;
        ui::TButton& button = *(Main().*c.button);
        button.Click();
        EXPECT_EQ(program.model.RequestedSlot(), c.request) << c.tag;
        EXPECT_TRUE(Chooser().Visible()) << c.tag;
        EXPECT_FALSE(Main().Visible()) << c.tag;

        Chooser().sEdit1->KeyDown(c.key);
        Chooser().sButton3->Click();
        Tick();
        EXPECT_EQ(program.model.settings.Key, expected.Key) << c.tag;
        EXPECT_EQ(program.model.settings.Key2, expected.Key2) << c.tag;
        EXPECT_EQ(program.model.settings.fastawpkey, expected.fastawpkey) << c.tag;
        EXPECT_EQ(program.model.settings.globalkey, expected.globalkey) << c.tag;

        EXPECT_FALSE(Chooser().Visible()) << c.tag;
        EXPECT_TRUE(Main().Visible()) << c.tag;
        EXPECT_EQ(program.model.PostedKey(), std::nullopt);
        EXPECT_EQ(button.Caption(), c.name);
        EXPECT_EQ(SavedLine(c.savedKey), std::string(c.savedKey) + "=" + std::to_string(c.key));
        EXPECT_EQ(program.model.RequestedSlot(), c.request) << c.tag;  // until the next request
    }
}

TEST_F(KeyHandOff, CollectedKey_ShowsOnTheBannerInTheSameTick) {
    Main().sButton3->Click();
    Chooser().FindComponent("sButton5")->Click();
    Tick();
    EXPECT_EQ(Main().sLabel5->Caption(), "ВЫКЛЮЧЕН");
    EXPECT_EQ(Main().sButton3->Caption(), "XButton1");
}

TEST_F(KeyHandOff, TwoPostsBeforeATick_AreCollectedOnce_WithTheLaterCode) {
    Main().sButton3->Click();
    Chooser().FindComponent("sButton49")->Click();
    Chooser().FindComponent("sButton50")->Click();
    Tick();
    EXPECT_EQ(program.model.settings.Key, 50);
    EXPECT_EQ(os.replaceCalls, 1);
    for (int i = 0; i < 5; ++i) Tick();  // the mailbox is idle again: nothing more happens
    EXPECT_EQ(os.replaceCalls, 1);
    EXPECT_EQ(program.model.PostedKey(), std::nullopt);
}

TEST_F(KeyHandOff, Reset_ClearsTheSlot_AndSavesZero) {
    program.model.settings.Key = kZ;
    Main().Refresh();
    Main().sButton3->Click();
    Chooser().sButton1->Click();
    Tick();
    EXPECT_EQ(program.model.settings.Key, 0);
    EXPECT_EQ(Main().sButton3->Caption(), kChooseKey);
    EXPECT_EQ(SavedLine("Key"), "Key=0");
    EXPECT_EQ(Main().sLabel5->Caption(), "ВЫБЕРИТЕ КЛАВИШИ");
}

TEST_F(KeyHandOff, NewOnOffHotkey_TakesOverAtOnce) {
    Main().sButton8->Click();
    Chooser().sEdit1->KeyDown(kF7);
    Chooser().sButton3->Click();
    Run(20);
    ASSERT_EQ(program.model.settings.globalkey, kF7);
    EXPECT_EQ(Main().sButton8->Caption(), "F7");

    os.Tap(kF6);
    Run(5);
    EXPECT_TRUE(Main().sButton1->Enabled()) << "the old hotkey no longer switches";
    os.Tap(kF7);
    Run(5);
    EXPECT_FALSE(Main().sButton1->Enabled());
}

// The chooser is not modal: with the main window hidden behind it, the hotkey and the click
// channels go on. The on/off hotkey pressed in the edit box is busy there and switches anyway.
TEST_F(KeyHandOff, WhileTheChooserIsOpen_HotkeyAndClickChannelsKeepWorking) {
    program.model.settings.Key = kZ;
    Main().sButton3->Click();
    ASSERT_FALSE(Main().Visible());
    os.beeps.clear();

    os.Press(kF6);
    Chooser().sEdit1->KeyDown(kF6);
    os.Release(kF6);
    Run(5);
    EXPECT_EQ(os.beeps, std::vector<unsigned>{0});
    EXPECT_FALSE(Main().sButton1->Enabled()) << "automation switched on";

    os.Press(kZ);
    Run(100);
    os.Release(kZ);
    EXPECT_GE(os.CountMouse(MOUSEEVENTF_LEFTDOWN), 2);
    EXPECT_TRUE(Chooser().Visible());
    EXPECT_FALSE(Main().Visible());
}

}  // namespace
}  // namespace tappero::test
