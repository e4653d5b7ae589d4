// The key table that both platforms' input threads feed: releases that only the system's own key
// state tells of.
#include <gtest/gtest.h>

#include <initializer_list>

#include "platform/KeyTable.h"

namespace tappero::platform {
namespace {

constexpr int kShift = 0x10, kLeftShift = 0xA0, kRightShift = 0xA1;

std::bitset<256> Codes(std::initializer_list<int> vks) {
    std::bitset<256> bits;
    for (int vk : vks) bits.set(static_cast<size_t>(vk));
    return bits;
}

TEST(KeyTable, KeysTheSystemReportsUp_GoUp_OthersStay) {
    KeyTable table;
    for (int vk : {int{'F'}, int{'G'}, kLeftShift, kRightShift, 5}) table.KeyEvent(vk, true);
    const uint32_t version = table.Version();
    const std::bitset<256> known = Codes({'F', 'G', 'H', kLeftShift, kRightShift, 1, 2, 4});

    // The system agrees: nothing changes. Keys it cannot tell of (the side button 5) stay as
    // they are, and nothing it reports down is pressed.
    EXPECT_FALSE(table.ReleaseKeysReportedUp(known, Codes({'F', 'G', 'H', kLeftShift, kRightShift})));
    EXPECT_EQ(table.Version(), version);
    EXPECT_GE(table.Read('H'), 0);

    // F and the left Shift went up where nobody heard: they go up, the generic Shift stays down
    // while the right one is held.
    EXPECT_TRUE(table.ReleaseKeysReportedUp(known, Codes({'G', kRightShift})));
    EXPECT_GE(table.Read('F'), 0);
    EXPECT_GE(table.Read(kLeftShift), 0);
    EXPECT_LT(table.Read(kShift), 0);
    EXPECT_LT(table.Read('G'), 0);
    EXPECT_LT(table.Read(5), 0);
    EXPECT_GT(table.Version(), version);

    EXPECT_TRUE(table.ReleaseKeysReportedUp(known, Codes({})));
    EXPECT_GE(table.Read(kShift), 0);
    EXPECT_TRUE(table.AnyDown()) << "the side button is still held";
    table.KeyEvent(5, false);
    EXPECT_FALSE(table.AnyDown());
}

}  // namespace
}  // namespace tappero::platform
