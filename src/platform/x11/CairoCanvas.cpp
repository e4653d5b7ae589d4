#include "CairoCanvas.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "Images.h"
#include "platform/Utf8.h"

namespace tappero::x11 {

namespace {

using ui::Area;
using ui::Color;

double Channel(Color c, int shift) { return ((c >> shift) & 0xFF) / 255.0; }
void SetColor(cairo_t* cr, Color c) {
    cairo_set_source_rgb(cr, Channel(c, 0), Channel(c, 8), Channel(c, 16));
}

void Rounded(cairo_t* cr, Area r, double radius) {
    radius = std::min({radius, r.w / 2, r.h / 2});
    if (radius <= 0.5) {
        cairo_rectangle(cr, r.x, r.y, r.w, r.h);
        return;
    }
    const double x0 = r.x, y0 = r.y, x1 = r.Right(), y1 = r.Bottom();
    cairo_new_sub_path(cr);
    cairo_arc(cr, x1 - radius, y0 + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x1 - radius, y1 - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x0 + radius, y1 - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x0 + radius, y0 + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

double Advance(cairo_t* cr, const std::string& text) {
    cairo_text_extents_t ext{};
    cairo_text_extents(cr, text.c_str(), &ext);
    return ext.x_advance;
}

}  // namespace

CairoCanvas::CairoCanvas(cairo_t* cr, double scale) : cr_(cr), scale_(scale) {}

Area CairoCanvas::Clip() const {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cairo_clip_extents(cr_, &x0, &y0, &x1, &y1);
    return {x0, y0, x1 - x0, y1 - y0};
}

void CairoCanvas::PushClip(const Area& r) {
    cairo_save(cr_);
    cairo_rectangle(cr_, r.x, r.y, r.w, r.h);
    cairo_clip(cr_);
}

void CairoCanvas::PopClip() { cairo_restore(cr_); }

void CairoCanvas::Fill(const Area& r, Color c) {
    SetColor(cr_, c);
    cairo_rectangle(cr_, r.x, r.y, r.w, r.h);
    cairo_fill(cr_);
}

void CairoCanvas::Gradient(const Area& r, Color top, Color bottom) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, r.y, 0, r.Bottom());
    cairo_pattern_add_color_stop_rgb(p, 0, Channel(top, 0), Channel(top, 8), Channel(top, 16));
    cairo_pattern_add_color_stop_rgb(p, 1, Channel(bottom, 0), Channel(bottom, 8), Channel(bottom, 16));
    cairo_set_source(cr_, p);
    cairo_rectangle(cr_, r.x, r.y, r.w, r.h);
    cairo_fill(cr_);
    cairo_pattern_destroy(p);
}

void CairoCanvas::Box(const Area& r, const ui::Face& face, double radius, double line, bool outline) {
    cairo_save(cr_);
    Rounded(cr_, r, radius);
    cairo_clip(cr_);
    Gradient(r, face.top, face.bottom);
    cairo_restore(cr_);
    if (!outline || line <= 0) return;
    Rounded(cr_, ui::Inset(r, line / 2), std::max(0.0, radius - line / 2));
    SetColor(cr_, face.border);
    cairo_set_line_width(cr_, line);
    cairo_stroke(cr_);
}

void CairoCanvas::Line(double x0, double y0, double x1, double y1, double width, Color c) {
    SetColor(cr_, c);
    cairo_set_line_width(cr_, width);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr_, x0, y0);
    cairo_line_to(cr_, x1, y1);
    cairo_stroke(cr_);
}

void CairoCanvas::ArrowDown(double cx, double cy, double half, Color c) {
    SetColor(cr_, c);
    cairo_move_to(cr_, cx - half, cy - half / 2);
    cairo_line_to(cr_, cx + half, cy - half / 2);
    cairo_line_to(cr_, cx, cy + half / 2);
    cairo_close_path(cr_);
    cairo_fill(cr_);
}

void CairoCanvas::UseFont(const ui::Font& font) {
    cairo_select_font_face(cr_, ResolveFamily(font.name).c_str(), CAIRO_FONT_SLANT_NORMAL,
                           font.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr_, font.height * scale_);
}

double CairoCanvas::TextWidth(const std::string& text, const ui::Font& font) {
    UseFont(font);
    return Advance(cr_, text);
}

double CairoCanvas::LineHeight(const ui::Font& font) {
    UseFont(font);
    cairo_font_extents_t fe{};
    cairo_font_extents(cr_, &fe);
    return fe.height;
}

// One line in the font set, vertically centred in r on a whole-pixel baseline.
void CairoCanvas::OneLine(std::string text, const Area& r, Color c, bool centre, bool ellipsis) {
    if (text.empty()) return;
    if (ellipsis && Advance(cr_, text) > r.w) {
        while (!text.empty() && Advance(cr_, text + "...") > r.w)
            text = ui::Utf8Erase(text, ui::Utf8Length(text) - 1);
        text += "...";
    }
    cairo_font_extents_t fe{};
    cairo_font_extents(cr_, &fe);
    const double width = Advance(cr_, text);
    const double x = centre ? r.x + (r.w - width) / 2 : r.x;
    const double y = r.y + (r.h - (fe.ascent + fe.descent)) / 2 + fe.ascent;
    SetColor(cr_, c);
    cairo_move_to(cr_, std::round(x), std::round(y));
    cairo_show_text(cr_, text.c_str());
}

void CairoCanvas::Text(const std::string& text, const Area& r, const ui::Font& font, Color c,
                       unsigned flags) {
    if (text.empty()) return;
    if (flags & ui::kTextClip) PushClip(r);
    UseFont(font);
    const bool centre = flags & ui::kTextCentre, ellipsis = flags & ui::kTextEllipsis;
    if (!(flags & ui::kTextLines)) {
        OneLine(text, r, c, centre, ellipsis);
    } else {
        const std::vector<std::string> lines = ui::SplitLines(text);
        cairo_font_extents_t fe{};
        cairo_font_extents(cr_, &fe);
        double y = r.y + (r.h - fe.height * static_cast<double>(lines.size())) / 2;
        for (const std::string& line : lines) {
            OneLine(line, {r.x, y, r.w, fe.height}, c, centre, ellipsis);
            y += fe.height;
        }
    }
    if (flags & ui::kTextClip) PopClip();
}

void CairoCanvas::Lettering(const std::string& text, const Area& r, const ui::Font& font, Color c,
                            bool halo) {
    using Key = std::tuple<std::string, std::string, int, bool, Color, bool, int, int, double>;
    static std::map<Key, Surface> cache;
    const int w = std::max(1, static_cast<int>(std::lround(r.w))),
              h = std::max(1, static_cast<int>(std::lround(r.h)));
    const Key key{text, font.name, font.height, font.bold, c, halo, w, h, scale_};
    auto it = cache.find(key);
    if (it == cache.end()) {
        // A handful of captions and colours: the cache starts over rather than grow without end.
        if (cache.size() > 64) cache.clear();
        Surface image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
        cairo_t* cr = cairo_create(image.get());
        CairoCanvas letters(cr, scale_);
        letters.UseFont(font);
        const Area frame{0, 0, static_cast<double>(w), static_cast<double>(h)};
        if (halo)
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    if (dx || dy)
                        letters.OneLine(text, {frame.x + dx, frame.y + dy, frame.w, frame.h}, ui::HaloFor(c),
                                        true, false);
        letters.OneLine(text, frame, c, true, false);
        cairo_destroy(cr);
        it = cache.emplace(key, std::move(image)).first;
    }
    cairo_set_source_surface(cr_, it->second.get(), std::round(r.x), std::round(r.y));
    cairo_paint(cr_);
}

void CairoCanvas::Picture(const std::string& name, const Area& r, bool stretch) {
    const ui::NamedPicture* picture = ui::FindPicture(name);
    if (!picture || !picture->resource) return;
    const Area frame = stretch ? r : Area{r.x, r.y, picture->width * scale_, picture->height * scale_};
    cairo_surface_t* s = PictureSurface(picture->resource);
    if (!s) return;
    cairo_save(cr_);
    cairo_translate(cr_, frame.x, frame.y);
    cairo_scale(cr_, frame.w / cairo_image_surface_get_width(s), frame.h / cairo_image_surface_get_height(s));
    cairo_set_source_surface(cr_, s, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
    cairo_paint(cr_);
    cairo_restore(cr_);
}

void CairoCanvas::Headline(const Area& r, const ui::HeadlineLook& look) {
    DrawHeadline(cr_, r, look, scale_);
}

void CairoCanvas::Icon(const Area& r) {
    cairo_surface_t* icon = IconSurface(static_cast<int>(std::lround(r.w)));
    if (!icon) return;
    const double scale = r.w / cairo_image_surface_get_width(icon);
    cairo_save(cr_);
    cairo_translate(cr_, r.x, std::round(r.y));
    cairo_scale(cr_, scale, scale);
    cairo_set_source_surface(cr_, icon, 0, 0);
    cairo_paint(cr_);
    cairo_restore(cr_);
}

MeasuringCanvas::MeasuringCanvas(double scale)
    : image_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1)),
      cr_(cairo_create(image_)),
      canvas_(cr_, scale) {}

MeasuringCanvas::~MeasuringCanvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(image_);
}

}  // namespace tappero::x11
