// Pictures as the program keeps them, premultiplied, and the decoding of the 32-bit bitmaps built
// into it (the same bytes on every platform, so decoded alike to the pixel).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tappero::ui {

// A picture in premultiplied 0xAARRGGBB, rows top to bottom.
struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    bool Empty() const { return pixels.empty(); }
};

// The pixels of a 32-bit DIB with straight alpha (BGRA, as the asset maker writes them), starting
// at `offset`: rows bottom-up unless `topDown`. Empty when the bytes do not hold them all or a
// side is not 1 to 4096 pixels.
Image DecodeDib32(std::string_view bytes, size_t offset, int width, int height, bool topDown);
// A 32-bit BMP file; empty when the bytes are not one.
Image DecodeBmp32(std::string_view bytes);

}  // namespace tappero::ui
