#include "Fixture.h"

namespace tappero::test {
namespace {

struct Checkpoint {
    int tick, left, height;
};

class SettingsPanel : public NotStarted {
protected:
    // Runs the slide timer `ticks` times, checking the panel's Left and the window's height at
    // the given ticks.
    void Slide(ui::TTimer& timer, int ticks, std::initializer_list<Checkpoint> checkpoints) {
        auto next = checkpoints.begin();
        for (int t = 1; t <= ticks; ++t) {
            ASSERT_TRUE(timer.Enabled()) << "tick " << t;
            timer.Tick();
            if (next != checkpoints.end() && next->tick == t) {
                EXPECT_EQ(Main().sPanel2->Left(), next->left) << "tick " << t;
                EXPECT_EQ(Main().Height(), next->height) << "tick " << t;
                ++next;
            }
        }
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
    EXPECT_FALSE(f.tmr6->Enabled());
    EXPECT_TRUE(f.sButton7->Enabled());
    EXPECT_EQ(f.sPanel2->Height(), 152);
    EXPECT_EQ(f.sButton7->Top(), 117);
    EXPECT_EQ(f.sPanel1->Top(), 221);

    f.sButton7->Click();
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
    EXPECT_TRUE(f.sButton7->Enabled());
    EXPECT_EQ(f.sPanel2->Height(), 161);
    EXPECT_EQ(f.sButton7->Top(), 117);
    EXPECT_EQ(f.sButton7->Height(), 35);

    f.sButton7->Click();
    Slide(*f.tmr7, 48, {{1, -23, 252}, {26, -216, 302}, {48, -238, 302}});
    f.tmr7->Tick();
    ExpectClosed(302);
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
