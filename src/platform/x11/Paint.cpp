#include "Paint.h"

#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>

#include "EmbeddedResources.h"
#include "platform/Platform.h"
#include "platform/Utf8.h"

namespace tappero::x11 {

namespace {

using ui::Color;
using ui::Face;
using ui::SkinLook;

constexpr double kCheckSize = 13;  // box of a check box, at 96 DPI
constexpr double kReadable = 3.0;

double Channel(Color c, int shift) { return ((c >> shift) & 0xFF) / 255.0; }
void SetColor(cairo_t* cr, Color c, double alpha = 1.0) {
    cairo_set_source_rgba(cr, Channel(c, 0), Channel(c, 8), Channel(c, 16), alpha);
}
Color Mix(Color a, Color b, double t) {
    auto ch = [&](int shift) {
        const double v = ((a >> shift) & 0xFF) * (1 - t) + ((b >> shift) & 0xFF) * t;
        return static_cast<Color>(std::lround(v)) << shift;
    };
    return ch(0) | ch(8) | ch(16);
}
Color Middle(const Face& f) { return Mix(f.top, f.bottom, 0.5); }
Color Readable(Color own, Color skin, Color background) {
    if (own == ui::clDefault) return skin;
    return ui::Contrast(own, background) >= kReadable ? own : skin;
}
// The form's default font: such labels follow the skin; a label with a font of its own (the status
// banner) shows that font's colour, which the program uses to tell states apart.
bool HasOwnFont(const ui::Font& f) { return !(f.name == "Tahoma" && f.height == 11 && !f.bold); }

DeviceRect Inset(DeviceRect r, double d) { return {r.x + d, r.y + d, r.w - 2 * d, r.h - 2 * d}; }

void Rounded(cairo_t* cr, DeviceRect r, double radius) {
    radius = std::min({radius, r.w / 2, r.h / 2});
    if (radius <= 0.5) {
        cairo_rectangle(cr, r.x, r.y, r.w, r.h);
        return;
    }
    const double x0 = r.x, y0 = r.y, x1 = r.x + r.w, y1 = r.y + r.h;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x1 - radius, y0 + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x1 - radius, y1 - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x0 + radius, y1 - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x0 + radius, y0 + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void Fill(cairo_t* cr, DeviceRect r, Color c) {
    SetColor(cr, c);
    cairo_rectangle(cr, r.x, r.y, r.w, r.h);
    cairo_fill(cr);
}

void Gradient(cairo_t* cr, DeviceRect r, Color top, Color bottom) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, r.y, 0, r.y + r.h);
    cairo_pattern_add_color_stop_rgb(p, 0, Channel(top, 0), Channel(top, 8), Channel(top, 16));
    cairo_pattern_add_color_stop_rgb(p, 1, Channel(bottom, 0), Channel(bottom, 8), Channel(bottom, 16));
    cairo_set_source(cr, p);
    cairo_rectangle(cr, r.x, r.y, r.w, r.h);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

// A rounded box filled with the face's gradient inside its outline.
void Box(cairo_t* cr, DeviceRect r, const Face& face, double radius, double line, bool outline = true) {
    cairo_save(cr);
    Rounded(cr, r, radius);
    cairo_clip(cr);
    Gradient(cr, r, face.top, face.bottom);
    cairo_restore(cr);
    if (!outline || line <= 0) return;
    Rounded(cr, Inset(r, line / 2), std::max(0.0, radius - line / 2));
    SetColor(cr, face.border);
    cairo_set_line_width(cr, line);
    cairo_stroke(cr);
}

void Stroke(cairo_t* cr, double x0, double y0, double x1, double y1, double width, Color c) {
    SetColor(cr, c);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
}

void UseFont(cairo_t* cr, const ui::Font& font, const Metrics& m) {
    cairo_select_font_face(cr, ResolveFamily(font.name).c_str(), CAIRO_FONT_SLANT_NORMAL,
                           font.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, m.S(font.height));
}

double TextWidth(cairo_t* cr, const std::string& text) {
    cairo_text_extents_t ext{};
    cairo_text_extents(cr, text.c_str(), &ext);
    return ext.x_advance;
}

enum Align { kLeft, kCentre };

// One line of text in the font set on cr, vertically centred in r; cut with "..." when too long.
void Text(cairo_t* cr, std::string text, DeviceRect r, Color c, Align align, bool ellipsis = true) {
    if (text.empty()) return;
    if (ellipsis && TextWidth(cr, text) > r.w) {
        while (!text.empty() && TextWidth(cr, text + "...") > r.w)
            text = ui::Utf8Erase(text, ui::Utf8Length(text) - 1);
        text += "...";
    }
    cairo_font_extents_t fe{};
    cairo_font_extents(cr, &fe);
    const double width = TextWidth(cr, text);
    const double x = align == kCentre ? r.x + (r.w - width) / 2 : r.x;
    const double y = r.y + (r.h - (fe.ascent + fe.descent)) / 2 + fe.ascent;
    SetColor(cr, c);
    cairo_move_to(cr, std::round(x), std::round(y));
    cairo_show_text(cr, text.c_str());
}

// Text centred in r, any number of lines ("\r\n" between them).
void CentredLines(cairo_t* cr, const std::string& text, DeviceRect r, Color c) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t nl = text.find('\n', start);
        std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    cairo_font_extents_t fe{};
    cairo_font_extents(cr, &fe);
    const double lineHeight = fe.height;
    double y = r.y + (r.h - lineHeight * static_cast<double>(lines.size())) / 2;
    for (const std::string& line : lines) {
        Text(cr, line, DeviceRect{r.x, y, r.w, lineHeight}, c, kCentre);
        y += lineHeight;
    }
}

void FocusOutline(cairo_t* cr, DeviceRect r, const PaintState& st) {
    const double w = std::max(1.0, st.metrics.S(1));
    SetColor(cr, st.skin->focus);
    cairo_set_line_width(cr, w);
    cairo_rectangle(cr, r.x + w / 2, r.y + w / 2, r.w - w, r.h - w);
    cairo_stroke(cr);
}

// ---- pictures ----

struct SurfaceCloser {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceCloser>;

// 32-bit pixels with straight alpha (BGRA, as the asset maker writes them) as a cairo image; rows
// bottom-up unless `topDown`. Null when the bytes do not hold them.
Surface DecodePixels(const std::string& bytes, size_t offset, int width, int height, bool topDown) {
    if (width <= 0 || width > 4096 || height <= 0 || height > 4096 ||
        offset + static_cast<size_t>(width) * height * 4 > bytes.size())
        return nullptr;
    Surface s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    unsigned char* out = cairo_image_surface_get_data(s.get());
    const int stride = cairo_image_surface_get_stride(s.get());
    for (int y = 0; y < height; ++y) {
        const int from = topDown ? y : height - 1 - y;
        const auto* src = reinterpret_cast<const unsigned char*>(bytes.data()) + offset +
                          static_cast<size_t>(from) * width * 4;
        auto* dst = reinterpret_cast<uint32_t*>(out + static_cast<size_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            const unsigned b = src[4 * x], g = src[4 * x + 1], r = src[4 * x + 2], a = src[4 * x + 3];
            dst[x] = a << 24 | (r * a / 255) << 16 | (g * a / 255) << 8 | (b * a / 255);
        }
    }
    cairo_surface_mark_dirty(s.get());
    return s;
}

uint32_t Le32At(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// A 32-bit BMP file.
Surface DecodeBmp(const std::string& bytes) {
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return nullptr;
    const int bpp = static_cast<unsigned char>(bytes[28]) | static_cast<unsigned char>(bytes[29]) << 8;
    const int rawHeight = static_cast<int32_t>(Le32At(bytes, 22));
    if (bpp != 32) return nullptr;
    return DecodePixels(bytes, Le32At(bytes, 10), static_cast<int32_t>(Le32At(bytes, 18)),
                        std::abs(rawHeight), rawHeight < 0);
}

// The entry of an icon file closest to `size` pixels, of those stored as 32-bit pixels.
Surface DecodeIcon(const std::string& bytes, int size) {
    if (bytes.size() < 6) return nullptr;
    const int count = static_cast<unsigned char>(bytes[4]) | static_cast<unsigned char>(bytes[5]) << 8;
    size_t best = 0;
    int bestSize = 0;
    for (int i = 0; i < count && 6 + 16 * static_cast<size_t>(i + 1) <= bytes.size(); ++i) {
        const size_t entry = 6 + 16 * static_cast<size_t>(i);
        const int side =
            static_cast<unsigned char>(bytes[entry]) ? static_cast<unsigned char>(bytes[entry]) : 256;
        if (bestSize == 0 || std::abs(side - size) < std::abs(bestSize - size)) best = entry, bestSize = side;
    }
    if (bestSize == 0) return nullptr;
    const size_t dib = Le32At(bytes, best + 12);
    // A DIB without its file header; its height counts the pixels and the mask after them.
    if (Le32At(bytes, dib) != 40 || (Le32At(bytes, dib + 14) & 0xFFFF) != 32) return nullptr;
    return DecodePixels(bytes, dib + 40, static_cast<int32_t>(Le32At(bytes, dib + 4)),
                        static_cast<int32_t>(Le32At(bytes, dib + 8)) / 2, false);
}

// The program's icon at about `size` pixels, decoded once per size.
cairo_surface_t* IconSurface(int size) {
    static std::map<int, Surface> cache;
    auto it = cache.find(size);
    if (it == cache.end()) {
        const std::optional<std::string> bytes = FindEmbeddedResource("ICON", "1");
        it = cache.emplace(size, bytes ? DecodeIcon(*bytes, size) : nullptr).first;
    }
    return it->second.get();
}

struct Picture {
    const char* name;
    const char* resource;  // an embedded 32-bit BMP, or null when drawn at run time
    double width, height;  // at 96 DPI
};
constexpr Picture kPictures[] = {
    {"header", nullptr, 217, 64},
    {"floppy", "FLOPPY", 128, 128},
    {"help", "HELP", 24, 24},
    {"help_hover", "HELP_HOVER", 24, 24},
};

cairo_surface_t* PictureSurface(const char* resource) {
    static std::map<std::string, Surface> cache;
    auto it = cache.find(resource);
    if (it == cache.end()) {
        const std::optional<std::string> bytes = FindEmbeddedResource("RCDATA", resource);
        it = cache.emplace(resource, bytes ? DecodeBmp(*bytes) : nullptr).first;
    }
    return it->second.get();
}

// The program's name in light, shadowed lettering.
void Header(cairo_t* cr, DeviceRect r, const Metrics& m) {
    cairo_save(cr);
    cairo_select_font_face(cr, ResolveFamily("DejaVu Sans").c_str(), CAIRO_FONT_SLANT_ITALIC,
                           CAIRO_FONT_WEIGHT_BOLD);
    double size = m.S(44);
    for (; size > 10; size -= 2) {
        cairo_set_font_size(cr, size);
        cairo_text_extents_t ext{};
        cairo_text_extents(cr, "Tappero", &ext);
        if (ext.width <= r.w * 0.82 && ext.height <= r.h * 0.9) break;
    }
    cairo_text_extents_t ext{};
    cairo_text_extents(cr, "Tappero", &ext);
    const double x = r.x + (r.w - ext.width) / 2 - ext.x_bearing,
                 y = r.y + (r.h - ext.height) / 2 - ext.y_bearing;
    for (int i = 3; i >= 1; --i) {  // a soft shadow down and to the right
        cairo_move_to(cr, x + m.S(i), y + m.S(i));
        cairo_set_source_rgba(cr, 30 / 255.0, 16 / 255.0, 6 / 255.0, 0.18);
        cairo_show_text(cr, "Tappero");
    }
    cairo_move_to(cr, x, y);
    cairo_text_path(cr, "Tappero");
    cairo_set_source_rgba(cr, 96 / 255.0, 44 / 255.0, 14 / 255.0, 0.9);
    cairo_set_line_width(cr, m.S(2));
    cairo_stroke_preserve(cr);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y + ext.y_bearing, 0, y + ext.y_bearing + ext.height);
    cairo_pattern_add_color_stop_rgb(p, 0, 1, 1, 250 / 255.0);
    cairo_pattern_add_color_stop_rgb(p, 1, 1, 225 / 255.0, 160 / 255.0);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_restore(cr);
}

void DrawPicture(cairo_t* cr, const ui::TImage& image, DeviceRect r, const Metrics& m) {
    const Picture* picture = nullptr;
    for (const Picture& p : kPictures)
        if (image.Picture() == p.name) picture = &p;
    if (!picture) return;
    const DeviceRect frame =
        image.Stretch ? r : DeviceRect{r.x, r.y, m.S(picture->width), m.S(picture->height)};
    if (!picture->resource) {
        Header(cr, frame, m);
        return;
    }
    cairo_surface_t* s = PictureSurface(picture->resource);
    if (!s) return;
    cairo_save(cr);
    cairo_translate(cr, frame.x, frame.y);
    cairo_scale(cr, frame.w / cairo_image_surface_get_width(s), frame.h / cairo_image_surface_get_height(s));
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
}

// One line of text in a font of its own, centred in a frame of the label's size, with a one-pixel
// halo where asked: drawn once and kept while the text stays the same, since the scrolling status
// banner is drawn 60 times a second.
cairo_surface_t* Lettering(const std::string& text, const ui::Font& font, Color colour, bool halo,
                           DeviceRect r, const Metrics& m) {
    struct Key {
        std::string text, family;
        int height;
        bool bold;
        Color colour;
        bool halo;
        int w, h;
        double scale;
        bool operator<(const Key& o) const {
            return std::tie(text, family, height, bold, colour, halo, w, h, scale) <
                   std::tie(o.text, o.family, o.height, o.bold, o.colour, o.halo, o.w, o.h, o.scale);
        }
    };
    static std::map<Key, Surface> cache;
    const int w = std::max(1, static_cast<int>(std::lround(r.w))),
              h = std::max(1, static_cast<int>(std::lround(r.h)));
    const Key key{text, font.name, font.height, font.bold, colour, halo, w, h, m.scale};
    auto it = cache.find(key);
    if (it != cache.end()) return it->second.get();
    // A handful of captions and colours: the cache starts over rather than grow without end.
    if (cache.size() > 64) cache.clear();
    Surface image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    cairo_t* cr = cairo_create(image.get());
    UseFont(cr, font, m);
    const DeviceRect frame{0, 0, static_cast<double>(w), static_cast<double>(h)};
    if (halo) {
        const Color around = ui::HaloFor(colour);
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (dx || dy)
                    Text(cr, text, {frame.x + dx, frame.y + dy, frame.w, frame.h}, around, kCentre, false);
    }
    Text(cr, text, frame, colour, kCentre, false);
    cairo_destroy(cr);
    return cache.emplace(key, std::move(image)).first->second.get();
}

// ---- controls ----

DeviceRect ClipOf(cairo_t* cr) {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    return {x0, y0, x1 - x0, y1 - y0};
}

struct Painter {
    cairo_t* cr;
    const PaintState& st;
    const SkinLook& skin = *st.skin;
    const Metrics& m = st.metrics;

    double Radius() const { return m.S(skin.radius); }
    double Line() const { return std::max(1.0, m.S(1)); }
    void FontOf(const ui::TControl& c) { UseFont(cr, c.GetFont(), m); }

    // The colour that a control's text stands on where it has no face of its own.
    Color BackgroundOf(const ui::TControl& c) const {
        for (const ui::TControl* p = c.Parent(); p; p = p->Parent()) {
            if (p->GetKind() == ui::Kind::Panel) return Middle(skin.panel);
            if (p->GetKind() == ui::Kind::GroupBox)
                return Mix(Middle(skin.groupBox), Middle(skin.window), 0.5);
        }
        return Middle(skin.window);
    }

    // The part of the window being drawn: what lies wholly outside it is not drawn at all.
    DeviceRect clip = ClipOf(cr);

    void Children(const std::vector<ui::TControl*>& list) {
        for (const ui::TControl* c : list) {
            if (!c->Visible()) continue;
            const DeviceRect r = m.ToWindow(ui::AbsoluteBounds(*c));
            const bool spills = c->GetKind() == ui::Kind::Label;
            if (r.y >= clip.y + clip.h || r.y + r.h <= clip.y || r.x >= clip.x + clip.w ||
                (!spills && r.x + r.w <= clip.x))
                continue;
            cairo_save(cr);
            // Plain labels size themselves to their text, so a wider fallback font must not cut it.
            if (!(c->GetKind() == ui::Kind::Label && !HasOwnFont(c->GetFont()))) {
                cairo_rectangle(cr, r.x, r.y, r.w, r.h);
                cairo_clip(cr);
            }
            Control(*c, r);
            Children(c->Children());
            cairo_restore(cr);
        }
    }

    void Control(const ui::TControl& c, DeviceRect r) {
        switch (c.GetKind()) {
            case ui::Kind::Button: Button(c, r); break;
            case ui::Kind::CheckBox: CheckBox(static_cast<const ui::TCheckBox&>(c), r); break;
            case ui::Kind::ComboBox: Combo(static_cast<const ui::TComboBox&>(c), r); break;
            case ui::Kind::Label: Label(c, r); break;
            case ui::Kind::Panel: Panel(c, r); break;
            case ui::Kind::Image: DrawPicture(cr, static_cast<const ui::TImage&>(c), r, m); break;
            case ui::Kind::GroupBox: GroupBox(c, r); break;
            case ui::Kind::Edit: Edit(static_cast<const ui::TEdit&>(c), r); break;
        }
    }

    void Button(const ui::TControl& c, DeviceRect r) {
        const bool down = st.pressed == &c;
        const Face& face = !c.Enabled()   ? skin.buttonDisabled
                           : down         ? skin.buttonPressed
                           : st.hot == &c ? skin.buttonHot
                                          : skin.button;
        Box(cr, r, face, Radius(), Line());
        // A soft highlight along the top edge gives the raised look.
        if (c.Enabled() && !down)
            Fill(cr, {r.x + Radius() + Line(), r.y + Line(), r.w - 2 * (Radius() + Line()), Line()},
                 Mix(face.top, ui::Rgb(255, 255, 255), 0.5));
        FontOf(c);
        DeviceRect tr = Inset(r, m.S(2));
        if (down) tr.y += Line();
        CentredLines(cr, c.Caption(), tr,
                     c.Enabled() ? Readable(c.FontColor(), face.text, Middle(face)) : face.text);
        if (st.focused == &c && st.showFocus) FocusOutline(cr, Inset(r, m.S(3)), st);
    }

    void CheckBox(const ui::TCheckBox& c, DeviceRect r) {
        const double size = m.S(kCheckSize);
        const DeviceRect box{r.x + m.S(1), r.y + std::floor((r.h - size) / 2), size, size};
        const Face& face =
            c.Enabled() && (st.hot == &c || st.pressed == &c) ? skin.checkBoxHot : skin.checkBox;
        Box(cr, box, face, std::min(Radius(), m.S(2)), Line());
        if (c.Checked()) {
            const Color mark = c.Enabled() ? skin.checkMark : skin.disabledText;
            const double x = box.x, y = box.y, s = size, w = std::max(1.6, m.scale * 2.0);
            Stroke(cr, x + s * 0.24, y + s * 0.52, x + s * 0.43, y + s * 0.72, w, mark);
            Stroke(cr, x + s * 0.43, y + s * 0.72, x + s * 0.78, y + s * 0.28, w, mark);
        }
        FontOf(c);
        const Color text =
            c.Enabled() ? Readable(c.FontColor(), skin.checkBox.text, BackgroundOf(c)) : skin.disabledText;
        const DeviceRect tr{box.x + box.w + m.S(4), r.y, r.x + r.w - (box.x + box.w + m.S(4)), r.h};
        Text(cr, c.Caption(), tr, text, kLeft, false);
        if (st.focused == &c && st.showFocus)
            FocusOutline(cr, {tr.x - m.S(2), r.y, std::min(tr.w, TextWidth(cr, c.Caption()) + m.S(4)), r.h},
                         st);
    }

    void Combo(const ui::TComboBox& c, DeviceRect r) {
        Face field = c.Enabled() ? skin.combo : skin.comboDisabled;
        if (c.Enabled() && c.BackColor() != ui::clDefault) field.top = field.bottom = c.BackColor();
        if (st.focused == &c) field.border = skin.focus;
        Box(cr, r, field, std::min(Radius(), m.S(2)), Line());
        const DeviceRect arrow = m.ToWindow(ui::ComboArrowBounds(c));
        Face af = c.Enabled() ? skin.comboArrow : skin.comboDisabled;
        if (c.Enabled() && (st.hot == &c || st.pressed == &c))
            af.top = Mix(af.top, ui::Rgb(255, 255, 255), 0.35);
        Box(cr, arrow, af, std::min(Radius(), m.S(2)), Line());
        const double cx = arrow.x + arrow.w / 2, cy = arrow.y + arrow.h / 2 + m.S(1) * 0.5, k = m.S(4);
        SetColor(cr, c.Enabled() ? af.text : skin.disabledText);
        cairo_move_to(cr, cx - k, cy - k / 2);
        cairo_line_to(cr, cx + k, cy - k / 2);
        cairo_line_to(cr, cx, cy + k / 2);
        cairo_close_path(cr);
        cairo_fill(cr);
        FontOf(c);
        const Color text =
            c.Enabled() ? Readable(c.FontColor(), field.text, Middle(field)) : skin.comboDisabled.text;
        const DeviceRect tr{r.x + m.S(4), r.y, arrow.x - m.S(1) - (r.x + m.S(4)), r.h};
        Text(cr, c.Text(), tr, text, kLeft, false);
        if (st.focused == &c && st.caretOn) {
            const double x = tr.x + TextWidth(cr, c.Text().substr(0, ui::Utf8Offset(c.Text(), c.CaretPos())));
            cairo_font_extents_t fe{};
            cairo_font_extents(cr, &fe);
            Fill(cr, {std::round(x), r.y + (r.h - fe.height) / 2, Line(), fe.height}, text);
        }
    }

    void Label(const ui::TControl& c, DeviceRect r) {
        const Color back = BackgroundOf(c);
        FontOf(c);
        if (HasOwnFont(c.GetFont())) {
            // Centred in its bounds, with a halo where its colour alone would not stand out.
            const ui::Font& f = c.GetFont();
            const Color own = f.color == ui::clDefault ? skin.window.text : f.color;
            const bool halo = ui::Contrast(own, back) < 4.5;
            cairo_set_source_surface(cr, Lettering(c.Caption(), f, own, halo, r, m), std::round(r.x),
                                     std::round(r.y));
            cairo_paint(cr);
            return;
        }
        Text(cr, c.Caption(), r,
             c.Enabled() ? Readable(c.FontColor(), skin.window.text, back) : skin.disabledText, kLeft, false);
    }

    void Panel(const ui::TControl& c, DeviceRect r) {
        Face face = skin.panel;
        if (c.OnClick && st.hot == &c) face.border = skin.focus;
        Box(cr, r, face, Radius(), Line());
        if (c.Caption().empty()) return;
        FontOf(c);
        CentredLines(cr, c.Caption(), Inset(r, m.S(3)), Readable(c.FontColor(), face.text, Middle(face)));
    }

    void GroupBox(const ui::TControl& c, DeviceRect r) {
        FontOf(c);
        cairo_font_extents_t fe{};
        cairo_font_extents(cr, &fe);
        const double capH = std::ceil(fe.height);
        Box(cr, {r.x, r.y + capH / 2, r.w, r.h - capH / 2}, skin.groupBox, Radius(), Line());
        if (c.Caption().empty()) return;
        const double w = std::min(TextWidth(cr, c.Caption()) + m.S(8), r.w - 2 * m.S(6));
        const DeviceRect tab{r.x + (r.w - w) / 2, r.y, w, capH + m.S(2)};
        const Face tabFace{skin.groupBox.border, Mix(skin.groupBox.border, skin.groupBox.bottom, 0.3),
                           skin.groupBox.border, skin.groupBox.text};
        Box(cr, tab, tabFace, Radius(), 0, false);
        Text(cr, c.Caption(), tab, Readable(c.FontColor(), ui::HaloFor(Middle(tabFace)), Middle(tabFace)),
             kCentre);
    }

    void Edit(const ui::TEdit& c, DeviceRect r) {
        Face face = skin.edit;
        if (c.BackColor() != ui::clDefault) face.top = face.bottom = c.BackColor();
        if (st.focused == &c) face.border = skin.focus;
        if (!c.Enabled()) face = skin.comboDisabled;
        Box(cr, r, face, std::min(Radius(), m.S(2)), Line());
        FontOf(c);
        Text(cr, c.Text(), {r.x + m.S(4), r.y, r.w - m.S(7), r.h},
             c.Enabled() ? Readable(c.FontColor(), face.text, Middle(face)) : face.text, kLeft);
    }

    void List(const ui::TComboBox& combo, const ui::DropDown& list, double windowHeight) {
        const DeviceRect r = ListRect(combo, list, m, windowHeight);
        Box(cr, r, skin.list, 0, Line());
        UseFont(cr, combo.GetFont(), m);
        const double itemH = ListItemHeight(m);
        for (int i = 0; i < list.VisibleCount(); ++i) {
            const int index = list.Top() + i;
            const DeviceRect item{r.x + Line(), r.y + Line() + i * itemH, r.w - 2 * Line(), itemH};
            const bool hot = index == list.Hot();
            if (hot) Fill(cr, item, Middle(skin.listSelected));
            Text(cr, combo.Items()[static_cast<size_t>(index)],
                 {item.x + m.S(3), item.y, item.w - m.S(6), item.h},
                 hot ? skin.listSelected.text : skin.list.text, kLeft);
        }
    }
};

void TitleGlyph(cairo_t* cr, TitleBox box, DeviceRect r, Color c, const Metrics& m) {
    const double cx = r.x + r.w / 2, cy = r.y + r.h / 2, k = m.S(4) + 0.5, w = std::max(1.4, m.scale * 1.6);
    if (box == TitleBox::Close) {
        Stroke(cr, cx - k, cy - k, cx + k, cy + k, w, c);
        Stroke(cr, cx - k, cy + k, cx + k, cy - k, w, c);
    } else {
        Stroke(cr, cx - k, cy + k - 1, cx + k, cy + k - 1, w + 0.4, c);
    }
}

// The frame and title bar: the skin draws them, as on Windows.
void PaintFrame(cairo_t* cr, const std::string& caption, bool boxes, bool icon, const PaintState& st,
                double w, double h) {
    const SkinLook& skin = *st.skin;
    const Metrics& m = st.metrics;
    const double line = std::max(1.0, m.S(1));
    const Face& title = st.active ? skin.title : skin.titleInactive;
    Gradient(cr, {0, 0, w, m.Title()}, title.top, title.bottom);
    Fill(cr, {0, m.Title(), w, h - m.Title()}, title.bottom);
    SetColor(cr, skin.window.border);
    cairo_set_line_width(cr, line);
    cairo_rectangle(cr, line / 2, line / 2, w - line, h - line);
    cairo_stroke(cr);
    Fill(cr, {line, line, w - 2 * line, line}, Mix(title.top, ui::Rgb(255, 255, 255), 0.35));
    const DeviceRect client{m.Border(), m.Title(), w - 2 * m.Border(), h - m.Title() - m.Border()};
    Fill(cr, {client.x - line, client.y - line, client.w + 2 * line, line}, title.border);
    Fill(cr, {client.x - line, client.y + client.h, client.w + 2 * line, line}, skin.frameInner);
    Fill(cr, {client.x - line, client.y, line, client.h}, title.border);
    Fill(cr, {client.x + client.w, client.y, line, client.h}, skin.frameInner);

    double textRight = w - m.S(6);
    if (boxes) {
        for (TitleBox b : {TitleBox::Minimize, TitleBox::Close}) {
            const DeviceRect r = TitleBoxRect(b, m, w);
            textRight = std::min(textRight, r.x - m.S(4));
            const bool hot = st.titleHot == b || st.titlePressed == b;
            Face face = b == TitleBox::Close ? skin.closeHot : skin.titleButtonHot;
            if (st.titlePressed == b) std::swap(face.top, face.bottom);
            if (hot) Box(cr, r, face, std::min(m.S(skin.radius), m.S(3)), line);
            TitleGlyph(cr, b, r, hot ? face.text : title.text, m);
        }
    }
    double textLeft = m.S(7);
    cairo_surface_t* picture = icon ? IconSurface(static_cast<int>(std::lround(m.S(16)))) : nullptr;
    if (picture) {
        const double side = m.S(16), scale = side / cairo_image_surface_get_width(picture);
        cairo_save(cr);
        cairo_translate(cr, m.S(6), std::round((m.Title() - side) / 2));
        cairo_scale(cr, scale, scale);
        cairo_set_source_surface(cr, picture, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        textLeft = m.S(6) + side + m.S(5);
    }
    UseFont(cr, ui::Font{"Tahoma", 11, true}, m);
    const DeviceRect tr{textLeft, 0, textRight - textLeft, m.Title()};
    Text(cr, caption, {tr.x + line, tr.y + line, tr.w, tr.h}, Mix(title.bottom, ui::Rgb(0, 0, 0), 0.45),
         kLeft);
    Text(cr, caption, tr, title.text, kLeft);
}

// A face of exactly this family name is installed.
bool Installed(const char* family) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    const bool found = fonts && fonts->nfont > 0;
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

}  // namespace

std::string ResolveFamily(const std::string& family) {
    static std::map<std::string, std::string> resolved;
    auto it = resolved.find(family);
    if (it != resolved.end()) return it->second;
    std::string use = family;
    // Tahoma is rarely installed on Linux; of the usual faces, DejaVu Sans Condensed comes closest to
    // its widths, so the layout's captions fit as they do on Windows. Otherwise the face itself, or
    // the look-alike fontconfig picks; never one without Cyrillic letters, which the texts need.
    if (family == "Tahoma" && !Installed("Tahoma") && Installed("DejaVu Sans Condensed"))
        return resolved[family] = "DejaVu Sans Condensed";
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
    FcLangSet* langs = FcLangSetCreate();
    FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>("ru"));
    FcPatternAddLangSet(pattern, FC_LANG, langs);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8* name = nullptr;
        if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name)
            use = reinterpret_cast<const char*>(name);
        FcPatternDestroy(match);
    }
    FcLangSetDestroy(langs);
    FcPatternDestroy(pattern);
    return resolved[family] = use;
}

std::vector<unsigned long> IconProperty() {
    std::vector<unsigned long> property;
    for (int size : {16, 32, 48}) {
        cairo_surface_t* icon = IconSurface(size);
        if (!icon) continue;
        const int w = cairo_image_surface_get_width(icon), h = cairo_image_surface_get_height(icon);
        const int stride = cairo_image_surface_get_stride(icon);
        const unsigned char* data = cairo_image_surface_get_data(icon);
        property.push_back(static_cast<unsigned long>(w));
        property.push_back(static_cast<unsigned long>(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t p =
                    reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride)[x];
                const uint32_t a = p >> 24;
                // cairo keeps the colour multiplied by alpha; the property wants it straight.
                auto straight = [&](int shift) { return a ? ((p >> shift) & 0xFF) * 255 / a : 0; };
                property.push_back(a << 24 | straight(16) << 16 | straight(8) << 8 | straight(0));
            }
    }
    return property;
}

DeviceRect TitleBoxRect(TitleBox box, const Metrics& m, double windowWidth) {
    const double w = m.S(25), h = m.S(19), top = std::floor((m.Title() - h) / 2) + m.S(1);
    const double right = windowWidth - m.Border() - m.S(1);
    if (box == TitleBox::Close) return {right - w, top, w, h};
    if (box == TitleBox::Minimize) return {right - 2 * w - m.S(2), top, w, h};
    return {};
}

double ListItemHeight(const Metrics& m) { return std::round(m.S(16)); }

DeviceRect ListRect(const ui::TComboBox& combo, const ui::DropDown& list, const Metrics& m,
                    double windowHeight) {
    const DeviceRect c = m.ToWindow(ui::AbsoluteBounds(combo));
    const double line = std::max(1.0, m.S(1));
    const double h = list.VisibleCount() * ListItemHeight(m) + 2 * line;
    const double below = c.y + c.h;
    const double y = below + h <= windowHeight - m.Border() || c.y - h < m.Title() ? below : c.y - h;
    return {c.x, y, c.w, h};
}

void PaintForm(cairo_t* cr, const ui::TForm& form, const PaintState& st, const ui::DropDown* list,
               double width, double height) {
    const Metrics& m = st.metrics;
    // The frame only where the drawing reaches it (the banner inside the client area does not).
    const DeviceRect clip = ClipOf(cr);
    if (clip.y < m.Title() || clip.x < m.Border() || clip.x + clip.w > width - m.Border() ||
        clip.y + clip.h > height - m.Border())
        PaintFrame(cr, form.Caption(), form.BorderIcons, true, st, width, height);
    const DeviceRect client{m.Border(), m.Title(), width - 2 * m.Border(), height - m.Title() - m.Border()};
    cairo_save(cr);
    cairo_rectangle(cr, client.x, client.y, client.w, client.h);
    cairo_clip(cr);
    Gradient(cr, client, st.skin->window.top, st.skin->window.bottom);
    Painter p{cr, st};
    p.Children(form.Children());
    cairo_restore(cr);
    if (list && list->IsOpen() && list->Combo()) p.List(*list->Combo(), *list, height);
}

int ComboCaretAt(cairo_t* cr, const ui::TComboBox& c, const Metrics& m, double windowX) {
    UseFont(cr, c.GetFont(), m);
    const double x = windowX - (m.ToWindow(ui::AbsoluteBounds(c)).x + m.S(4));
    const int count = ui::Utf8Length(c.Text());
    int best = 0;
    double bestDistance = 1e9;
    for (int i = 0; i <= count; ++i) {
        const double d = std::abs(TextWidth(cr, c.Text().substr(0, ui::Utf8Offset(c.Text(), i))) - x);
        if (d < bestDistance) bestDistance = d, best = i;
    }
    return best;
}

double HintWidth(const std::string& text, const Metrics& m) {
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t* cr = cairo_create(image);
    UseFont(cr, ui::Font{}, m);
    const BoxLayout layout = LayoutMessageBox(cr, text, 0, m);
    double width = 0;
    for (const std::string& line : layout.lines) width = std::max(width, TextWidth(cr, line));
    cairo_destroy(cr);
    cairo_surface_destroy(image);
    return width;
}

void PaintHint(cairo_t* cr, const std::vector<std::string>& lines, const SkinLook& skin, const Metrics& m,
               double width, double height) {
    Fill(cr, {0, 0, width, height}, skin.hintBack);
    SetColor(cr, skin.hintText);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, 0.5, 0.5, width - 1, height - 1);
    cairo_stroke(cr);
    UseFont(cr, ui::Font{}, m);
    const double lineHeight = std::ceil(m.S(18));
    for (size_t i = 0; i < lines.size(); ++i)
        Text(cr, lines[i], {m.S(4), static_cast<double>(i) * lineHeight, width - m.S(8), lineHeight},
             skin.hintText, kLeft, false);
}

BoxIcon BoxIconOf(unsigned flags) {
    switch (flags & 0xF0) {
        case platform::MB_ICONERROR: return BoxIcon::Error;
        case platform::MB_ICONWARNING: return BoxIcon::Warning;
        case platform::MB_ICONINFORMATION: return BoxIcon::Information;
        default: return BoxIcon::Plain;
    }
}

BoxLayout LayoutMessageBox(cairo_t* cr, const std::string& text, size_t buttonCount, const Metrics& m,
                           BoxIcon icon) {
    BoxLayout layout;
    layout.icon = icon;
    UseFont(cr, ui::Font{}, m);
    const double maxWidth = m.S(420);
    // Words wrapped to the width; the text's own line breaks kept.
    size_t start = 0;
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        std::string paragraph = text.substr(start, nl - start);
        if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
        std::string line;
        size_t at = 0;
        while (at <= paragraph.size()) {
            size_t space = paragraph.find(' ', at);
            if (space == std::string::npos) space = paragraph.size();
            const std::string word = paragraph.substr(at, space - at);
            const std::string joined = line.empty() ? word : line + " " + word;
            if (!line.empty() && TextWidth(cr, joined) > maxWidth) {
                layout.lines.push_back(line);
                line = word;
            } else {
                line = joined;
            }
            at = space + 1;
        }
        layout.lines.push_back(line);
        start = nl + 1;
    }
    double textWidth = 0;
    for (const std::string& line : layout.lines) textWidth = std::max(textWidth, TextWidth(cr, line));
    const double buttonW = m.S(75), buttonH = m.S(23), gap = m.S(8), pad = m.S(16);
    const double buttonsWidth = static_cast<double>(buttonCount) * (buttonW + gap) - gap;
    cairo_font_extents_t fe{};
    cairo_font_extents(cr, &fe);
    // The icon stands left of the text, 32 pixels as Windows draws it, the text beside its top.
    const double iconSize = icon == BoxIcon::Plain ? 0 : m.S(32);
    const double iconSpace = icon == BoxIcon::Plain ? 0 : iconSize + pad;
    layout.iconRect = {m.Border() + pad, m.Title() + pad, iconSize, iconSize};
    layout.textLeft = m.Border() + pad + iconSpace;
    const double textHeight = std::max(static_cast<double>(layout.lines.size()) * fe.height, iconSize);
    layout.width = std::ceil(std::max(textWidth + iconSpace, buttonsWidth) + 2 * pad + 2 * m.Border());
    layout.height = std::ceil(m.Title() + pad + textHeight + pad + buttonH + pad + m.Border());
    double x = (layout.width - buttonsWidth) / 2;
    for (size_t i = 0; i < buttonCount; ++i, x += buttonW + gap)
        layout.buttons.push_back(
            {std::round(x), layout.height - m.Border() - pad - buttonH, buttonW, buttonH});
    return layout;
}

namespace {

// Drawn, not taken from a theme, so that they look the same on every desktop: a blue disc with an
// "i", a yellow triangle with an "!", a red disc with a cross.
void PaintBoxIcon(cairo_t* cr, BoxIcon icon, const DeviceRect& r) {
    if (icon == BoxIcon::Plain) return;
    const double cx = r.x + r.w / 2, cy = r.y + r.h / 2, u = r.w / 32;
    cairo_save(cr);
    cairo_new_path(cr);
    if (icon == BoxIcon::Warning) {
        cairo_move_to(cr, cx, r.y + 2 * u);
        cairo_line_to(cr, r.x + r.w - u, r.y + r.h - 3 * u);
        cairo_line_to(cr, r.x + u, r.y + r.h - 3 * u);
        cairo_close_path(cr);
        cairo_set_source_rgb(cr, 0.98, 0.80, 0.10);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0.55, 0.40, 0.0);
        cairo_set_line_width(cr, u);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_rectangle(cr, cx - 1.5 * u, r.y + 11 * u, 3 * u, 10 * u);
        cairo_rectangle(cr, cx - 1.5 * u, r.y + 23 * u, 3 * u, 3 * u);
        cairo_fill(cr);
    } else {
        cairo_arc(cr, cx, cy, 15 * u, 0, 2 * M_PI);
        if (icon == BoxIcon::Error)
            cairo_set_source_rgb(cr, 0.85, 0.15, 0.12);
        else
            cairo_set_source_rgb(cr, 0.10, 0.40, 0.85);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        if (icon == BoxIcon::Error) {
            cairo_set_line_width(cr, 3.5 * u);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_move_to(cr, cx - 7 * u, cy - 7 * u);
            cairo_line_to(cr, cx + 7 * u, cy + 7 * u);
            cairo_move_to(cr, cx + 7 * u, cy - 7 * u);
            cairo_line_to(cr, cx - 7 * u, cy + 7 * u);
            cairo_stroke(cr);
        } else {
            cairo_arc(cr, cx, cy - 8 * u, 2.2 * u, 0, 2 * M_PI);
            cairo_fill(cr);
            cairo_rectangle(cr, cx - 2 * u, cy - 3 * u, 4 * u, 13 * u);
            cairo_fill(cr);
        }
    }
    cairo_restore(cr);
}

}  // namespace

void PaintMessageBox(cairo_t* cr, const BoxLayout& layout, const std::string& caption,
                     const std::vector<std::string>& buttons, int hot, int focused, const SkinLook& skin,
                     const Metrics& m) {
    PaintState st;
    st.skin = &skin;
    st.metrics = m;
    PaintFrame(cr, caption, false, false, st, layout.width, layout.height);
    const DeviceRect client{m.Border(), m.Title(), layout.width - 2 * m.Border(),
                            layout.height - m.Title() - m.Border()};
    Gradient(cr, client, skin.window.top, skin.window.bottom);
    UseFont(cr, ui::Font{}, m);
    cairo_font_extents_t fe{};
    cairo_font_extents(cr, &fe);
    PaintBoxIcon(cr, layout.icon, layout.iconRect);
    UseFont(cr, ui::Font{}, m);
    double y = m.Title() + m.S(16);
    for (const std::string& line : layout.lines) {
        Text(cr, line, {layout.textLeft, y, layout.width, fe.height}, skin.window.text, kLeft, false);
        y += fe.height;
    }
    const double line = std::max(1.0, m.S(1));
    for (size_t i = 0; i < buttons.size(); ++i) {
        const DeviceRect r = layout.buttons[i];
        const Face& face = static_cast<int>(i) == hot ? skin.buttonHot : skin.button;
        Box(cr, r, face, m.S(skin.radius), line);
        Text(cr, buttons[i], r, face.text, kCentre);
        if (static_cast<int>(i) == focused) FocusOutline(cr, Inset(r, m.S(3)), st);
    }
}

}  // namespace tappero::x11
