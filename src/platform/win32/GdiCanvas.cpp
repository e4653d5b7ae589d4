#include "GdiCanvas.h"

#include "WideText.h"

namespace tappero::win32 {

RECT GdiCanvas::ToRect(const ui::Area& r) { return RectOf(ui::PixelsOf(r)); }

void GdiCanvas::Text(const std::string& text, const ui::Area& area, const ui::Font& font, Color c,
                     unsigned flags) {
    const std::wstring s = Widen(text);
    HFONT hfont = fonts_.Get(font, dpi_);
    const RECT r = ToRect(area);
    const UINT align = flags & ui::kTextCentre ? DT_CENTER : DT_LEFT;
    if ((flags & ui::kTextLines) && s.find(L'\n') != std::wstring::npos) {
        // The block of lines centred as a whole: measured first, then drawn from its top.
        RECT calc = r;
        {
            Selected sel(raster_.Dc(), hfont);
            DrawTextW(raster_.Dc(), s.c_str(), static_cast<int>(s.size()), &calc,
                      align | DT_WORDBREAK | DT_CALCRECT);
        }
        const RECT out{r.left, r.top + (r.bottom - r.top - (calc.bottom - calc.top)) / 2, r.right, r.bottom};
        raster_.Text(s, out, hfont, c, align | DT_WORDBREAK);
        return;
    }
    raster_.Text(s, r, hfont, c,
                 align | DT_VCENTER | DT_SINGLELINE | (flags & ui::kTextEllipsis ? DT_END_ELLIPSIS : 0) |
                     (flags & ui::kTextClip ? 0 : DT_NOCLIP));
}

void GdiCanvas::Lettering(const std::string& text, const ui::Area& area, const ui::Font& font, Color c,
                          bool halo) {
    if (!pictures_) return;
    const RECT r = ToRect(area);
    const Color around = ui::HaloFor(c);
    const Image* img =
        pictures_->Lettering(Widen(text), ResolveFace(font.name), MulDiv(font.height, dpi_, 96), font.bold, c,
                             halo ? &around : nullptr, r.right - r.left, r.bottom - r.top);
    if (img) raster_.Blend(*img, r.left, r.top);
}

double GdiCanvas::TextWidth(const std::string& text, const ui::Font& font) {
    const std::wstring s = Widen(text);
    Selected sel(raster_.Dc(), fonts_.Get(font, dpi_));
    SIZE ext{};
    GetTextExtentPoint32W(raster_.Dc(), s.c_str(), static_cast<int>(s.size()), &ext);
    return ext.cx;
}

double GdiCanvas::LineHeight(const ui::Font& font) {
    Selected sel(raster_.Dc(), fonts_.Get(font, dpi_));
    TEXTMETRICW tm{};
    GetTextMetricsW(raster_.Dc(), &tm);
    return tm.tmHeight;
}

void GdiCanvas::Picture(const std::string& name, const ui::Area& area, bool stretch) {
    if (!pictures_) return;
    const RECT r = ToRect(area);
    const Image* img = stretch ? pictures_->Fitted(name, r.right - r.left, r.bottom - r.top)
                               : pictures_->Natural(name, dpi_);
    if (img) raster_.Blend(*img, r.left, r.top);
}

void GdiCanvas::Headline(const ui::Area& area, const ui::HeadlineLook& look) {
    if (!pictures_) return;
    const RECT r = ToRect(area);
    if (const Image* img = pictures_->Headline(look, r.right - r.left, r.bottom - r.top, dpi_))
        raster_.Blend(*img, r.left, r.top);
}

void GdiCanvas::Icon(const ui::Area& area) {
    if (!icon_) return;
    const RECT r = ToRect(area);
    DrawIconEx(raster_.Dc(), r.left, r.top, icon_, r.right - r.left, r.bottom - r.top, 0, nullptr, DI_NORMAL);
}

}  // namespace tappero::win32
