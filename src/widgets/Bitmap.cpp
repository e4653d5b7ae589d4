#include "widgets/Bitmap.h"

#include <cstdlib>
#include <cstring>

namespace tappero::ui {

namespace {

// Zero past the end: a header cut short reads as one that holds nothing.
uint32_t Le32At(std::string_view bytes, size_t at) {
    uint32_t v = 0;
    if (at <= bytes.size() && bytes.size() - at >= 4) std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

}  // namespace

Image DecodeDib32(std::string_view bytes, size_t offset, int width, int height, bool topDown) {
    constexpr int kLargest = 4096;
    if (width <= 0 || width > kLargest || height <= 0 || height > kLargest || offset > bytes.size() ||
        (bytes.size() - offset) / 4 / static_cast<size_t>(width) < static_cast<size_t>(height))
        return {};
    Image img;
    img.width = width;
    img.height = height;
    img.pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const size_t row = offset + static_cast<size_t>(topDown ? y : height - 1 - y) * width * 4;
        for (int x = 0; x < width; ++x) {
            const uint32_t p = Le32At(bytes, row + static_cast<size_t>(x) * 4);
            const uint32_t a = p >> 24;
            auto pre = [&](int shift) { return ((((p >> shift) & 0xFF) * a + 127) / 255) << shift; };
            img.pixels[static_cast<size_t>(y) * width + x] = (a << 24) | pre(16) | pre(8) | pre(0);
        }
    }
    return img;
}

Image DecodeBmp32(std::string_view bytes) {
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return {};
    const int bpp = static_cast<unsigned char>(bytes[28]) | static_cast<unsigned char>(bytes[29]) << 8;
    if (bpp != 32) return {};
    const int rawHeight = static_cast<int32_t>(Le32At(bytes, 22));
    // INT32_MIN has no positive counterpart: no bitmap that tall can be held anyway.
    if (rawHeight == INT32_MIN) return {};
    return DecodeDib32(bytes, Le32At(bytes, 10), static_cast<int32_t>(Le32At(bytes, 18)), std::abs(rawHeight),
                       rawHeight < 0);
}

}  // namespace tappero::ui
