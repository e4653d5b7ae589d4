// The model's rules on their own, with no window: what is saved when, what a failed step leaves
// behind, and what the input ticks count as a change.
#include <gtest/gtest.h>

#include "model/Model.h"
#include "model/SettingsFile.h"
#include "platform/Changes.h"
#include "platform/Error.h"
#include "platform/fake/FakePlatform.h"

namespace tappero::test {
namespace {

constexpr const char* kSettingsPath = "C:\\Users\\tester\\AppData\\Roaming\\Tappeero\\Settings.ini";

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override { model.FindDataFolder(); }
    SettingsFile Saved() const { return SettingsFile::Parse(os.Read(kSettingsPath)); }

    fake::FakePlatform os;
    Model model{os.Get()};
};

TEST_F(ModelTest, ABadRightDelay_LeavesTheLeftOneTaken_AndSavesNothing_TillTheNextSaveWritesBothTexts) {
    EXPECT_THROW(model.ChooseDelays("10", "abc"), Error);
    EXPECT_EQ(model.settings.Delay, 10);
    EXPECT_EQ(model.settings.Delay2, 50);
    EXPECT_FALSE(os.FileExists(kSettingsPath));

    model.SaveSettings();  // the lists still show what the user chose
    EXPECT_EQ(Saved().Delay, "10");
    EXPECT_EQ(Saved().Delay2, "abc");

    EXPECT_THROW(model.ChooseDelays("x", "20"), Error);  // a bad left one takes nothing
    EXPECT_EQ(model.settings.Delay, 10);
    EXPECT_EQ(model.settings.Delay2, 50);
}

TEST_F(ModelTest, ABoxTick_TakesEffectAtOnce_ButIsShownAndSavedOnlyAtTheRelease) {
    int refreshes = 0;
    model.OnChanged = [&] { ++refreshes; };
    model.TickChannels(false, true);
    model.TickAutoLoad(true);
    EXPECT_FALSE(model.leftEnabled);
    EXPECT_TRUE(model.rightEnabled);
    EXPECT_EQ(refreshes, 0);
    EXPECT_FALSE(os.FileExists(kSettingsPath));

    model.ChannelBoxReleased();
    EXPECT_EQ(refreshes, 2);  // the release, then the save
    EXPECT_FALSE(Saved().CheckBox1);
    EXPECT_TRUE(Saved().CheckBox2);
    EXPECT_TRUE(Saved().CheckBox4);  // whatever the ticks are at that moment
}

TEST_F(ModelTest, BusyKeys_ComeFromTheFile_UnlessTheLoadOfferStands) {
    os.Write(kSettingsPath, "[Settings]\r\nKey=300\r\nKey2=-1\r\nglobalkey=118\r\nfastawpkey=51\r\n");
    model.settings = {90, 88, 50, 50, 0, 117};

    // The left-click key counts by its low 8 bits; the others only as real key codes.
    const std::bitset<256> fromFile = model.BusyKeys();
    EXPECT_EQ(fromFile.count(), 3u);
    EXPECT_TRUE(fromFile.test(300 & 0xFF));
    EXPECT_TRUE(fromFile.test(118));
    EXPECT_TRUE(fromFile.test(51));

    model.loadOffer = true;  // the file holds settings this run has not taken
    const std::bitset<256> own = model.BusyKeys();
    EXPECT_EQ(own.count(), 4u);
    for (int code : {90, 88, 0, 117}) EXPECT_TRUE(own.test(code)) << code;
}

TEST_F(ModelTest, ASkinName_IsTakenOnlyExactly_AndTheTextIsKeptEitherWay) {
    struct Case {
        const char* text;
        Skin skin;  // after starting from Black
    };
    for (const Case& c :
         {Case{"Pulsar", Skin::Pulsar}, Case{"LikeOpera", Skin::LikeOpera}, Case{"pulsar", Skin::Black},
          Case{"Sky", Skin::Black}, Case{"Autumn ", Skin::Black}}) {
        model.skin = Skin::Black;
        model.ChooseSkin(c.text);
        EXPECT_EQ(model.skin, c.skin) << c.text;
        EXPECT_EQ(Saved().Skin, c.text);
    }
}

TEST_F(ModelTest, ARequestedKey_LandsInItsSlot_TheLaterOfTwoPostsWinning_AndIsSaved) {
    int collected = 0;
    model.OnKeyCollected = [&] { ++collected; };
    EXPECT_FALSE(model.CollectPostedKey());  // nothing posted, nothing happens

    model.RequestKey(KeySlot::FastAwp);
    model.PostKey(49);
    model.PostKey(50);
    EXPECT_TRUE(model.CollectPostedKey());
    EXPECT_FALSE(model.CollectPostedKey());
    EXPECT_EQ(collected, 1);
    EXPECT_EQ(model.settings.fastawpkey, 50);
    EXPECT_EQ(model.settings.Key, 0);
    EXPECT_EQ(Saved().fastawpkey, 50);
}

TEST_F(ModelTest, RefusedClicks_AreToldOnce_UntilTheAutomationIsSwitchedOnAgain) {
    model.settings.Key = 'Z';
    model.SwitchByButton(true);
    os.Press('Z');
    for (int i = 0; i < 3; ++i) {
        os.refusedEvents += 2;
        model.LeftChannelTick();
    }
    ASSERT_EQ(os.notices.size(), 1u);
    EXPECT_EQ(os.notices[0].second, kInputRefusedNotice);

    model.SwitchByButton(false);
    model.SwitchByButton(true);
    model.LeftChannelTick();  // taken this time: nothing to say
    EXPECT_EQ(os.notices.size(), 1u);
    os.refusedEvents += 2;
    model.LeftChannelTick();
    EXPECT_EQ(os.notices.size(), 2u);
}

// On X11 (and below it, through evdev) a click of a button the player holds reaches no window: a channel
// whose key is the very button it clicks sends nothing there (its waits would only hold up the other ticks)
// and says why.
TEST_F(ModelTest, OnX11_AChannelKeyedToTheButtonItClicks_SendsNothing_AndSaysWhyOnce) {
    struct Case {
        platform::InputSystem system;
        bool right;
        int32_t key;
        bool clicks;
    };
    const Case cases[] = {
        {platform::InputSystem::X11, false, platform::VK_LBUTTON, false},
        {platform::InputSystem::X11, true, platform::VK_RBUTTON, false},
        {platform::InputSystem::X11, true, platform::VK_LBUTTON, true},  // another button: fine
        {platform::InputSystem::X11, false, platform::VK_RBUTTON, true},
        {platform::InputSystem::Evdev, false, platform::VK_LBUTTON, false},
        {platform::InputSystem::Evdev, true, platform::VK_LBUTTON, true},
        {platform::InputSystem::Windows, false, platform::VK_LBUTTON, true},
    };
    for (const Case& c : cases) {
        fake::FakePlatform os;
        os.inputSystem = c.system;
        Model model{os.Get()};
        model.FindDataFolder();
        (c.right ? model.settings.Key2 : model.settings.Key) = c.key;
        model.TickChannels(true, true);
        model.SwitchByButton(true);
        os.Press(c.key);
        for (int i = 0; i < 3; ++i) c.right ? model.RightChannelTick() : model.LeftChannelTick();
        SCOPED_TRACE(testing::Message() << "right " << c.right << ", key " << c.key);
        EXPECT_EQ(model.ClicksOwnTrigger(c.right), !c.clicks);
        EXPECT_EQ(os.inputBatches, c.clicks ? 3 : 0);
        ASSERT_EQ(os.notices.size(), c.clicks ? 0u : 1u);
        if (!c.clicks)
            EXPECT_EQ(os.notices[0].second,
                      c.system == platform::InputSystem::Evdev ? kOwnTriggerNoticeEvdev : kOwnTriggerNotice);
    }
}

// The input ticks may park after a round that counted no change; the model must count every
// change of what it remembers of the keys, or a parked tick would miss the hotkey's release.
TEST_F(ModelTest, AnInputTickCountsAChange_ExactlyWhenItChangedWhatItRemembers) {
    auto changesOf = [](const std::function<void()>& tick) {
        const uint64_t before = platform::ChangeCount();
        tick();
        return platform::ChangeCount() - before;
    };
    EXPECT_EQ(changesOf([&] { model.OnOffHotkeyTick(); }), 0u);
    EXPECT_EQ(changesOf([&] { model.FollowUpTick(); }), 0u);

    os.Tap(117);  // F6 pressed and released between two ticks
    EXPECT_GT(changesOf([&] { model.OnOffHotkeyTick(); }), 0u);
    EXPECT_TRUE(model.on);
    EXPECT_EQ(changesOf([&] { model.OnOffHotkeyTick(); }), 0u);

    os.Tap(platform::VK_LBUTTON);  // a manual click, with "Fast AWP" off: only remembered
    EXPECT_GT(changesOf([&] { model.FollowUpTick(); }), 0u);
    EXPECT_EQ(changesOf([&] { model.FollowUpTick(); }), 0u);
    EXPECT_TRUE(os.sent.empty());
}

// A system may call some keys otherwise (Linux: Super for the Windows key); everything that shows
// a key's name then says it its way, and the rest keeps the program's own names.
TEST(ModelKeyNames, FollowTheSystemsNamesWhereItHasThem) {
    struct SuperKeys : fake::FakePlatform {
        std::string SystemKeyName(int vk) override { return vk == 91 ? "LSuper" : ""; }
    } os;
    Model model{os.Get()};
    EXPECT_EQ(model.NameOfKey(91), "LSuper");
    EXPECT_EQ(model.NameOfKey('Z'), "Z");
    EXPECT_EQ(model.NameOfKey(0), "Выберите клавишу");
    EXPECT_EQ(model.NameOfKey(-1), "Unknown");
    model.settings.fastawpkey = 91;
    EXPECT_NE(model.FastAwpExplanation().find("\r\nLSuper\r\n"), std::string::npos);
}

}  // namespace
}  // namespace tappero::test
