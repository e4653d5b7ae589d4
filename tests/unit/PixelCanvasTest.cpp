// The anti-aliased shapes that the Windows back buffer is drawn with, on plain memory: where each
// shape lands, that nothing leaves the clip, and how pictures are laid over.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "widgets/PixelCanvas.h"

namespace tappero::ui {
namespace {

constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000, kBlue = 0x0000FF;

// A raster over its own memory that counts what it tells the system.
struct Memory : PixelRaster {
    Memory(int w, int h, uint32_t fill = kWhite) : pixels(static_cast<size_t>(w) * h, fill) {
        Attach(pixels.data(), w, h);
        clipChanges = 0;
    }
    std::vector<uint32_t> pixels;
    int touches = 0, clipChanges = 0;
    void ClipChanged() override { ++clipChanges; }
    void BeforeTouch() override { ++touches; }
    int Changed(uint32_t from = kWhite) const {
        int n = 0;
        for (uint32_t p : pixels) n += p != from;
        return n;
    }
    bool MirroredLeftRight() const {
        for (int y = 0; y < Height(); ++y)
            for (int x = 0; x < Width() / 2; ++x)
                if (Pixel(x, y) != Pixel(Width() - 1 - x, y)) return false;
        return true;
    }
};

bool IsMix(uint32_t p, std::initializer_list<uint32_t> pure) {
    for (uint32_t q : pure)
        if (p == q) return false;
    return true;
}

TEST(PixelCanvas, BoxFillsInsideItsOutlineAndSmoothsOnlyTheCorners) {
    Memory m(20, 12);
    m.Box({2, 2, 18, 10}, Face{Rgb(255, 0, 0), Rgb(255, 0, 0), Rgb(0, 0, 255), 0}, 3, 1, true);
    EXPECT_EQ(m.Pixel(10, 6), kRed);
    EXPECT_EQ(m.Pixel(10, 2), kBlue);   // the straight edges are whole pixels of the outline
    EXPECT_EQ(m.Pixel(2, 6), kBlue);
    EXPECT_EQ(m.Pixel(1, 6), kWhite);   // nothing outside the box
    EXPECT_EQ(m.Pixel(10, 10), kWhite);
    EXPECT_EQ(m.Pixel(2, 2), kWhite);   // the corner is cut away...
    bool smoothed = false;              // ...along pixels that are partly covered
    for (int y = 2; y < 5; ++y)
        for (int x = 2; x < 5; ++x) smoothed |= IsMix(m.Pixel(x, y), {kWhite, kRed, kBlue});
    EXPECT_TRUE(smoothed);
    EXPECT_TRUE(m.MirroredLeftRight());

    Memory plain(20, 12);  // without the outline the fill reaches the edge
    plain.Box({2, 2, 18, 10}, Face{Rgb(255, 0, 0), Rgb(255, 0, 0), Rgb(0, 0, 255), 0}, 0, 1, false);
    EXPECT_EQ(plain.Changed(), 16 * 8);
    EXPECT_EQ(plain.Pixel(2, 2), kRed);
}

TEST(PixelCanvas, GradientRunsFromTheFirstRowToTheLast) {
    Memory m(4, 5);
    m.Gradient({0, 0, 4, 5}, Rgb(0, 0, 0), Rgb(200, 100, 40));
    EXPECT_EQ(m.Pixel(0, 0), 0x000000u);
    EXPECT_EQ(m.Pixel(3, 4), 0xC86428u);
    EXPECT_EQ(m.Pixel(1, 2), 0x643214u);
}

TEST(PixelCanvas, StrokeAndArrowCoverTheirShapeSymmetrically) {
    Memory line(20, 10);
    line.Stroke(5, 5, 15, 5, 2, Rgb(0, 0, 255));
    EXPECT_EQ(line.Pixel(9, 4), kBlue);
    EXPECT_EQ(line.Pixel(9, 5), kBlue);
    EXPECT_EQ(line.Pixel(9, 3), kWhite);
    EXPECT_EQ(line.Pixel(9, 6), kWhite);
    EXPECT_TRUE(IsMix(line.Pixel(4, 4), {kWhite, kBlue}));  // a round end past the point
    EXPECT_TRUE(line.MirroredLeftRight());

    Memory arrow(20, 12);
    arrow.ArrowDown(10, 6, 6, Rgb(0, 0, 255));
    EXPECT_TRUE(arrow.MirroredLeftRight());
    auto covered = [&](int y) {
        int n = 0;
        for (int x = 0; x < 20; ++x) n += arrow.Pixel(x, y) != kWhite;
        return n;
    };
    EXPECT_GT(covered(3), covered(7));  // wide at the top, narrowing to the tip
    EXPECT_EQ(covered(1), 0);
    EXPECT_EQ(covered(10), 0);
}

TEST(PixelCanvas, NothingIsDrawnOutsideTheClip) {
    Memory m(10, 10);
    m.PushClip({2, 2, 8, 8});
    m.PushClip({5, 0, 20, 6});
    EXPECT_EQ(m.Clip(), (PixelRect{5, 2, 8, 6}));
    m.Fill({0, 0, 10, 10}, Rgb(255, 0, 0));
    EXPECT_EQ(m.Changed(), 3 * 4);
    m.PopClip();
    m.Stroke(0, 0, 10, 10, 3, Rgb(0, 0, 255));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            if (x < 2 || y < 2 || x >= 8 || y >= 8) EXPECT_EQ(m.Pixel(x, y), kWhite) << x << "," << y;
    m.PopClip();
    m.PopClip();  // one pop too many keeps the whole surface
    EXPECT_EQ(m.Clip(), (PixelRect{0, 0, 10, 10}));
    m.ResetClip({-5, -5, 50, 3});
    EXPECT_EQ(m.Clip(), (PixelRect{0, 0, 10, 3}));
    m.PushClip({20, 20, 30, 30});  // apart from the surface: empty
    EXPECT_TRUE(m.Clip().Empty());
    EXPECT_EQ(m.clipChanges, 7);
}

TEST(PixelCanvas, PicturesAreLaidOverPremultipliedAndClippedToTheSurface) {
    struct Case {
        uint32_t picture, behind, expected;
    } cases[] = {
        {0x00000000, 0x123456, 0x123456},  // clear
        {0xFF102030, 0x123456, 0x102030},  // solid
        {0x80404040, 0xFFFFFF, 0xBFBFBF},  // half covered, colour already halved: 64 + 255 * 127 / 255
        {0x80FFFFFF, 0xFFFFFF, 0xFFFFFF},  // a picture brighter than its alpha allows saturates
    };
    for (const Case& c : cases) {
        Memory m(1, 1, c.behind);
        m.Blend(Image{1, 1, {c.picture}}, 0, 0);
        EXPECT_EQ(m.Pixel(0, 0), c.expected) << std::hex << c.picture;
    }
    Image solid{4, 3, std::vector<uint32_t>(12, 0xFF000000)};
    Memory m(6, 5);
    m.Blend(solid, -2, -1);  // 2 x 2 of it on the surface
    m.Blend(solid, 4, 3);    // 2 x 2 again, at the far corner
    EXPECT_EQ(m.Changed(), 8);
    EXPECT_EQ(m.Pixel(1, 1), 0u);
    EXPECT_EQ(m.Pixel(5, 4), 0u);
}

TEST(PixelCanvas, TheSystemsDrawingLandsBeforeThePixelsAreTouched) {
    Memory m(10, 10);
    m.PushClip({0, 0, 5, 5});
    m.Fill({6, 6, 9, 9}, Rgb(0, 0, 0));  // wholly clipped away: nothing to flush for
    EXPECT_EQ(m.touches, 0);
    m.Fill({1, 1, 3, 3}, Rgb(0, 0, 0));
    m.Blend(Image{1, 1, {0xFF000000}}, 2, 2);
    EXPECT_EQ(m.touches, 2);

    Memory none(0, 0);  // a surface that could not be made takes every call and draws nothing
    none.Attach(nullptr, 10, 10);
    none.Box({0, 0, 10, 10}, Face{}, 2, 1, true);
    none.Stroke(0, 0, 9, 9, 2, 0);
    none.ArrowDown(5, 5, 3, 0);
    none.Blend(Image{1, 1, {0xFF000000}}, 0, 0);
    EXPECT_EQ(none.touches, 0);
    EXPECT_FALSE(none.Ready());
}

TEST(PixelCanvas, AreasFallOnThePixelTheyStartIn) {
    EXPECT_EQ(PixelsOf({1.7, 1.2, 2, 2}), (PixelRect{1, 1, 3, 3}));  // x 1.7..3.7, y 1.2..3.2
    EXPECT_EQ(PixelsOf({-0.5, 0, 1, 1}), (PixelRect{-1, 0, 0, 1}));
}

}  // namespace
}  // namespace tappero::ui
