// clang-format off
#include <gtest/gtest.h>  // before Xlib, whose macros (None, Status, Bool) break its templates
// clang-format on

#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <chrono>
#include <thread>

#include "Hands.h"
#include "PhysicalKeys.h"

namespace tappero::x11 {
namespace {

using testing::Hands;

constexpr int kDown = -128;  // 0xFF80 as int16_t

// The input thread takes events on its own; give it a moment to read what the server sent.
template <class Condition>
bool Eventually(Condition condition) {
    for (int i = 0; i < 200; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

class PhysicalKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(hands.ok()) << "Xvfb's own keyboard and mouse devices were not found";
        ASSERT_TRUE(keys.Start());
    }
    // Settles what came before: a change made now is the next one the table sees.
    void Quiet() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

    Hands hands;
    PhysicalKeys keys;
};

TEST_F(PhysicalKeysTest, KeysAndButtonsOfTheHands_ReadAsGetKeyStateDoes) {
    EXPECT_GE(keys.PhysicalDevices(), 2);
    const int16_t before = keys.GetKeyState('F');
    hands.Key(XK_f, true);
    ASSERT_TRUE(Eventually([&] { return keys.GetKeyState('F') < 0; }));
    EXPECT_EQ(keys.GetKeyState('F') & 1, (before & 1) ^ 1) << "a press flips the toggle bit";
    hands.Key(XK_f, false);
    ASSERT_TRUE(Eventually([&] { return keys.GetKeyState('F') >= 0; }));

    // Xvfb's mouse has no side buttons; the table test covers them.
    struct Case {
        unsigned button;
        int vk;
    } buttons[] = {{1, 1}, {3, 2}, {2, 4}};
    for (const Case& c : buttons) {
        hands.Button(c.button, true);
        EXPECT_TRUE(Eventually([&] { return (keys.GetKeyState(c.vk) & kDown) == kDown; }))
            << "button " << c.button;
        hands.Button(c.button, false);
        EXPECT_TRUE(Eventually([&] { return keys.GetKeyState(c.vk) >= 0; })) << "button " << c.button;
    }

    hands.Key(XK_Shift_R, true);
    ASSERT_TRUE(Eventually([&] { return keys.GetKeyState(0xA1) < 0; }));
    EXPECT_LT(keys.GetKeyState(0x10), 0) << "a sided Shift also holds the generic one";
    hands.Key(XK_Shift_R, false);
    ASSERT_TRUE(Eventually([&] { return keys.GetKeyState(0x10) >= 0; }));
}

// xdotool, other clickers and our own clicks come through XTest's virtual devices: they must never
// read as held, or the program would click on its own clicks.
TEST_F(PhysicalKeysTest, SynthesizedInput_ChangesNothing) {
    Quiet();
    const uint32_t version = keys.Version();
    hands.SyntheticKey(XK_g, true);
    hands.SyntheticButton(1, true);
    hands.SyntheticButton(3, true);
    // A physical key afterwards proves that the thread has read all of the synthetic ones.
    hands.Key(XK_h, true);
    ASSERT_TRUE(Eventually([&] { return keys.GetKeyState('H') < 0; }));
    EXPECT_GE(keys.GetKeyState('G'), 0);
    EXPECT_GE(keys.GetKeyState(1), 0);
    EXPECT_GE(keys.GetKeyState(2), 0);
    EXPECT_EQ(keys.Version(), version + 1) << "only the physical press changed the table";
    hands.SyntheticKey(XK_g, false);
    hands.SyntheticButton(1, false);
    hands.SyntheticButton(3, false);
    hands.Key(XK_h, false);
    ASSERT_TRUE(Eventually([&] { return keys.GetKeyState('H') >= 0; }));
}

TEST_F(PhysicalKeysTest, EveryChange_SignalsTheChangedFd_RepeatsDoNot) {
    Quiet();
    keys.Changed().Clear();
    const uint32_t version = keys.Version();
    hands.Key(XK_j, true);
    hands.Key(XK_j, true);  // auto-repeat sends more presses
    ASSERT_TRUE(Eventually([&] { return keys.GetKeyState('J') < 0; }));
    Quiet();
    EXPECT_EQ(keys.Version(), version + 1);
    uint64_t count = 0;
    EXPECT_EQ(::read(keys.Changed().Get(), &count, sizeof count), static_cast<ssize_t>(sizeof count));
    hands.Key(XK_j, false);
    ASSERT_TRUE(Eventually([&] { return keys.GetKeyState('J') >= 0; }));
}

// A device that goes away takes the releases of its held keys with it: the table forgets them.
TEST_F(PhysicalKeysTest, DevicesComingAndGoing_AreReadAgain_AndAGoneOneReleasesHeldKeys) {
    const int physical = keys.PhysicalDevices();
    hands.Key(XK_k, true);
    ASSERT_TRUE(Eventually([&] { return keys.GetKeyState('K') < 0; }));

    Display* d = hands.display();
    XIAddMasterInfo add{XIAddMaster, const_cast<char*>("tappero test"), True, True};
    XIChangeHierarchy(d, reinterpret_cast<XIAnyHierarchyChangeInfo*>(&add), 1);
    XSync(d, False);
    int count = 0, pointer = 0;
    XIDeviceInfo* devices = XIQueryDevice(d, XIAllMasterDevices, &count);
    for (int i = 0; i < count; ++i) {
        if (std::string(devices[i].name) == "tappero test pointer") pointer = devices[i].deviceid;
    }
    XIFreeDeviceInfo(devices);
    ASSERT_NE(pointer, 0);
    // The new master brings XTest devices of its own, which do not count.
    Quiet();
    EXPECT_EQ(keys.PhysicalDevices(), physical);
    EXPECT_LT(keys.GetKeyState('K'), 0) << "adding a device forgets nothing";

    XIRemoveMasterInfo remove{XIRemoveMaster, pointer, XIFloating, 0, 0};
    XIChangeHierarchy(d, reinterpret_cast<XIAnyHierarchyChangeInfo*>(&remove), 1);
    XSync(d, False);
    EXPECT_TRUE(Eventually([&] { return keys.GetKeyState('K') >= 0; }));
    hands.Key(XK_k, false);
}

// A release that went to a window no X client hears (under Xwayland, a native Wayland window that
// took the keyboard) shows only in the server's own key state. On Xvfb an XTest release of a key
// the hand holds does the same: the server's key goes up, no raw event of a hand's device says
// so. The table follows within 100 ms; keys and buttons the server still holds stay held.
TEST_F(PhysicalKeysTest, AReleaseOnlyTheServerSaw_EndsTheHeldKeyWithin100Ms) {
    hands.Key(XK_l, true);
    hands.Button(3, true);
    hands.Key(XK_f, true);
    ASSERT_TRUE(Eventually([&] { return keys.GetKeyState('F') < 0 && keys.GetKeyState(2) < 0; }));
    // Held long past several checks: the server agrees, nothing goes up.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_LT(keys.GetKeyState('F'), 0);
    const auto released = std::chrono::steady_clock::now();
    hands.SyntheticKey(XK_f, false);
    ASSERT_TRUE(Eventually([&] { return keys.GetKeyState('F') >= 0; }));
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - released).count();
    EXPECT_LE(ms, 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_LT(keys.GetKeyState('L'), 0) << "a key the server still holds stays held";
    EXPECT_LT(keys.GetKeyState(2), 0) << "a button the server still holds stays held";
    hands.Key(XK_f, false);
    hands.Button(3, false);
    hands.Key(XK_l, false);
    ASSERT_TRUE(Eventually([&] { return keys.GetKeyState('L') >= 0 && keys.GetKeyState(2) >= 0; }));
}

}  // namespace
}  // namespace tappero::x11
