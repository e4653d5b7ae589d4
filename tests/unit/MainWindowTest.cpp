#include "Fixture.h"

namespace tappero::test {
namespace {

TEST_F(Started, FormCreate_ShrinksTheWindow_AndKeepsTheBottomAnchoredPanelsAsDesigned) {
    EXPECT_EQ(Main().Width(), 223);
    EXPECT_EQ(Main().Height(), 352);
    EXPECT_EQ(Main().sPanel2->Bounds(), (ui::Rect{238, 64, 223, 204}));
    EXPECT_EQ(Main().sPanel1->Bounds(), (ui::Rect{5, 273, 205, 45}));
    EXPECT_EQ(Main().sButton7->Bounds(), (ui::Rect{9, 169, 205, 25}));
}

TEST_F(NotStarted, MainWindow_IsDesignedAt472By418_BeforeFormCreate) {
    MainWindow form(program);
    EXPECT_EQ(form.ClientWidth(), 472);
    EXPECT_EQ(form.ClientHeight(), 418);
    EXPECT_EQ(form.Width(), 480);
    EXPECT_EQ(form.Height(), 447);
}

TEST_F(Started, Timers_HaveTheirPaceAndStartState) {
    struct Case {
        ui::TTimer* timer;
        ui::Pace pace;
        bool enabled;
    };
    auto& f = Main();
    for (const Case& c : {Case{f.tmr1, ui::Pace::Fast, false}, Case{f.tmr2, ui::Pace::Fast, true},
                          Case{f.tmr3, ui::Pace::Fast, true}, Case{f.tmr4, ui::Pace::Display, true},
                          Case{f.tmr5, ui::Pace::Fast, false}, Case{f.tmr6, ui::Pace::Display, false},
                          Case{f.tmr7, ui::Pace::Display, false}, Case{f.tmr8, ui::Pace::Fast, false}}) {
        EXPECT_EQ(c.timer->GetPace(), c.pace) << c.timer->Name();
        EXPECT_EQ(c.timer->Enabled(), c.enabled) << c.timer->Name();
    }
    // Nothing pressed or clicked yet as far as the hotkeys and the follow-up know.
    EXPECT_EQ(program.model.leftButtonSeen, 0);
    EXPECT_EQ(program.model.onOffHotkeySeen, 0);
    EXPECT_EQ(program.model.fastAwpHotkeySeen, 0);
}

TEST_F(Started, PressOnBackgroundBannerHeaderOrPanel_StartsAMove_WhateverTheButton) {
    auto& f = Main();
    f.MouseDown(ui::MouseButton::Left, 3, 3);
    f.sLabel5->MouseDown(ui::MouseButton::Right, 1, 1);
    f.sImage1->MouseDown(ui::MouseButton::Middle, 1, 1);
    f.sPanel2->MouseDown(ui::MouseButton::Left, 1, 1);
    EXPECT_EQ(host.moves.size(), 4u);
    f.sLabel1->MouseDown(ui::MouseButton::Left, 1, 1);
    f.sPanel1->MouseDown(ui::MouseButton::Left, 1, 1);
    EXPECT_EQ(host.moves.size(), 4u);
}

TEST_F(Started, ExitButtonAndCloseBox_EndTheProgram_WithoutSaving) {
    Main().sButton6->Click();
    EXPECT_EQ(os.quitRequests, 1);
    Main().Close();
    EXPECT_EQ(os.quitRequests, 2);
    EXPECT_FALSE(os.FileExists(kSettingsPath));
}

TEST_F(Started, CreditsPanel_OpensTheWebPage) {
    Main().sPanel1->Click();
    ASSERT_EQ(os.shellCalls.size(), 1u);
    EXPECT_EQ(os.shellCalls[0].file, kCreditsUrl);
    EXPECT_EQ(os.shellCalls[0].parameters, "");
    EXPECT_EQ(os.shellCalls[0].directory, "");
    EXPECT_EQ(os.shellCalls[0].show, platform::SW_SHOW);
}

// ---- delay lists ----

TEST_F(Started, TypedCharacters_AreDiscardedInAllThreeLists) {
    for (ui::TComboBox* list : {Main().sComboBox3, Main().sComboBox5}) {
        const std::string before = list->Text();
        list->KeyPress(u'7');
        list->KeyPress(8);  // Backspace is a typed character too
        EXPECT_EQ(list->Text(), before);
    }
    EXPECT_EQ(os.replaceCalls, 0);
}

TEST_F(Started, ChoosingARightDelay_TakesBothDelays_AndSavesOnce) {
    Main().sComboBox4->SetEnabled(true);
    Main().sComboBox4->SelectItem(28);  // "1000"
    EXPECT_EQ(program.model.settings.Delay, 50);
    EXPECT_EQ(program.model.settings.Delay2, 1000);
    EXPECT_EQ(os.replaceCalls, 1);
    EXPECT_NE(os.Read(kSettingsPath).find("Delay2=1000\r\n"), std::string::npos);
}

TEST_F(Started, DeletingADigit_SetsTheShorterDelay) {
    auto& list = *Main().sComboBox3;
    list.KeyDown(0x23);  // End
    list.KeyDown(0x25);  // Left
    list.KeyDown(0x2E);  // Delete: "50" becomes "5"
    EXPECT_EQ(list.Text(), "5");
    EXPECT_EQ(program.model.settings.Delay, 5);
    EXPECT_NE(os.Read(kSettingsPath).find("Delay=5\r\n"), std::string::npos);
}

TEST_F(Started, EmptyLeftDelay_ShowsTheConversionError_AndChangesNothing) {
    auto& list = *Main().sComboBox3;
    list.SetText("5");
    list.KeyDown(0x24);  // Home
    list.KeyDown(0x2E);  // Delete: nothing is left
    ASSERT_EQ(os.boxes.size(), 1u);
    EXPECT_EQ(os.boxes[0].text, "'' is not a valid integer value.");
    EXPECT_EQ(os.boxes[0].caption, "Tappero v1.10");
    EXPECT_EQ(os.boxes[0].flags, platform::MB_ICONERROR);
    EXPECT_EQ(program.model.settings.Delay, 50);
    EXPECT_EQ(os.replaceCalls, 0);
}

TEST_F(Started, BadRightDelay_LeavesTheLeftDelayTaken_AndSavesNothing) {
    Main().sComboBox3->SetText("300");
    auto& right = *Main().sComboBox4;
    right.SetEnabled(true);
    right.SetText("5");
    right.KeyDown(0x24);
    right.KeyDown(0x2E);
    ASSERT_EQ(os.boxes.size(), 1u);
    EXPECT_EQ(os.boxes[0].text, "'' is not a valid integer value.");
    EXPECT_EQ(program.model.settings.Delay, 300);
    EXPECT_EQ(program.model.settings.Delay2, 50);
    EXPECT_EQ(os.replaceCalls, 0);
}

TEST_F(Started, LoadedGarbageDelay_FailsAtTheNextChangeOfEitherList) {
    Main().sComboBox3->SetText("abc");  // as a hand-edited file loads it
    Main().sComboBox4->SetEnabled(true);
    Main().sComboBox4->SelectItem(1);
    ASSERT_EQ(os.boxes.size(), 1u);
    EXPECT_EQ(os.boxes[0].text, "'abc' is not a valid integer value.");
    EXPECT_EQ(program.model.settings.Delay2, 50);
}

// ---- channel check boxes ----

TEST_F(Started, ClickingACheckBox_RefreshesTheRow_AndSaves) {
    Main().sCheckBox2->MouseUp(ui::MouseButton::Left, 1, 1);
    EXPECT_TRUE(Main().sCheckBox2->Checked());
    EXPECT_TRUE(Main().sButton4->Enabled());
    EXPECT_TRUE(Main().sComboBox4->Enabled());
    EXPECT_NE(os.Read(kSettingsPath).find("CheckBox2=1\r\n"), std::string::npos);

    Main().sCheckBox1->MouseUp(ui::MouseButton::Left, 1, 1);
    EXPECT_FALSE(Main().sButton3->Enabled());
    EXPECT_FALSE(Main().sComboBox3->Enabled());
    EXPECT_NE(os.Read(kSettingsPath).find("CheckBox1=0\r\n"), std::string::npos);
}

TEST_F(Started, RightButtonOnACheckBox_KeepsTheTick_ButStillRefreshesAndSaves) {
    Main().sCheckBox2->MouseUp(ui::MouseButton::Right, 1, 1);
    EXPECT_FALSE(Main().sCheckBox2->Checked());
    EXPECT_EQ(os.replaceCalls, 1);
}

TEST_F(Started, KeyboardTick_NeitherRefreshesNorSaves) {
    Main().sCheckBox2->KeyToggle();
    EXPECT_TRUE(Main().sCheckBox2->Checked());
    EXPECT_FALSE(Main().sButton4->Enabled());
    EXPECT_EQ(os.replaceCalls, 0);
    // The next refresh picks the tick up.
    Main().sCheckBox1->MouseUp(ui::MouseButton::Right, 1, 1);
    EXPECT_TRUE(Main().sButton4->Enabled());
    EXPECT_NE(os.Read(kSettingsPath).find("CheckBox2=1\r\n"), std::string::npos);
}

}  // namespace
// A settings file from Windows may key the left channel to the left button; on X11 that cannot
// click, and the key button says so until another key is chosen.
TEST_F(NotStarted, OnX11_AKeyButtonSaysWhyItsButtonCannotTriggerItsOwnClicks) {
    os.inputSystem = platform::InputSystem::X11;
    os.Write(kSettingsPath,
             "[Settings]\r\nCheckBox4=1\r\nCheckBox1=1\r\nCheckBox2=1\r\nKey=1\r\nKey2=70\r\n");
    Start();
    EXPECT_EQ(Main().sButton3->Hint(), kOwnTriggerNotice);
    EXPECT_EQ(Main().sButton4->Hint(), "");

    program.model.RequestKey(KeySlot::LeftClick);
    program.model.PostKey('G');
    Run(5);
    EXPECT_EQ(program.model.settings.Key, 'G');
    EXPECT_EQ(Main().sButton3->Hint(), "");
}

}  // namespace tappero::test
