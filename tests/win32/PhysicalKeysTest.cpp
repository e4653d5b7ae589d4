// The key table that the low-level hooks keep: GetKeyState's two bits, the generic modifiers,
// and the input that must never count.
// clang-format off
#include "Win32.h"
// clang-format on

#include <gtest/gtest.h>
#include <wtsapi32.h>

#include <functional>
#include <vector>

#include "PhysicalKeys.h"

namespace tappero::win32 {
namespace {

struct Step {
    int vk;
    bool down;
};

struct Reading {
    int vk;
    int16_t state;
};

struct TableCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<Reading> expect;
};

class KeyTableCases : public ::testing::TestWithParam<TableCase> {};

TEST_P(KeyTableCases, ReadsAsGetKeyStateDoes) {
    PhysicalKeys keys;
    for (const Step& s : GetParam().steps) keys.KeyEvent(s.vk, s.down);
    for (const Reading& r : GetParam().expect) EXPECT_EQ(keys.GetKeyState(r.vk), r.state) << "key " << r.vk;
}

constexpr int16_t kDownToggled = static_cast<int16_t>(0xFF81);
constexpr int16_t kDown = static_cast<int16_t>(0xFF80);

INSTANTIATE_TEST_SUITE_P(
    PhysicalKeys, KeyTableCases,
    ::testing::Values(
        TableCase{"UntouchedKeys_ReadUp_WithAClearToggleBit", {}, {{'F', 0}, {VK_F6, 0}, {1, 0}}},
        TableCase{"APress_SetsTheSign_AndFlipsTheToggle", {{'F', true}}, {{'F', kDownToggled}}},
        TableCase{"TheRelease_KeepsTheFlippedToggle", {{'F', true}, {'F', false}}, {{'F', 1}}},
        TableCase{"ASecondPress_FlipsItBack", {{'F', true}, {'F', false}, {'F', true}}, {{'F', kDown}}},
        TableCase{"RepeatedKeyDownsOfAHeldKey_AreNoNewPress",
                  {{'F', true}, {'F', true}, {'F', true}, {'F', false}},
                  {{'F', 1}}},
        TableCase{"ALeftShift_DrivesTheGenericShift",
                  {{VK_LSHIFT, true}},
                  {{VK_LSHIFT, kDownToggled}, {VK_SHIFT, kDownToggled}, {VK_RSHIFT, 0}}},
        TableCase{"TheGenericKey_StaysDownWhileEitherSideIs_AndCountsOnePress",
                  {{VK_LCONTROL, true}, {VK_RCONTROL, true}, {VK_LCONTROL, false}},
                  {{VK_CONTROL, kDownToggled}, {VK_LCONTROL, 1}, {VK_RCONTROL, kDownToggled}}},
        TableCase{"TheGenericKey_GoesUpWithTheLastSide",
                  {{VK_LMENU, true}, {VK_RMENU, true}, {VK_LMENU, false}, {VK_RMENU, false}},
                  {{VK_MENU, 1}}},
        TableCase{"EachPressOfTheGenericKeyFromUp_FlipsItsToggle",
                  {{VK_RSHIFT, true}, {VK_RSHIFT, false}, {VK_LSHIFT, true}, {VK_LSHIFT, false}},
                  {{VK_SHIFT, 0}, {VK_LSHIFT, 1}, {VK_RSHIFT, 1}}},
        TableCase{"Code0AndCodesOutside0To255_NeverReadAsHeld",
                  {{0, true}, {256, true}, {-1, true}},
                  {{0, 0}, {256, 0}, {-1, 0}, {0x7FFFFFFF, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PhysicalKeys, InjectedAndOwnTaggedKeys_AreNeverCounted) {
    PhysicalKeys keys;
    KBDLLHOOKSTRUCT injected{'F', 0, LLKHF_INJECTED, 0, 0};
    KBDLLHOOKSTRUCT lowerInjected{'F', 0, LLKHF_INJECTED | LLKHF_LOWER_IL_INJECTED, 0, 0};
    KBDLLHOOKSTRUCT tagged{'F', 0, 0, 0, kOwnInputTag};
    keys.KeyboardHookEvent(WM_KEYDOWN, injected);
    keys.KeyboardHookEvent(WM_KEYDOWN, lowerInjected);
    keys.KeyboardHookEvent(WM_KEYDOWN, tagged);
    EXPECT_EQ(keys.GetKeyState('F'), 0);
    EXPECT_EQ(keys.Version(), 0u);

    KBDLLHOOKSTRUCT physical{'F', 0, 0, 0, 0};
    keys.KeyboardHookEvent(WM_SYSKEYDOWN, physical);  // with Alt held
    EXPECT_EQ(keys.GetKeyState('F'), kDownToggled);
    keys.KeyboardHookEvent(WM_KEYUP, tagged);  // our own release must not end the user's hold
    EXPECT_EQ(keys.GetKeyState('F'), kDownToggled);
    keys.KeyboardHookEvent(WM_SYSKEYUP, physical);
    EXPECT_EQ(keys.GetKeyState('F'), 1);
}

TEST(PhysicalKeys, MouseButtons_MapToTheirCodes_AndSynthesizedClicksDoNotCount) {
    if (::GetSystemMetrics(SM_SWAPBUTTON)) GTEST_SKIP() << "buttons swapped on this machine";
    PhysicalKeys keys;
    MSLLHOOKSTRUCT physical{};
    MSLLHOOKSTRUCT injected{};
    injected.flags = LLMHF_INJECTED;
    MSLLHOOKSTRUCT tagged{};
    tagged.dwExtraInfo = kOwnInputTag;
    MSLLHOOKSTRUCT x2{};
    x2.mouseData = XBUTTON2 << 16;
    MSLLHOOKSTRUCT x1{};
    x1.mouseData = XBUTTON1 << 16;

    keys.MouseHookEvent(WM_LBUTTONDOWN, injected);
    keys.MouseHookEvent(WM_RBUTTONDOWN, tagged);
    EXPECT_EQ(keys.GetKeyState(VK_LBUTTON), 0);
    EXPECT_EQ(keys.GetKeyState(VK_RBUTTON), 0);

    keys.MouseHookEvent(WM_LBUTTONDOWN, physical);
    keys.MouseHookEvent(WM_RBUTTONDOWN, physical);
    keys.MouseHookEvent(WM_MBUTTONDOWN, physical);
    keys.MouseHookEvent(WM_XBUTTONDOWN, x1);
    keys.MouseHookEvent(WM_XBUTTONDOWN, x2);
    EXPECT_EQ(keys.GetKeyState(1), kDownToggled);
    EXPECT_EQ(keys.GetKeyState(2), kDownToggled);
    EXPECT_EQ(keys.GetKeyState(4), kDownToggled);
    EXPECT_EQ(keys.GetKeyState(5), kDownToggled);
    EXPECT_EQ(keys.GetKeyState(6), kDownToggled);

    // A synthesized release of the left button leaves the user's held button down.
    keys.MouseHookEvent(WM_LBUTTONUP, injected);
    EXPECT_EQ(keys.GetKeyState(1), kDownToggled);
    keys.MouseHookEvent(WM_LBUTTONUP, physical);
    keys.MouseHookEvent(WM_XBUTTONUP, x2);
    EXPECT_EQ(keys.GetKeyState(1), 1);
    EXPECT_EQ(keys.GetKeyState(6), 1);
    EXPECT_EQ(keys.GetKeyState(5), kDownToggled);
}

TEST(PhysicalKeys, EveryChange_BumpsTheVersionAndSignals_ButRepeatsAndMovesDoNot) {
    PhysicalKeys keys;
    ASSERT_EQ(::WaitForSingleObject(keys.ChangedEvent(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    keys.KeyEvent('F', true);
    EXPECT_EQ(keys.Version(), 1u);
    EXPECT_EQ(::WaitForSingleObject(keys.ChangedEvent(), 0), WAIT_OBJECT_0);

    keys.KeyEvent('F', true);  // auto-repeat
    MSLLHOOKSTRUCT move{};
    keys.MouseHookEvent(WM_MOUSEMOVE, move);
    EXPECT_EQ(keys.Version(), 1u);
    EXPECT_EQ(::WaitForSingleObject(keys.ChangedEvent(), 0), static_cast<DWORD>(WAIT_TIMEOUT));

    keys.KeyEvent(VK_LSHIFT, true);  // one change of the table, two entries
    EXPECT_EQ(keys.Version(), 2u);
}

// A release made where the hooks cannot see it (the secure desktop, a locked session) must not
// leave a key held and the program clicking.
TEST(PhysicalKeys, SessionNotices_ForgetEveryHeldKey_ButKeepTheToggles) {
    PhysicalKeys keys;
    ASSERT_TRUE(keys.Start());
    ASSERT_NE(keys.NoticeWindow(), nullptr);
    keys.KeyEvent('F', true);
    keys.KeyEvent(VK_LBUTTON, true);
    keys.KeyEvent(VK_LSHIFT, true);
    keys.KeyEvent('G', true);
    keys.KeyEvent('G', false);
    const uint32_t before = keys.Version();

    ::SendMessageW(keys.NoticeWindow(), WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 0);

    EXPECT_EQ(keys.GetKeyState('F'), 1);
    EXPECT_EQ(keys.GetKeyState(VK_LBUTTON), 1);
    EXPECT_EQ(keys.GetKeyState(VK_LSHIFT), 1);
    EXPECT_EQ(keys.GetKeyState(VK_SHIFT), 1);
    EXPECT_EQ(keys.GetKeyState('G'), 1);
    EXPECT_EQ(keys.Version(), before + 1);
    // Nothing held: nothing changes, and the tick scheduler is not woken.
    ::SendMessageW(keys.NoticeWindow(), WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 0);
    EXPECT_EQ(keys.Version(), before + 1);
    // The next press counts as usual.
    keys.KeyEvent('F', true);
    EXPECT_EQ(keys.GetKeyState('F'), kDown);
}

TEST(PhysicalKeys, HooksThatMissedInput_AreInstalledAgain_AndHeldKeysForgotten) {
    EXPECT_FALSE(PhysicalKeys::HooksMissedInput(5000, 5000));
    EXPECT_FALSE(PhysicalKeys::HooksMissedInput(5000, 6000));  // the hook heard later input
    EXPECT_FALSE(PhysicalKeys::HooksMissedInput(5900, 5000));  // within a second
    EXPECT_TRUE(PhysicalKeys::HooksMissedInput(6001, 5000));
    EXPECT_TRUE(PhysicalKeys::HooksMissedInput(2000, 0xFFFFFF00u));  // across the wrap of the tick count

    PhysicalKeys keys;
    ASSERT_TRUE(keys.Start());
    keys.KeyEvent('F', true);
    const uint32_t version = keys.Version();
    auto waitFor = [](const std::function<bool()>& done) {
        for (int i = 0; i < 200 && !done(); ++i) ::Sleep(5);
    };

    keys.RequestHookCheck(::GetTickCount());  // input the hooks could have heard: all is well
    ::Sleep(100);
    EXPECT_EQ(keys.Reinstalls(), 0u);
    // Nor do the regular checks, on the system's own record of input, find anything amiss.
    ::Sleep(2200);
    EXPECT_EQ(keys.Reinstalls(), 0u);
    EXPECT_EQ(keys.GetKeyState('F'), kDownToggled);

    keys.RequestHookCheck(::GetTickCount() + 5000);  // the system saw input the hooks never did
    waitFor([&] { return keys.Reinstalls() == 1; });
    EXPECT_EQ(keys.Reinstalls(), 1u);
    EXPECT_EQ(keys.GetKeyState('F'), 1);
    EXPECT_GT(keys.Version(), version);
    keys.Stop();
}

}  // namespace
}  // namespace tappero::win32
