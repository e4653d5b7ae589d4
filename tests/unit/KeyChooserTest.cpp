#include <set>

#include "Fixture.h"

namespace tappero::test {
namespace {

constexpr int kF6 = 117, kF7 = 118;
const std::vector<int> kKeyButtonCodes = {5, 6, 49, 50, 51, 52, 53, 54, 55, 56, 57, 48, 107, 109};

class KeyChooserTest : public Started {
protected:
    tappero::KeyChooser& Chooser() { return *program.Form2; }
    ui::TControl& Button(int code) {
        ui::TControl* b = Chooser().FindComponent("sButton" + std::to_string(code));
        EXPECT_NE(b, nullptr) << code;
        return *b;
    }
    // Opens the chooser for the left-click key, as the main window's button does.
    void Open() {
        Main().sButton3->Click();
        ASSERT_TRUE(Chooser().Visible());
    }
    void Press(uint16_t key) { Chooser().sEdit1->KeyDown(key); }
    void ExpectAccept(bool enabled, const char* caption) {
        EXPECT_EQ(Chooser().sButton3->Enabled(), enabled);
        EXPECT_EQ(Chooser().sButton3->Caption(), caption);
    }
};

TEST_F(KeyChooserTest, Showing_SizesItAndCentresItOverTheMainWindow_RoundingHalvesToEven) {
    struct Case {
        int mainLeft, mainTop, mainWidth, mainHeight, left, top;
    };
    const Case cases[] = {
        {100, 200, 223, 352, 46, 261},  // 54.5 -> 54: Left = main Left - 54
        {100, 200, 223, 302, 46, 236},  // after loading: 36 down
        {100, 200, 223, 301, 46, 236},  // -35.5 -> -36
        {100, 200, 223, 303, 46, 236},  // -36.5 -> -36
        {0, 0, 221, 250, -56, 10},      // 55.5 -> 56; 10 down
        {-40, 5, 332, 230, -40, 5},     // same size: same place
    };
    for (const Case& c : cases) {
        Main().SetLeft(c.mainLeft);
        Main().SetTop(c.mainTop);
        Main().SetWidth(c.mainWidth);
        Main().SetHeight(c.mainHeight);
        Chooser().SetWidth(500);  // any size left from before is replaced
        Chooser().SetHeight(100);
        Open();
        EXPECT_FALSE(Main().Visible());
        EXPECT_EQ(Chooser().Width(), 332);
        EXPECT_EQ(Chooser().Height(), 230);
        EXPECT_EQ(Chooser().Left(), c.left) << c.mainWidth << " x " << c.mainHeight;
        EXPECT_EQ(Chooser().Top(), c.top) << c.mainWidth << " x " << c.mainHeight;
        Chooser().sButton2->Click();  // Cancel
        ASSERT_TRUE(Main().Visible());
    }
}

// Each case opens the chooser anew in the same run: keys greyed out by an earlier file must come
// back once the file no longer holds them.
TEST_F(KeyChooserTest, Showing_GreysOutTheKeysThatTheFileHolds_FindingButtonsByName) {
    struct Case {
        const char* file;
        std::set<int> busy;
    };
    const Case cases[] = {
        {nullptr, {0, 117}},
        {"Key=53\r\nKey2=6\r\nglobalkey=107\r\nfastawpkey=49", {53, 6, 107, 49}},
        {"Key=-1", {255, 0, 117}},
        {"Key=304\r\nglobalkey=5", {48, 0, 5}},               // the left-click key counts by its low 8 bits
        {"Key2=304\r\nglobalkey=-1\r\nfastawpkey=256", {0}},  // the others only within 0..255
        {"Key=1\r\nKey2=2\r\nfastawpkey=3", {1, 2, 3, 117}},  // Reset, Cancel and Accept by name
        {"Key=abc\r\nKey2=\r\nglobalkey=F6\r\nfastawpkey=0x", {0, 117}},
        {"[Other]\r\nKey=50", {0, 117}},
    };
    for (const Case& c : cases) {
        if (c.file)
            os.Write(kSettingsPath, std::string("[Settings]\r\n") + c.file + "\r\n");
        else
            os.DeleteFile(kSettingsPath);
        Open();
        const std::string label = c.file ? c.file : "no file";
        std::set<int> busy;
        for (int n = 0; n < 256; ++n)
            if (Chooser().BusyKeys.test(n)) busy.insert(n);
        EXPECT_EQ(busy, c.busy) << label;
        for (int code : kKeyButtonCodes)
            EXPECT_EQ(Button(code).Enabled(), !c.busy.count(code)) << label << " " << code;
        EXPECT_EQ(Chooser().sButton1->Enabled(), !c.busy.count(1)) << label;
        EXPECT_EQ(Chooser().sButton2->Enabled(), !c.busy.count(2)) << label;
        EXPECT_FALSE(Chooser().sButton3->Enabled()) << label;
        // Cancel may be greyed out; the system close brings the main window back as well.
        Chooser().Close();
        ASSERT_TRUE(Main().Visible());
        ASSERT_FALSE(Chooser().Visible());
    }
}

TEST_F(KeyChooserTest, KeyPresses_NameTheKey_AndSetAcceptByWhetherItIsFree) {
    Open();
    EXPECT_EQ(Chooser().sEdit1->Text(), "Клавиша: Key");
    ExpectAccept(false, "Выберите клавишу");
    os.beeps.clear();  // the start-up's own

    struct Case {
        uint16_t key;
        const char* text;
        bool free;
        int32_t selected;
    };
    const Case cases[] = {
        {kF7, "Клавиша: F7", true, kF7},
        {kF6, "Клавиша: F6", false, kF7},  // busy: the free key stays chosen
        {12, "Клавиша: Unknown", true, 12},
        {226, "Клавиша: Unknown", true, 226},
        {0, "Клавиша: Выберите клавишу", false, 226},
        {256 + kF6, "Клавиша: Unknown", true, 256 + kF6},  // above 255 always free
        {'A', "Клавиша: A", true, 'A'},
    };
    size_t beeps = 0;
    for (const Case& c : cases) {
        uint16_t key = c.key;
        Chooser().sEdit1KeyDown(key);
        EXPECT_EQ(key, c.key) << "the key event is left unhandled";
        EXPECT_EQ(Chooser().sEdit1->Text(), c.text) << c.key;
        ExpectAccept(c.free, c.free ? "Принять" : "Клавиша занята!");
        EXPECT_EQ(Chooser().SelectedKey, c.selected) << c.key;
        if (!c.free) ++beeps;
        EXPECT_EQ(os.beeps, std::vector<unsigned>(beeps, 0u)) << c.key;
    }
}

TEST_F(KeyChooserTest, Reopening_KeepsTheChosenKey_ButStartsOverWithAcceptDisabled) {
    Open();
    Press(kF7);
    Chooser().sButton2->Click();
    Open();
    EXPECT_EQ(Chooser().SelectedKey, kF7);
    EXPECT_EQ(Chooser().sEdit1->Text(), "Клавиша: Key");
    ExpectAccept(false, "Выберите клавишу");
}

TEST_F(KeyChooserTest, KeyButtons_PostTheirCodes_AndLeaveTheChooserOpen) {
    Open();
    for (int code : kKeyButtonCodes) {
        Main().sSkinManager1.SetActive(false);
        Button(code).Click();
        EXPECT_EQ(program.model.PostedKey(), code);
        EXPECT_EQ(Chooser().SelectedKey, code);
        EXPECT_TRUE(Main().sSkinManager1.Active());
        EXPECT_TRUE(Chooser().Visible());  // the main window's timer hides it
        EXPECT_FALSE(Main().Visible());
    }
}

TEST_F(KeyChooserTest, ResetPostsZero_AndAcceptPostsTheLastFreeKey) {
    Open();
    Chooser().sButton1->Click();
    EXPECT_EQ(program.model.PostedKey(), 0);

    Press(kF7);
    Press(kF6);  // busy: Accept is disabled and cannot post
    Chooser().sButton3->Click();
    EXPECT_EQ(program.model.PostedKey(), 0);
    Press('Q');
    Chooser().sButton3->Click();
    EXPECT_EQ(program.model.PostedKey(), 'Q');
    EXPECT_TRUE(Chooser().Visible());
}

TEST_F(KeyChooserTest, Cancel_GoesBack_WithoutPostingOrSaving) {
    program.model.settings.Key = 'Z';
    Open();
    Press(kF7);
    Main().sSkinManager1.SetActive(false);
    Chooser().sButton2->Click();
    EXPECT_FALSE(Chooser().Visible());
    EXPECT_TRUE(Main().Visible());
    EXPECT_TRUE(Main().sSkinManager1.Active());
    EXPECT_EQ(program.model.PostedKey(), std::nullopt);
    Run(50);
    EXPECT_EQ(program.model.settings.Key, 'Z');
    EXPECT_EQ(os.replaceCalls, 0);
    EXPECT_FALSE(os.FileExists(kSettingsPath));
    EXPECT_EQ(program.model.RequestedSlot(), KeySlot::LeftClick);  // the request stays
}

TEST_F(KeyChooserTest, PressOnBackgroundOrGroupBox_StartsAMove) {
    Open();
    Chooser().MouseDown(ui::MouseButton::Right, 3, 3);
    for (ui::TControl* box : {Chooser().sGroupBox1, Chooser().sGroupBox2, Chooser().sGroupBox3})
        box->MouseDown(ui::MouseButton::Left, 3, 3);
    Chooser().sEdit1->MouseDown(ui::MouseButton::Left, 3, 3);
    EXPECT_EQ(host.moves, std::vector<std::string>(4, "Form2"));
}

// The load offer says the file holds settings not yet taken into this run. Opening the chooser
// keeps that file; the keys in use are this run's own.
TEST_F(NotStarted, KeyChooser_WhileTheLoadOfferIsShown_KeepsTheFile_AndGreysOutThisRunsKeys) {
    const std::string saved =
        "[Settings]\r\nCheckBox4=0\r\nKey=90\r\nKey2=88\r\nglobalkey=118\r\nfastawpkey=49\r\n";
    os.Write(kSettingsPath, saved);
    Start();
    ASSERT_TRUE(Main().sImage2->Visible());
    KeyChooser& chooser = *program.Form2;

    Main().sButton3->Click();
    EXPECT_EQ(os.Read(kSettingsPath), saved);
    EXPECT_TRUE(chooser.BusyKeys.test(0));
    EXPECT_TRUE(chooser.BusyKeys.test(117));
    EXPECT_EQ(chooser.BusyKeys.count(), 2u);
    EXPECT_TRUE(chooser.FindComponent("sButton49")->Enabled());
    chooser.sButton2->Click();
    EXPECT_EQ(os.Read(kSettingsPath), saved);
    EXPECT_TRUE(Main().sImage2->Visible());  // the offer still stands

    // Once taken, the file's keys are the ones in use.
    Main().sImage2->Click();
    Main().sButton3->Click();
    for (int code : {90, 88, 118, 49}) EXPECT_TRUE(chooser.BusyKeys.test(code)) << code;
    EXPECT_FALSE(chooser.FindComponent("sButton49")->Enabled());
}

}  // namespace
}  // namespace tappero::test
