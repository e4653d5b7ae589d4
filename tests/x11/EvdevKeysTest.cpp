// The evdev reader's own plumbing, where no input device can be made (no uinput here): a folder it
// cannot watch is refused with the reason; nodes that are no input devices, coming and going while
// it reads, are passed over; it stops at once. What it does with real devices is tried in a
// virtual machine whose kernel has uinput.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "EvdevInput.h"

namespace tappero::x11 {
namespace {

TEST(EvdevKeys, AFolderItCannotWatch_IsRefusedWithTheReason) {
    EvdevKeys keys;
    EvdevCensus census;
    std::string why;
    EXPECT_FALSE(keys.Start("", CodeMap(), census, why, "/nonexistent/input"));
    EXPECT_NE(why.find("/nonexistent/input"), std::string::npos) << why;
    EXPECT_EQ(keys.ThreadId(), 0);
}

TEST(EvdevKeys, NodesThatAreNoDevices_ArePassedOver_AndItStopsAtOnce) {
    char folder[] = "/tmp/tappero-evdev-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string dir = folder;
    std::ofstream(dir + "/event0") << "not a device";
    std::ofstream(dir + "/mice") << "";
    {
        EvdevKeys keys;
        EvdevCensus census;
        std::string why;
        ASSERT_TRUE(keys.Start("", CodeMap(), census, why, dir)) << why;
        EXPECT_NE(keys.ThreadId(), 0);
        EXPECT_EQ(census.keyboards + census.pointers + census.refused, 0);
        // One comes and goes while it reads.
        std::ofstream(dir + "/event7") << "not a device either";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::unlink((dir + "/event7").c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (int vk = 1; vk <= 255; ++vk) EXPECT_GE(keys.GetKeyState(vk), 0);
        const auto before = std::chrono::steady_clock::now();
        keys.Stop();
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
        EXPECT_EQ(keys.ThreadId(), 0);
    }
    ::unlink((dir + "/event0").c_str());
    ::unlink((dir + "/mice").c_str());
    ::rmdir(folder);
}

}  // namespace
}  // namespace tappero::x11
