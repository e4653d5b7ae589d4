// The fake platform stands in for Windows in every other test; these pin down the Windows
// behaviour that the tests rely on.
#include <gtest/gtest.h>

#include "platform/fake/FakePlatform.h"

namespace tappero::fake {
namespace {

TEST(FakePlatform, KeyState_HasTheDownAndToggleBitsOfWindows) {
    FakePlatform os;
    EXPECT_EQ(os.GetKeyState('A'), 0);
    os.Press('A');
    EXPECT_EQ(os.GetKeyState('A'), -127);
    os.Press('A');  // auto-repeat does not flip again
    EXPECT_EQ(os.GetKeyState('A'), -127);
    os.Release('A');
    EXPECT_EQ(os.GetKeyState('A'), 1);
    os.Press('A');
    EXPECT_EQ(os.GetKeyState('A'), -128);
    os.Release('A');
    EXPECT_EQ(os.GetKeyState('A'), 0);

    os.Press(0);
    for (int vk : {0, -1, 256, 304}) EXPECT_EQ(os.GetKeyState(vk), 0) << vk;
}

TEST(FakePlatform, SynthesizedInput_IsRecordedWithTheTime_AndLeavesTheKeyTable) {
    FakePlatform os;
    os.nowMs = 42;
    os.MouseClick(platform::MOUSEEVENTF_LEFTDOWN, platform::MOUSEEVENTF_LEFTUP);
    os.KeyTap('3', 4, 0);
    ASSERT_EQ(os.sent.size(), 4u);
    EXPECT_EQ(os.sent[0].atMs, 42);
    EXPECT_EQ(os.GetKeyState(platform::VK_LBUTTON), 0);
    EXPECT_EQ(os.GetKeyState('3'), 0);
}

TEST(FakePlatform, Expand_ReplacesKnownNamesInAnyCase_AndKeepsUnknownOnes) {
    FakePlatform os;
    EXPECT_EQ(os.Expand("%appdata%\\Tappeero"), "C:\\Users\\tester\\AppData\\Roaming\\Tappeero");
    EXPECT_EQ(os.Expand("%NOPE%\\%AppData%"), "%NOPE%\\C:\\Users\\tester\\AppData\\Roaming");
    EXPECT_EQ(os.Expand("100%"), "100%");
}

TEST(FakePlatform, Files_AreWindowsPathsComparedInAnyCase) {
    FakePlatform os;
    EXPECT_FALSE(os.WriteFile("C:\\Dir\\a.txt", "x"));  // no folder yet
    EXPECT_TRUE(os.CreateDirectory("C:\\Dir"));
    EXPECT_FALSE(os.CreateDirectory("C:\\Dir\\x\\y"));  // one level only
    EXPECT_TRUE(os.ReplaceFileAtomically("C:\\Dir\\a.txt", "one"));
    EXPECT_EQ(os.ReadFile("c:\\DIR\\A.TXT", 3), "one");
    EXPECT_EQ(os.ReadFile("c:\\DIR\\A.TXT", 2), std::nullopt);
    os.denyWrites.insert("C:\\DIR\\A.txt");
    EXPECT_FALSE(os.ReplaceFileAtomically("C:\\Dir\\a.txt", "two"));
    EXPECT_FALSE(os.WriteFile("C:\\Dir\\a.txt", "two"));
    EXPECT_EQ(os.Read("C:\\Dir\\a.txt"), "one");
}

}  // namespace
}  // namespace tappero::fake
