#include <gtest/gtest.h>

#include "model/KeyName.h"
#include "model/Model.h"
#include "model/Update.h"
#include "platform/fake/FakePlatform.h"

namespace tappero {
namespace {

TEST(SendKey, ExtendedKeysCarryTheFlag_AndTheReleaseGoesWithThePress) {
    struct Case {
        uint8_t vk;
        uint32_t down, up;
    };
    for (const Case c :
         {Case{37, 1, 3}, Case{46, 1, 3}, Case{144, 1, 3}, Case{51, 0, 2}, Case{49, 0, 2}, Case{13, 0, 2}}) {
        fake::FakePlatform os;
        SendKeyTap(os, c.vk);
        EXPECT_EQ(os.inputBatches, 1);
        ASSERT_EQ(os.sent.size(), 2u);
        EXPECT_EQ(os.sent[0], (fake::InputEvent{fake::InputEvent::Key, c.down, c.vk, os.sent[0].scan}))
            << int(c.vk);
        EXPECT_EQ(os.sent[1], (fake::InputEvent{fake::InputEvent::Key, c.up, c.vk, os.sent[0].scan}))
            << int(c.vk);
    }
    fake::FakePlatform os;
    SendKeyTap(os, '3');
    EXPECT_EQ(os.sent[0].scan, 4);  // the scan code that the platform maps the key to
}

TEST(IsFullPath, TakesDriveAndUncPaths_NotWhatAnUnsetVariableLeaves) {
    for (const char* path : {"C:\\Users\\a\\AppData\\Roaming", "z:\\", "\\\\server\\share\\x"})
        EXPECT_TRUE(platform::IsFullWindowsPath(path)) << path;
    for (const char* path : {"%appdata%\\Tappeero", "", "C:", "C:Tappeero", "\\Tappeero", "\\\\", "1:\\x",
                             "Tappeero\\Settings.ini"})
        EXPECT_FALSE(platform::IsFullWindowsPath(path)) << path;
}

TEST(RandomDigits, DrawsDecimalDigits_AfterReseedingFromTheClock) {
    fake::FakePlatform os;
    Model program(os.Get());
    EXPECT_EQ(RandomDigits(program, 0), "");
    const std::string a = RandomDigits(program, 20);
    EXPECT_EQ(a.size(), 20u);
    EXPECT_EQ(a.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(RandomDigits(program, 20), a);  // same clock, same seed
    os.nowMs += 1;
    EXPECT_NE(RandomDigits(program, 20), a);
}

}  // namespace
}  // namespace tappero
