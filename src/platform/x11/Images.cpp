#include "Images.h"

#include <fontconfig/fontconfig.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

#include "EmbeddedResources.h"
#include "widgets/Bitmap.h"
#include "widgets/Canvas.h"

namespace tappero::x11 {

namespace {

// A decoded picture as a cairo image, whose pixels are premultiplied 0xAARRGGBB words as well.
Surface ToSurface(const ui::Image& img) {
    if (img.Empty()) return nullptr;
    Surface s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, img.width, img.height));
    if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    unsigned char* out = cairo_image_surface_get_data(s.get());
    const int stride = cairo_image_surface_get_stride(s.get());
    for (int y = 0; y < img.height; ++y)
        std::memcpy(out + static_cast<size_t>(y) * stride, img.pixels.data() + static_cast<size_t>(y) * img.width,
                    static_cast<size_t>(img.width) * 4);
    cairo_surface_mark_dirty(s.get());
    return s;
}

uint32_t Le32At(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
    return v;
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
    return ToSurface(ui::DecodeDib32(bytes, dib + 40, static_cast<int32_t>(Le32At(bytes, dib + 4)),
                                     static_cast<int32_t>(Le32At(bytes, dib + 8)) / 2, false));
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

// The program's icon at about `size` pixels, decoded once per size.
cairo_surface_t* IconSurface(int size) {
    static std::map<int, Surface> cache;
    auto it = cache.find(size);
    if (it == cache.end()) {
        const std::optional<std::string> bytes = FindEmbeddedResource("ICON", "1");
        it = cache.emplace(size, bytes ? DecodeIcon(*bytes, size) : nullptr).first;
        if (!it->second) ui::SayOnce("icon", "the program's icon cannot be decoded; it is left out");
    }
    return it->second.get();
}

cairo_surface_t* PictureSurface(const char* resource) {
    static std::map<std::string, Surface> cache;
    auto it = cache.find(resource);
    if (it == cache.end()) {
        const std::optional<std::string> bytes = FindEmbeddedResource("RCDATA", resource);
        it = cache.emplace(resource, bytes ? ToSurface(ui::DecodeBmp32(*bytes)) : nullptr).first;
        if (!it->second)
            ui::SayOnce(std::string("picture ") + resource,
                        std::string("the picture ") + resource + " cannot be decoded; it is left out");
    }
    return it->second.get();
}

void DrawHeadline(cairo_t* cr, const ui::Area& r, const ui::HeadlineLook& look, double scale) {
    auto channel = [](ui::Color c, int shift) { return ((c >> shift) & 0xFF) / 255.0; };
    const char* text = look.text.c_str();
    cairo_save(cr);
    cairo_select_font_face(cr, ResolveFamily("DejaVu Sans").c_str(), CAIRO_FONT_SLANT_ITALIC,
                           CAIRO_FONT_WEIGHT_BOLD);
    cairo_text_extents_t ext{};
    for (double size = look.largest * scale; size > look.smallest; size -= 2) {
        cairo_set_font_size(cr, size);
        cairo_text_extents(cr, text, &ext);
        if (ext.width <= r.w * look.fitWidth && ext.height <= r.h * look.fitHeight) break;
    }
    cairo_text_extents(cr, text, &ext);
    const double x = r.x + (r.w - ext.width) / 2 - ext.x_bearing,
                 y = r.y + (r.h - ext.height) / 2 - ext.y_bearing;
    // cairo has no blur: the shadow softens as faint copies stacked from its far end in.
    for (int i = static_cast<int>(look.shadowOffset); i >= 1; --i) {
        cairo_move_to(cr, x + i * scale, y + i * scale);
        cairo_set_source_rgba(cr, channel(look.shadow, 0), channel(look.shadow, 8), channel(look.shadow, 16),
                              0.18);
        cairo_show_text(cr, text);
    }
    cairo_move_to(cr, x, y);
    cairo_text_path(cr, text);
    cairo_set_source_rgba(cr, channel(look.edge, 0), channel(look.edge, 8), channel(look.edge, 16),
                          look.edgeAlpha);
    cairo_set_line_width(cr, 2 * scale);
    cairo_stroke_preserve(cr);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y + ext.y_bearing, 0, y + ext.y_bearing + ext.height);
    cairo_pattern_add_color_stop_rgb(p, 0, channel(look.top, 0), channel(look.top, 8), channel(look.top, 16));
    cairo_pattern_add_color_stop_rgb(p, 1, channel(look.bottom, 0), channel(look.bottom, 8),
                                     channel(look.bottom, 16));
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_restore(cr);
}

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
    const bool installed = Installed(family.c_str());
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
    if (!installed)
        ui::SayOnce("font " + family,
                    "the font " + family + " is not installed; " + use + " stands in for it");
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

}  // namespace tappero::x11
