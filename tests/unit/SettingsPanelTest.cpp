#include "Fixture.h"

namespace tappero::test {
namespace {

struct Checkpoint {
    int tick, left, height;
};

class SettingsPanel : public NotStarted {
protected:
    // Runs the slide timer `ticks` times, checking the panel's Left and the window's height at
    // the given ticks, and on every tick the sliding phase's states and the anchored layout.
    void Slide(ui::TTimer& timer, int ticks, std::initializer_list<Checkpoint> checkpoints) {
        auto& f = Main();
        // Anchored to the bottom edge, these follow the window's height pixel for pixel.
        const int panel2Height = f.sPanel2->Height() - f.Height();
        const int panel1Top = f.sPanel1->Top() - f.Height();
        const int button7Top = f.sButton7->Top() - f.Height();
        auto next = checkpoints.begin();
        for (int t = 1; t <= ticks; ++t) {
            SCOPED_TRACE("tick " + std::to_string(t));
            ASSERT_TRUE(timer.Enabled());
            ExpectSliding(&timer == f.tmr6);
            timer.Tick();
            EXPECT_EQ(f.sPanel2->Height() - f.Height(), panel2Height);
            EXPECT_EQ(f.sPanel1->Top() - f.Height(), panel1Top);
            EXPECT_EQ(f.sButton7->Top() - f.Height(), button7Top);
            if (next != checkpoints.end() && next->tick == t) {
                EXPECT_EQ(Main().sPanel2->Left(), next->left) << "tick " << t;
                EXPECT_EQ(Main().Height(), next->height) << "tick " << t;
                ++next;
            }
        }
    }
    // While sliding neither button can start another slide; the main page's controls are hidden
    // while the panel comes in and shown again as soon as it starts to leave.
    void ExpectSliding(bool in) {
        auto& f = Main();
        EXPECT_EQ(f.tmr6->Enabled(), in);
        EXPECT_EQ(f.tmr7->Enabled(), !in);
        EXPECT_FALSE(f.sButton5->Enabled());
        EXPECT_FALSE(f.sButton7->Enabled());
        for (ui::TControl* c :
             std::initializer_list<ui::TControl*>{f.sButton5, f.sButton6, f.sLabel1, f.sLabel2, f.sLabel5})
            EXPECT_EQ(c->Visible(), !in) << c->Name();
    }
    void ExpectOpen() {
        auto& f = Main();
        EXPECT_EQ(f.sPanel2->Left(), -3);
        EXPECT_FALSE(f.tmr6->Enabled());
        EXPECT_FALSE(f.tmr7->Enabled());
        EXPECT_FALSE(f.sButton5->Visible());
        EXPECT_FALSE(f.sButton5->Enabled());
        EXPECT_TRUE(f.sButton7->Enabled());
    }
    void ExpectClosed(int height) {
        EXPECT_EQ(Main().sPanel2->Left(), 238);
        EXPECT_EQ(Main().Height(), height);
        EXPECT_FALSE(Main().tmr6->Enabled());
        EXPECT_FALSE(Main().tmr7->Enabled());
        EXPECT_TRUE(Main().sButton5->Enabled());
        EXPECT_TRUE(Main().sButton5->Visible());
        EXPECT_FALSE(Main().sButton7->Enabled());
    }
};

TEST_F(SettingsPanel, SlidesInAndOut_WithTheCreditsPanel_Between352And300) {
    Start();
    auto& f = Main();
    f.sButton5->Click();
    EXPECT_TRUE(f.tmr6->Enabled());
    for (ui::TControl* c :
         std::initializer_list<ui::TControl*>{f.sButton5, f.sButton6, f.sLabel1, f.sLabel2, f.sLabel5})
        EXPECT_FALSE(c->Visible()) << c->Name();
    EXPECT_EQ(f.Children().back(), f.sPanel1);  // above the settings panel

    Slide(*f.tmr6, 35,
          {{1, 218, 350},
           {10, 38, 332},
           {11, 33, 330},
           {14, 18, 324},
           {15, 17, 322},
           {26, 6, 300},
           {35, -3, 300}});
    EXPECT_FALSE(f.sButton7->Enabled());
    f.tmr6->Tick();  // the 36th tick stops
    ExpectOpen();
    EXPECT_EQ(f.Height(), 300);
    EXPECT_EQ(f.sPanel2->Height(), 152);
    EXPECT_EQ(f.sButton7->Top(), 117);
    EXPECT_EQ(f.sPanel1->Top(), 221);

    f.sPanel2->BringToFront();  // the slide-out must lift the credits panel again
    f.sButton7->Click();
    EXPECT_EQ(f.Children().back(), f.sPanel1);
    EXPECT_TRUE(f.sButton5->Visible());
    EXPECT_FALSE(f.sButton5->Enabled());
    Slide(
        *f.tmr7, 48,
        {{1, -23, 302}, {9, -183, 318}, {10, -188, 320}, {13, -203, 326}, {26, -216, 352}, {48, -238, 352}});
    f.tmr7->Tick();
    ExpectClosed(352);
    EXPECT_EQ(f.sPanel2->Height(), 204);
    EXPECT_EQ(f.sButton7->Top(), 169);
    EXPECT_EQ(f.sPanel1->Top(), 273);
    EXPECT_EQ(os.replaceCalls, 0);  // closing the panel saves nothing
}

TEST_F(SettingsPanel, AfterLoading_SlidesBetween302And250) {
    os.Write(kSettingsPath, "[Settings]\r\nCheckBox4=1\r\n");
    Start();
    auto& f = Main();
    ASSERT_EQ(f.Height(), 302);
    f.sButton5->Click();
    Slide(*f.tmr6, 35, {{1, 218, 300}, {26, 6, 250}, {35, -3, 250}});
    f.tmr6->Tick();
    ExpectOpen();
    EXPECT_EQ(f.sPanel2->Height(), 161);
    EXPECT_EQ(f.sButton7->Top(), 117);
    EXPECT_EQ(f.sButton7->Height(), 35);

    f.sButton7->Click();
    Slide(*f.tmr7, 48, {{1, -23, 252}, {26, -216, 302}, {48, -238, 302}});
    f.tmr7->Tick();
    ExpectClosed(302);
}

// A slide ends only when both the panel and the window have arrived: an odd or unusual height
// keeps it going after the panel has stopped, and the slide-out ends on the exact closed height.
TEST_F(SettingsPanel, StopTests_WaitForBothThePanelAndTheHeight) {
    struct Case {
        bool in, credits;
        int height, stopTick, endHeight;
    };
    const Case cases[] = {
        {true, true, 400, 51, 300},   // 50 ticks of shrinking, the panel is there after 35
        {true, false, 350, 51, 250},  //
        {true, true, 301, 36, 299},   // odd: one step below the open height
        {false, true, 200, 77, 352},  // 76 ticks of growing, the panel is gone after 48
        {false, true, 301, 49, 352},  // odd: grows to 353, then set to 352
        {false, false, 251, 49, 302},
    };
    Start();
    auto& f = Main();
    for (const Case& c : cases) {
        f.sPanel1->SetVisible(c.credits);
        f.SetHeight(c.height);
        f.sPanel2->SetLeft(c.in ? 238 : -3);
        if (c.in)
            f.OpenSettingsPanel();
        else
            f.CloseSettingsPanel();
        ui::TTimer& timer = c.in ? *f.tmr6 : *f.tmr7;
        int stopTick = 0;
        for (int t = 1; t <= 200 && !stopTick; ++t) {
            timer.Tick();
            if (!timer.Enabled()) stopTick = t;
        }
        const std::string label = std::string(c.in ? "in from " : "out from ") + std::to_string(c.height);
        EXPECT_EQ(stopTick, c.stopTick) << label;
        EXPECT_EQ(f.Height(), c.endHeight) << label;
        EXPECT_EQ(f.sPanel2->Left(), c.in ? -3 : 238) << label;
        EXPECT_EQ(f.sButton7->Enabled(), c.in) << label;
        EXPECT_EQ(f.sButton5->Enabled(), !c.in) << label;
    }
}

TEST_F(SettingsPanel, PanelControls_StayUsable_WhileSliding) {
    Start();
    auto& f = Main();
    f.sButton5->Click();
    Run(10 * 16);
    ASSERT_TRUE(f.tmr6->Enabled());
    f.sComboBox5->SelectItem(3);  // "Black"
    EXPECT_EQ(f.sSkinManager1.SkinName(), "Black Box (internal)");
    f.sCheckBox4->MouseUp(ui::MouseButton::Left, 1, 1);
    EXPECT_NE(os.Read(kSettingsPath).find("CheckBox4=1\r\n"), std::string::npos);
    Run(30 * 16);
    ASSERT_TRUE(f.sButton7->Enabled());

    f.sButton7->Click();
    Run(10 * 16);
    ASSERT_TRUE(f.tmr7->Enabled());
    f.sComboBox5->SelectItem(1);  // "LikeOpera"
    EXPECT_EQ(f.sSkinManager1.SkinName(), "LikeOperaStyle (internal)");
    f.sButton8->Click();  // the on/off hotkey's button opens the key chooser
    EXPECT_TRUE(program.Form2->Visible());
    program.Form2->sButton2->Click();
    Run(45 * 16);
    EXPECT_EQ(f.sPanel2->Left(), 238);
    EXPECT_TRUE(f.sButton5->Enabled());
}

TEST_F(SettingsPanel, RunsAtTheDisplayPace_OnTheLoop) {
    Start();
    Main().sButton5->Click();
    Run(36 * 16);
    EXPECT_EQ(Main().sPanel2->Left(), -3);
    EXPECT_TRUE(Main().sButton7->Enabled());
}

}  // namespace
}  // namespace tappero::test
