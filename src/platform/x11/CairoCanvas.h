// The canvas of the Linux windows: the skins' primitives drawn with cairo on whatever surface the
// window hands it (its back buffer, a hint, a message box).
#pragma once

#include <cairo.h>

#include <vector>

#include "widgets/Canvas.h"

namespace tappero::x11 {

class CairoCanvas final : public ui::Canvas {
public:
    // `scale`: device pixels per layout pixel, for the fonts and the pictures' natural sizes.
    CairoCanvas(cairo_t* cr, double scale);
    CairoCanvas(const CairoCanvas&) = delete;
    CairoCanvas& operator=(const CairoCanvas&) = delete;

    ui::Area Clip() const override;
    void PushClip(const ui::Area& r) override;
    void PopClip() override;
    void Fill(const ui::Area& r, ui::Color c) override;
    void Gradient(const ui::Area& r, ui::Color top, ui::Color bottom) override;
    void Box(const ui::Area& r, const ui::Face& face, double radius, double line, bool outline) override;
    void Line(double x0, double y0, double x1, double y1, double width, ui::Color c) override;
    void ArrowDown(double cx, double cy, double half, ui::Color c) override;
    void Text(const std::string& text, const ui::Area& r, const ui::Font& font, ui::Color c,
              unsigned flags) override;
    void Lettering(const std::string& text, const ui::Area& r, const ui::Font& font, ui::Color c,
                   bool halo) override;
    double TextWidth(const std::string& text, const ui::Font& font) override;
    double LineHeight(const ui::Font& font) override;
    void Picture(const std::string& name, const ui::Area& r, bool stretch) override;
    void Headline(const ui::Area& r, const ui::HeadlineLook& look) override;
    void Icon(const ui::Area& r) override;

    cairo_t* Cairo() const { return cr_; }

private:
    void UseFont(const ui::Font& font);
    void OneLine(std::string text, const ui::Area& r, ui::Color c, bool centre, bool ellipsis);

    cairo_t* cr_;
    double scale_;
};

// A cairo context on a 1 x 1 image: for measuring text where nothing is drawn yet.
class MeasuringCanvas {
public:
    explicit MeasuringCanvas(double scale);
    ~MeasuringCanvas();
    MeasuringCanvas(const MeasuringCanvas&) = delete;
    MeasuringCanvas& operator=(const MeasuringCanvas&) = delete;
    CairoCanvas& operator*() { return canvas_; }

private:
    cairo_surface_t* image_;
    cairo_t* cr_;
    CairoCanvas canvas_;
};

}  // namespace tappero::x11
