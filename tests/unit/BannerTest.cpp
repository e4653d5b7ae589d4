#include "Fixture.h"

namespace tappero::test {
namespace {

constexpr ui::Color kLime = 0x00FF00, kRed = 0x0000FF, kYellow = 0x00FFFF;
constexpr ui::Color kAqua = 0xFFFF00, kNavy = 0x800000, kBlue = 0xFF0000;

class Banner : public Started {
protected:
    ui::TLabel& Label() { return *Main().sLabel5; }
    void Tick() { Main().tmr4->Tick(); }
};

TEST_F(Banner, Scrolls_TwoPixelsLeft_AndReentersAt215) {
    struct Case {
        int from, to;
    };
    for (const Case c :
         {Case{0, -2}, Case{-214, -216}, Case{-216, 215}, Case{-215, 215}, Case{215, 213}, Case{1, -1}}) {
        Label().SetLeft(c.from);
        Tick();
        EXPECT_EQ(Label().Left(), c.to) << "from " << c.from;
    }
}

TEST_F(Banner, FullPass_Takes216Ticks) {
    Label().SetLeft(215);
    int lowest = 215;
    for (int i = 1; i < 216; ++i) {
        Tick();
        ASSERT_NE(Label().Left(), 215) << "tick " << i;
        lowest = std::min(lowest, Label().Left());
    }
    Tick();
    EXPECT_EQ(Label().Left(), 215);
    EXPECT_EQ(lowest, -215);
}

TEST_F(Banner, RunsAtTheDisplayPace) {
    Run(160);  // ten display frames
    EXPECT_EQ(Label().Left(), -20);
}

TEST_F(Banner, TextAndColour_FollowKeysStateAndSkin) {
    struct Case {
        Skin skin;
        int32_t key, key2;
        bool on;
        const char* text;
        ui::Color color;
    };
    const Case cases[] = {
        {Skin::AutumnSky, 0, 0, false, "ВЫБЕРИТЕ КЛАВИШИ", kYellow},
        {Skin::AutumnSky, 0, 0, true, "ВЫБЕРИТЕ КЛАВИШИ", kYellow},
        {Skin::AutumnSky, 'Z', 0, false, "ВЫКЛЮЧЕН", kRed},
        {Skin::AutumnSky, 0, 'X', true, "ВКЛЮЧЕН", kLime},
        {Skin::Black, 'Z', 'X', true, "ВКЛЮЧЕН", kLime},
        {Skin::Black, 0, 0, false, "ВЫБЕРИТЕ КЛАВИШИ", kYellow},
        {Skin::Pulsar, 'Z', 'X', false, "ВЫКЛЮЧЕН", kNavy},
        {Skin::LikeOpera, 'Z', 'X', true, "ВКЛЮЧЕН", kAqua},
        {Skin::LikeOpera, 0, 0, true, "ВЫБЕРИТЕ КЛАВИШИ", kBlue},
    };
    for (const Case& c : cases) {
        program.model.settings.Key = c.key;
        program.model.settings.Key2 = c.key2;
        program.model.skin = c.skin;
        program.model.on = c.on;
        Tick();
        const std::string what = std::string(InfoOf(c.skin).listName) + " " + std::to_string(c.key) + " " +
                                 std::to_string(c.key2) + " " + std::to_string(c.on);
        EXPECT_EQ(Label().Caption(), c.text) << what;
        EXPECT_EQ(Label().FontColor(), c.color) << what;
    }
}

TEST_F(Banner, AsksForKeys_InYellow_FromTheFirstTick) {
    EXPECT_EQ(Label().Caption(), "ВЫКЛЮЧЕН");  // as designed, before any tick
    EXPECT_EQ(Label().FontColor(), kRed);
    Run(1);
    EXPECT_EQ(Label().Caption(), "ВЫБЕРИТЕ КЛАВИШИ");
    EXPECT_EQ(Label().FontColor(), kYellow);
}

TEST_F(Banner, HiddenWindow_KeepsScrolling_ButLeavesTextAndColour) {
    Main().Hide();
    Main().sButton1->Click();
    program.model.settings.Key = 'Z';
    Tick();
    EXPECT_EQ(Label().Left(), -2);
    EXPECT_EQ(Label().Caption(), "ВЫКЛЮЧЕН");
    EXPECT_EQ(Label().FontColor(), kRed);

    Main().Show();
    Tick();
    EXPECT_EQ(Label().Caption(), "ВКЛЮЧЕН");
}

}  // namespace
}  // namespace tappero::test
