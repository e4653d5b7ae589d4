// The 32-bit bitmaps built into the program, decoded as every platform draws them: rows in order,
// colours premultiplied and rounded, and bytes that hold no whole bitmap turned away.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "widgets/Bitmap.h"

namespace tappero::ui {
namespace {

struct Bmp {
    int32_t width = 2, height = 2;  // negative height: rows top-down
    uint16_t bpp = 32;
    uint32_t offset = 54;  // where the pixels are said to start (they follow the header)
    std::vector<uint32_t> pixels{0xFF0000FF, 0x80000001, 0x00FFFFFF, 0xFF00FF00};  // 0xAARRGGBB, as stored
    size_t cut = 0;  // bytes taken off the end

    std::string Bytes() const {
        std::string b(54, '\0');
        b[0] = 'B';
        b[1] = 'M';
        auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
        put32(10, offset);
        put32(14, 40);
        put32(18, static_cast<uint32_t>(width));
        put32(22, static_cast<uint32_t>(height));
        b[26] = 1;
        std::memcpy(&b[28], &bpp, 2);
        for (uint32_t p : pixels) b.append(reinterpret_cast<const char*>(&p), 4);
        b.resize(b.size() - cut);
        return b;
    }
};

TEST(Bitmap, RowsComeInOrderAndColoursPremultipliedRounded) {
    // Stored bottom row first: blue and a faint dark pixel; then clear white and green.
    const Image up = DecodeBmp32(Bmp{}.Bytes());
    ASSERT_EQ(up.width, 2);
    ASSERT_EQ(up.height, 2);
    EXPECT_EQ(up.pixels, (std::vector<uint32_t>{0x00000000, 0xFF00FF00, 0xFF0000FF, 0x80000001}));

    Bmp topDown;
    topDown.height = -2;
    EXPECT_EQ(DecodeBmp32(topDown.Bytes()).pixels,
              (std::vector<uint32_t>{0xFF0000FF, 0x80000001, 0x00000000, 0xFF00FF00}));

    // Rounded, not cut: 200 at a cover of 150 is 117.6, and 1 at half cover above 0.502.
    Bmp faint;
    faint.width = 1;
    faint.height = 1;
    faint.pixels = {0x96C8C8C8};
    EXPECT_EQ(DecodeBmp32(faint.Bytes()).pixels, (std::vector<uint32_t>{0x96767676}));
}

TEST(Bitmap, BytesThatHoldNoWholeBitmapDecodeToNothing) {
    struct Case {
        const char* what;
        Bmp bmp;
    };
    auto with = [](auto change) {
        Bmp b;
        change(b);
        return b;
    };
    const Case cases[] = {
        {"24 bits a pixel", with([](Bmp& b) { b.bpp = 24; })},
        {"no width", with([](Bmp& b) { b.width = 0; })},
        {"a negative width", with([](Bmp& b) { b.width = -2; })},
        {"no height", with([](Bmp& b) { b.height = 0; })},
        {"the tallest negative height", with([](Bmp& b) { b.height = INT32_MIN; })},
        {"wider than any picture of the program", with([](Bmp& b) { b.width = 5000, b.height = 1; })},
        {"pixels cut short by a byte", with([](Bmp& b) { b.cut = 1; })},
        {"pixels past the end", with([](Bmp& b) { b.offset = 0xFFFFFFF0; })},
        // 4096 x 4096 x 4 is 2^26: sizes that wrap a 32-bit count must not pass for small ones.
        {"a size that only fits when its count wraps", with([](Bmp& b) { b.width = 4096, b.height = 4096; })},
    };
    for (const Case& c : cases) EXPECT_TRUE(DecodeBmp32(c.bmp.Bytes()).Empty()) << c.what;
    EXPECT_TRUE(DecodeBmp32("").Empty());
    EXPECT_TRUE(DecodeBmp32(std::string(60, 'x')).Empty());
    std::string header = Bmp{}.Bytes().substr(0, 40);
    EXPECT_TRUE(DecodeBmp32(header).Empty());
}

}  // namespace
}  // namespace tappero::ui
