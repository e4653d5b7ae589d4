// The canvas's shapes drawn anti-aliased pixel by pixel, for a system whose own drawing has none
// (GDI). The pixels belong to the system's surface; text, pictures and the icon stay the
// system's, and its pictures arrive here as premultiplied images to blend.
#pragma once

#include <cstdint>
#include <vector>

#include "widgets/Bitmap.h"
#include "widgets/Canvas.h"

namespace tappero::ui {

// Whole device pixels, right and bottom exclusive.
struct PixelRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return right <= left || bottom <= top; }
    bool operator==(const PixelRect&) const = default;
};

// The overlap of two rectangles; empty (zero width or height, at a's corner side) when they do
// not meet.
PixelRect Intersect(const PixelRect& a, const PixelRect& b);
// An area in whole pixels: each edge falls on the pixel it starts in.
PixelRect PixelsOf(const Area& r);

// 0x00RRGGBB pixels in top-down rows, held by the system's surface, and a clip stack: drawing
// never leaves the current clip rectangle.
class PixelRaster {
public:
    virtual ~PixelRaster() = default;

    // The surface's memory, `width` pixels a row; null where it could not be made, and then
    // nothing is drawn.
    void Attach(uint32_t* bits, int width, int height);
    bool Ready() const { return bits_ != nullptr; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    uint32_t Pixel(int x, int y) const { return bits_[static_cast<size_t>(y) * width_ + x]; }

    // Each push narrows the drawing area until the matching pop; a reset starts the stack over.
    void PushClip(const PixelRect& r);
    void PopClip();
    void ResetClip(const PixelRect& r);
    const PixelRect& Clip() const { return clips_.back(); }

    void Fill(const PixelRect& r, Color c);
    void Gradient(const PixelRect& r, Color top, Color bottom);
    // A rounded box filled with the face's gradient inside an outline borderWidth wide (radius
    // and width already scaled).
    void Box(const PixelRect& r, const Face& face, int radius, int borderWidth, bool outline);
    // A stroke between two points with round ends.
    void Stroke(double x0, double y0, double x1, double y1, double width, Color c);
    // A filled triangle pointing down, centred on (cx, cy).
    void ArrowDown(double cx, double cy, double halfWidth, Color c);
    // A premultiplied picture laid over the pixels with its top left corner at (x, y).
    void Blend(const Image& img, int x, int y);

protected:
    // The clip changed: the system's own drawing (text) follows it.
    virtual void ClipChanged() {}
    // The pixels are about to be touched: the system's own drawing queued so far lands first.
    virtual void BeforeTouch() {}

private:
    uint32_t* Row(int y) { return bits_ + static_cast<size_t>(y) * width_; }
    // The part of r within the clip, or empty where there is nothing to draw; flushes the
    // system's drawing before anything is touched.
    PixelRect Touch(const PixelRect& r);
    // Calls f(x, y, pixel) for every pixel of r within the clip and stores what it returns.
    template <class F>
    void ForEach(const PixelRect& r, F f);
    // Fills every row of r within the clip with colourOf(y), a 0x00RRGGBB pixel.
    template <class RowColour>
    void FillRows(const PixelRect& r, RowColour colourOf);

    uint32_t* bits_ = nullptr;
    int width_ = 0, height_ = 0;
    std::vector<PixelRect> clips_{PixelRect{}};
};

// A Canvas whose clip and shapes are a PixelRaster's; the system's canvas adds the rest.
class PixelCanvas : public Canvas {
public:
    explicit PixelCanvas(PixelRaster& raster) : raster_(raster) {}

    Area Clip() const override;
    void PushClip(const Area& r) override { raster_.PushClip(PixelsOf(r)); }
    void PopClip() override { raster_.PopClip(); }
    void Fill(const Area& r, Color c) override { raster_.Fill(PixelsOf(r), c); }
    void Gradient(const Area& r, Color top, Color bottom) override {
        raster_.Gradient(PixelsOf(r), top, bottom);
    }
    void Box(const Area& r, const Face& face, double radius, double line, bool outline) override {
        raster_.Box(PixelsOf(r), face, static_cast<int>(radius), static_cast<int>(line), outline);
    }
    void Line(double x0, double y0, double x1, double y1, double width, Color c) override {
        raster_.Stroke(x0, y0, x1, y1, width, c);
    }
    void ArrowDown(double cx, double cy, double half, Color c) override { raster_.ArrowDown(cx, cy, half, c); }

private:
    PixelRaster& raster_;
};

}  // namespace tappero::ui
