// The canvas of the Windows windows: the skins' primitives on a window's back buffer (Raster),
// with the window's fonts, pictures and icon.
#pragma once

#include "Fonts.h"
#include "Paint.h"
#include "Pictures.h"
#include "widgets/Canvas.h"

namespace tappero::win32 {

class GdiCanvas final : public ui::Canvas {
public:
    // Without `pictures` (a list's window) no picture is drawn.
    GdiCanvas(Raster& raster, FontCache& fonts, Pictures* pictures, int dpi, HICON icon = nullptr)
        : raster_(raster), fonts_(fonts), pictures_(pictures), dpi_(dpi), icon_(icon) {}

    ui::Area Clip() const override;
    void PushClip(const ui::Area& r) override { raster_.PushClip(ToRect(r)); }
    void PopClip() override { raster_.PopClip(); }
    void Fill(const ui::Area& r, Color c) override { raster_.Fill(ToRect(r), c); }
    void Gradient(const ui::Area& r, Color top, Color bottom) override {
        raster_.Gradient(ToRect(r), top, bottom);
    }
    void Box(const ui::Area& r, const Face& face, double radius, double line, bool outline) override {
        raster_.Box(ToRect(r), face, static_cast<int>(radius), static_cast<int>(line), outline);
    }
    void Line(double x0, double y0, double x1, double y1, double width, Color c) override {
        raster_.Stroke(x0, y0, x1, y1, width, c);
    }
    void ArrowDown(double cx, double cy, double half, Color c) override {
        raster_.ArrowDown(cx, cy, half, c);
    }
    void Text(const std::string& text, const ui::Area& r, const ui::Font& font, Color c,
              unsigned flags) override;
    void Lettering(const std::string& text, const ui::Area& r, const ui::Font& font, Color c,
                   bool halo) override;
    double TextWidth(const std::string& text, const ui::Font& font) override;
    double LineHeight(const ui::Font& font) override;
    void Picture(const std::string& name, const ui::Area& r, bool stretch) override;
    void Headline(const ui::Area& r, const ui::HeadlineLook& look) override;
    void Icon(const ui::Area& r) override;

    // GDI takes whole pixels: an edge falls on the pixel it starts in.
    static RECT ToRect(const ui::Area& r);

private:
    Raster& raster_;
    FontCache& fonts_;
    Pictures* pictures_;
    int dpi_;
    HICON icon_;
};

}  // namespace tappero::win32
