// The canvas of the Windows windows: the shapes on a window's back buffer (Raster), with GDI's
// text and the window's fonts, pictures and icon.
#pragma once

#include "Fonts.h"
#include "Paint.h"
#include "Pictures.h"
#include "widgets/Canvas.h"

namespace tappero::win32 {

class GdiCanvas final : public ui::PixelCanvas {
public:
    // Without `pictures` (a list's window) no picture is drawn.
    GdiCanvas(Raster& raster, FontCache& fonts, Pictures* pictures, int dpi, HICON icon = nullptr)
        : PixelCanvas(raster), raster_(raster), fonts_(fonts), pictures_(pictures), dpi_(dpi), icon_(icon) {}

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
