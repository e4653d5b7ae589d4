// The back buffer of the skinned windows: a 32-bit DIB section on which shapes are drawn
// anti-aliased pixel by pixel (GDI has no anti-aliasing of its own) and text through GDI.
#pragma once

// clang-format off
#include "Win32.h"  // before any other header: see there
// clang-format on

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "UniqueHandle.h"
#include "widgets/SkinLook.h"

namespace tappero::win32 {

// The skins' looks are portable tables; this layer only draws them.
using ui::Color;
using ui::Face;
using ui::SkinLook;

struct Image;

// The back buffer that a window is drawn into before it is copied to the screen in one step.
// Coordinates are device pixels; drawing never leaves the current clip rectangle.
class Raster {
public:
    void Resize(int width, int height);
    HDC Dc() const { return dc_.Get(); }
    // Whether the buffer could be made: without it nothing is drawn into it.
    bool Ready() const { return bits_ != nullptr; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    // Clip stack: each push narrows the drawing area until the matching pop.
    void PushClip(const RECT& r);
    void PopClip();
    const RECT& Clip() const { return clips_.back(); }
    void ResetClip(const RECT& r);

    void Fill(const RECT& r, Color c);
    void Gradient(const RECT& r, Color top, Color bottom);
    // A rounded box filled with the face's gradient inside a 1-pixel-wide outline (border
    // width and radius already scaled).
    void Box(const RECT& r, const Face& face, int radius, int borderWidth, bool outline = true);
    // A stroke between two points with round ends.
    void Stroke(double x0, double y0, double x1, double y1, double width, Color c);
    // A filled triangle pointing down, centred on (cx, cy).
    void ArrowDown(double cx, double cy, double halfWidth, Color c);
    // Blends a premultiplied picture with its top left corner at (x, y).
    void Blend(const Image& img, int x, int y);

    // GDI text within r (DrawTextW flags), in the given colour.
    void Text(const std::wstring& text, const RECT& r, HFONT font, Color c, UINT format);

private:
    uint32_t* Row(int y) { return bits_ + static_cast<size_t>(y) * width_; }
    void ApplyClip();
    // Calls f(x, y) for every pixel of r within the clip, after flushing pending GDI drawing.
    template <class F>
    void ForEach(const RECT& r, F f);
    // Fills every row of r within the clip with colourOf(y), a 0x00RRGGBB pixel.
    template <class RowColour>
    void FillRows(const RECT& r, RowColour colourOf);

    MemoryDc dc_;
    BitmapHandle bitmap_;
    HGDIOBJ oldBitmap_ = nullptr;
    uint32_t* bits_ = nullptr;
    int width_ = 0, height_ = 0;
    std::vector<RECT> clips_{RECT{0, 0, 0, 0}};
};

// The overlap of two rectangles; empty (zero width or height) when they do not meet.
RECT Intersect(const RECT& a, const RECT& b);
}  // namespace tappero::win32
