// The two cue sounds as the build makes them: their exact format and size, and that they sound
// as described (pitch, timing, fades).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace tappero {
namespace {

std::string ReadSound(const std::string& name) {
    std::ifstream in(std::string(TAPPERO_TEST_SOUNDS_DIR) + "/" + name, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

uint32_t U32(const std::string& b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
    return v;
}
uint16_t U16(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}

struct Sound {
    int rate = 0;
    std::vector<double> left, right;
    // The frame at a time in milliseconds.
    size_t At(double ms) const { return static_cast<size_t>(ms * rate / 1000.0); }
};

Sound Samples(const std::string& b) {
    Sound s;
    s.rate = static_cast<int>(U32(b, 24));
    for (size_t at = 44; at + 4 <= b.size(); at += 4) {
        s.left.push_back(static_cast<int16_t>(U16(b, at)));
        s.right.push_back(static_cast<int16_t>(U16(b, at + 2)));
    }
    return s;
}

// Power of one frequency over frames [from, to) (Goertzel).
double Power(const Sound& s, double hz, size_t from, size_t to) {
    const double coeff = 2 * std::cos(2 * std::numbers::pi * hz / s.rate);
    double s1 = 0, s2 = 0;
    for (size_t i = from; i < to; ++i) {
        const double v = s.left[i] + coeff * s1 - s2;
        s2 = s1;
        s1 = v;
    }
    return s1 * s1 + s2 * s2 - coeff * s1 * s2;
}

// The strongest frequency between 100 Hz and 4 kHz, in steps of 5 Hz.
double PeakFrequency(const Sound& s, size_t from, size_t to) {
    double best = 0, bestPower = -1;
    for (double hz = 100; hz <= 4000; hz += 5) {
        const double p = Power(s, hz, from, to);
        if (p > bestPower) bestPower = p, best = hz;
    }
    return best;
}

double Energy(const Sound& s, size_t from, size_t to) {
    double e = 0;
    for (size_t i = from; i < to && i < s.left.size(); ++i) e += s.left[i] * s.left[i];
    return e;
}

TEST(Sounds, HaveTheCanonicalHeader_TheExactSize_AndTheSameSignalOnBothChannels) {
    struct Case {
        const char* name;
        size_t size;
        uint32_t rate, frames;
    };
    for (const Case c : {Case{"on.wav", 11056, 22050, 2753}, Case{"off.wav", 69800, 44100, 17439}}) {
        SCOPED_TRACE(c.name);
        const std::string b = ReadSound(c.name);
        ASSERT_EQ(b.size(), c.size);
        EXPECT_EQ(b.substr(0, 4), "RIFF");
        EXPECT_EQ(U32(b, 4), c.size - 8);
        EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(U32(b, 16), 16u);
        EXPECT_EQ(U16(b, 20), 1);  // PCM
        EXPECT_EQ(U16(b, 22), 2);  // stereo
        EXPECT_EQ(U32(b, 24), c.rate);
        EXPECT_EQ(U32(b, 28), c.rate * 4);
        EXPECT_EQ(U16(b, 32), 4);
        EXPECT_EQ(U16(b, 34), 16);
        EXPECT_EQ(b.substr(36, 4), "data");
        EXPECT_EQ(U32(b, 40), c.frames * 4);
        const Sound s = Samples(b);
        EXPECT_EQ(s.left, s.right);
        // Fades at both ends: no click when the player starts or stops.
        EXPECT_EQ(s.left.front(), 0);
        EXPECT_LT(std::abs(s.left.back()), 16);
    }
}

TEST(Sounds, On_IsAHighBlip_From30To70Ms_WithSilenceAround) {
    const Sound s = Samples(ReadSound("on.wav"));
    const double peak = PeakFrequency(s, s.At(30), s.At(70));
    EXPECT_GE(peak, 1100);
    EXPECT_LE(peak, 1200);
    const double total = Energy(s, 0, s.left.size());
    EXPECT_GT(Energy(s, s.At(30), s.At(70)), 0.99 * total);
    EXPECT_EQ(Energy(s, 0, s.At(29)), 0);
    EXPECT_EQ(Energy(s, s.At(71), s.left.size()), 0);
    // Audible: it reaches a good part of full scale.
    double loudest = 0;
    for (double v : s.left) loudest = std::max(loudest, std::abs(v));
    EXPECT_GT(loudest, 8000);
}

TEST(Sounds, Off_IsALowerTone_LoudestNear60Ms_ThenFadingOut) {
    const Sound s = Samples(ReadSound("off.wav"));
    const double peak = PeakFrequency(s, 0, s.left.size());
    EXPECT_GE(peak, 500);
    EXPECT_LE(peak, 650);
    // Loudness in 10 ms windows: the loudest starts between 40 and 80 ms, and every later window
    // is quieter than the one before.
    std::vector<double> windows;
    for (double ms = 0; ms + 10 <= 395; ms += 10) windows.push_back(Energy(s, s.At(ms), s.At(ms + 10)));
    const size_t loudest = std::max_element(windows.begin(), windows.end()) - windows.begin();
    EXPECT_GE(loudest * 10, 40u);
    EXPECT_LE(loudest * 10, 80u);
    for (size_t i = loudest + 1; i < windows.size(); ++i)
        EXPECT_LT(windows[i], windows[i - 1]) << i * 10 << " ms";
    EXPECT_LT(windows.back(), windows[loudest] / 1000);
}

}  // namespace
}  // namespace tappero
