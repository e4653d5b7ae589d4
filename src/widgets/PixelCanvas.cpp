#include "widgets/PixelCanvas.h"

#include <algorithm>
#include <cmath>

namespace tappero::ui {

namespace {

// Pixels are 0x00RRGGBB (as a Windows DIB and a cairo image keep them); colours are 0x00BBGGRR.
uint32_t ToPixel(Color c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

uint32_t BlendPixel(uint32_t dst, uint32_t src, double a) {
    if (a <= 0) return dst;
    if (a >= 1) return src;
    auto ch = [&](int shift) {
        const double d = (dst >> shift) & 0xFF, s = (src >> shift) & 0xFF;
        return static_cast<uint32_t>(std::lround(d + (s - d) * a)) << shift;
    };
    return ch(16) | ch(8) | ch(0);
}

double Clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// Signed distance from (px, py) to a rounded rectangle (negative inside).
double RoundRectDistance(double px, double py, double l, double t, double r, double b, double radius) {
    const double cx = (l + r) / 2, cy = (t + b) / 2;
    const double hx = (r - l) / 2 - radius, hy = (b - t) / 2 - radius;
    const double qx = std::abs(px - cx) - hx, qy = std::abs(py - cy) - hy;
    const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - radius;
}

double SegmentDistance(double px, double py, double x0, double y0, double x1, double y1) {
    const double dx = x1 - x0, dy = y1 - y0;
    const double len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? Clamp01(((px - x0) * dx + (py - y0) * dy) / len2) : 0;
    const double ex = px - (x0 + t * dx), ey = py - (y0 + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

}  // namespace

PixelRect Intersect(const PixelRect& a, const PixelRect& b) {
    PixelRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

PixelRect PixelsOf(const Area& r) {
    auto edge = [](double v) { return static_cast<int>(std::floor(v)); };
    return PixelRect{edge(r.x), edge(r.y), edge(r.Right()), edge(r.Bottom())};
}

void PixelRaster::Attach(uint32_t* bits, int width, int height) {
    bits_ = bits;
    width_ = bits ? width : 0;
    height_ = bits ? height : 0;
    ResetClip(PixelRect{0, 0, width_, height_});
}

void PixelRaster::ResetClip(const PixelRect& r) {
    clips_.assign(1, Intersect(r, PixelRect{0, 0, width_, height_}));
    ClipChanged();
}

void PixelRaster::PushClip(const PixelRect& r) {
    clips_.push_back(Intersect(clips_.back(), r));
    ClipChanged();
}

void PixelRaster::PopClip() {
    if (clips_.size() > 1) clips_.pop_back();
    ClipChanged();
}

PixelRect PixelRaster::Touch(const PixelRect& r) {
    if (!bits_) return PixelRect{};
    const PixelRect c = Intersect(r, clips_.back());
    if (!c.Empty()) BeforeTouch();
    return c;
}

template <class F>
void PixelRaster::ForEach(const PixelRect& r, F f) {
    const PixelRect c = Touch(r);
    if (c.Empty()) return;
    for (int y = c.top; y < c.bottom; ++y) {
        uint32_t* row = Row(y);
        for (int x = c.left; x < c.right; ++x) row[x] = f(x, y, row[x]);
    }
}

template <class RowColour>
void PixelRaster::FillRows(const PixelRect& r, RowColour colourOf) {
    const PixelRect c = Touch(r);
    if (c.Empty()) return;
    for (int y = c.top; y < c.bottom; ++y) std::fill(Row(y) + c.left, Row(y) + c.right, colourOf(y));
}

void PixelRaster::Fill(const PixelRect& r, Color c) {
    const uint32_t p = ToPixel(c);
    FillRows(r, [p](int) { return p; });
}

void PixelRaster::Gradient(const PixelRect& r, Color top, Color bottom) {
    // One colour per row, filled as a run: the banner repaints its strip 60 times a second.
    const int h = std::max<int>(1, r.bottom - r.top - 1);
    FillRows(r, [&](int y) { return ToPixel(Mix(top, bottom, double(y - r.top) / h)); });
}

void PixelRaster::Box(const PixelRect& r, const Face& face, int radius, int borderWidth, bool outline) {
    const int h = std::max<int>(1, r.bottom - r.top - 1);
    const double rad = std::min<double>({double(radius), (r.right - r.left) / 2.0, (r.bottom - r.top) / 2.0});
    const double bw = outline ? borderWidth : 0;
    const uint32_t border = ToPixel(face.border);
    // Pixels well inside the outline and the corners take the row's colour without the distance.
    const int inset = static_cast<int>(std::ceil(rad + bw)) + 1;
    int rowY = -1;
    uint32_t fill = 0;
    ForEach(r, [&](int x, int y, uint32_t dst) {
        if (y != rowY) {
            rowY = y;
            fill = ToPixel(Mix(face.top, face.bottom, double(y - r.top) / h));
        }
        const bool inside =
            y >= r.top + bw + 1 && y < r.bottom - bw - 1 && x >= r.left + inset && x < r.right - inset;
        const bool insideSides =
            x >= r.left + bw + 1 && x < r.right - bw - 1 && y >= r.top + inset && y < r.bottom - inset;
        if (inside || insideSides) return fill;
        const double d = RoundRectDistance(x + 0.5, y + 0.5, r.left, r.top, r.right, r.bottom, rad);
        const double outer = Clamp01(0.5 - d);
        const double inner = Clamp01(0.5 - (d + bw));
        uint32_t p = outline ? BlendPixel(dst, border, outer) : dst;
        return BlendPixel(p, fill, outline ? inner : outer);
    });
}

void PixelRaster::Stroke(double x0, double y0, double x1, double y1, double width, Color c) {
    const PixelRect r{static_cast<int>(std::floor(std::min(x0, x1) - width)),
                      static_cast<int>(std::floor(std::min(y0, y1) - width)),
                      static_cast<int>(std::ceil(std::max(x0, x1) + width)),
                      static_cast<int>(std::ceil(std::max(y0, y1) + width))};
    const uint32_t p = ToPixel(c);
    ForEach(r, [&](int x, int y, uint32_t dst) {
        const double d = SegmentDistance(x + 0.5, y + 0.5, x0, y0, x1, y1) - width / 2;
        return BlendPixel(dst, p, Clamp01(0.5 - d));
    });
}

void PixelRaster::ArrowDown(double cx, double cy, double halfWidth, Color c) {
    // Supersampled so that the slanted edges come out smooth.
    const double top = cy - halfWidth / 2, bottom = cy + halfWidth / 2;
    const PixelRect r{static_cast<int>(std::floor(cx - halfWidth)), static_cast<int>(std::floor(top)),
                      static_cast<int>(std::ceil(cx + halfWidth)), static_cast<int>(std::ceil(bottom))};
    const uint32_t p = ToPixel(c);
    ForEach(r, [&](int x, int y, uint32_t dst) {
        int hits = 0;
        for (int sy = 0; sy < 4; ++sy)
            for (int sx = 0; sx < 4; ++sx) {
                const double px = x + (sx + 0.5) / 4, py = y + (sy + 0.5) / 4;
                if (py < top || py > bottom) continue;
                const double half = halfWidth * (bottom - py) / (bottom - top);
                hits += std::abs(px - cx) <= half;
            }
        return BlendPixel(dst, p, hits / 16.0);
    });
}

void PixelRaster::Blend(const Image& img, int x0, int y0) {
    if (img.Empty()) return;
    const PixelRect c = Touch(PixelRect{x0, y0, x0 + img.width, y0 + img.height});
    if (c.Empty()) return;
    // Straight over the rows: most of a lettering image is clear and its letters are mostly
    // solid, and the banner blends one 60 times a second.
    for (int y = c.top; y < c.bottom; ++y) {
        const uint32_t* src = img.pixels.data() + static_cast<size_t>(y - y0) * img.width;
        uint32_t* row = Row(y);
        for (int x = c.left; x < c.right; ++x) {
            const uint32_t s = src[x - x0];
            const uint32_t a = s >> 24;
            if (a == 0) continue;
            if (a == 255) {
                row[x] = s & 0xFFFFFF;
                continue;
            }
            const uint32_t dst = row[x];
            uint32_t out = 0;
            for (int shift = 0; shift <= 16; shift += 8) {
                const uint32_t d = (dst >> shift) & 0xFF, sc = (s >> shift) & 0xFF;
                out |= std::min<uint32_t>(255, sc + (d * (255 - a) + 127) / 255) << shift;
            }
            row[x] = out;
        }
    }
}

Area PixelCanvas::Clip() const {
    const PixelRect& c = raster_.Clip();
    return {double(c.left), double(c.top), double(c.right - c.left), double(c.bottom - c.top)};
}

}  // namespace tappero::ui
