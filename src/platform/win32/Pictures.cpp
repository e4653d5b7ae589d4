#include "Pictures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "WideText.h"
#include "widgets/Canvas.h"

namespace tappero::win32 {

namespace {

Image LoadResourceBmp(const char* resource) {
    HRSRC res = FindResourceA(nullptr, resource, MAKEINTRESOURCEA(10));  // RT_RCDATA
    if (!res) return {};
    HGLOBAL mem = LoadResource(nullptr, res);
    const void* data = mem ? LockResource(mem) : nullptr;
    if (!data) return {};
    return ui::DecodeBmp32(std::string_view(static_cast<const char*>(data), SizeofResource(nullptr, res)));
}

// Coverage (0..1) of white text drawn on black with grey-scale smoothing.
std::vector<float> TextCoverage(const std::wstring& text, const std::wstring& face, int height, int w, int h,
                                int dy, bool italic = true, int weight = FW_BOLD) {
    std::vector<float> cover(static_cast<size_t>(w) * h, 0.0f);
    MemoryDc dc(CreateCompatibleDC(nullptr));
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    BitmapHandle bmp(CreateDIBSection(dc.Get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bmp || !dc.Get()) return cover;
    Selected selBmp(dc.Get(), bmp.Get());
    std::memset(bits, 0, static_cast<size_t>(w) * h * 4);
    FontHandle font(CreateFontW(-height, 0, 0, 0, weight, italic, FALSE, FALSE, DEFAULT_CHARSET,
                                OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                                DEFAULT_PITCH | FF_SWISS, face.c_str()));
    Selected selFont(dc.Get(), font.Get());
    SetBkMode(dc.Get(), TRANSPARENT);
    SetTextColor(dc.Get(), RGB(255, 255, 255));
    RECT r{0, dy, w, h + dy};
    DrawTextW(dc.Get(), text.c_str(), static_cast<int>(text.size()), &r,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    GdiFlush();
    const auto* px = static_cast<const uint32_t*>(bits);
    for (size_t i = 0; i < cover.size(); ++i) {
        const uint32_t p = px[i];
        cover[i] = std::max({(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF}) / 255.0f;
    }
    return cover;
}

std::vector<float> BoxBlur(const std::vector<float>& src, int w, int h, int radius) {
    std::vector<float> tmp(src.size()), out(src.size());
    const float n = 2.0f * radius + 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float s = 0;
            for (int k = -radius; k <= radius; ++k)
                s += src[static_cast<size_t>(y) * w + std::clamp(x + k, 0, w - 1)];
            tmp[static_cast<size_t>(y) * w + x] = s / n;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float s = 0;
            for (int k = -radius; k <= radius; ++k)
                s += tmp[static_cast<size_t>(std::clamp(y + k, 0, h - 1)) * w + x];
            out[static_cast<size_t>(y) * w + x] = s / n;
        }
    return out;
}

std::vector<float> Dilate(const std::vector<float>& src, int w, int h, int radius) {
    std::vector<float> out(src.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float m = 0;
            for (int dy = -radius; dy <= radius; ++dy)
                for (int dx = -radius; dx <= radius; ++dx) {
                    const int xx = x + dx, yy = y + dy;
                    if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
                    m = std::max(m, src[static_cast<size_t>(yy) * w + xx]);
                }
            out[static_cast<size_t>(y) * w + x] = m;
        }
    return out;
}

// Composites one layer of colour c with alpha a over a premultiplied pixel.
uint32_t Over(uint32_t dst, int r, int g, int b, float a) {
    if (a <= 0) return dst;
    const float keep = 1 - a;
    auto ch = [&](int shift, float src) {
        const float d = (dst >> shift) & 0xFF;
        return static_cast<uint32_t>(std::clamp(src * a + d * keep + 0.5f, 0.0f, 255.0f)) << shift;
    };
    return ch(24, 255.0f) | ch(16, float(r)) | ch(8, float(g)) | ch(0, float(b));
}

int rgb(Color c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

// Light lettering with a dark edge and a soft drop shadow, on transparency.
Image RenderHeadline(const ui::HeadlineLook& look, int w, int h, int dpi) {
    const std::wstring text = Widen(look.text);
    const wchar_t* const faces[] = {L"Segoe UI", L"Trebuchet MS", L"Verdana", L"Arial", L"DejaVu Sans"};
    std::wstring face = L"Arial";
    for (const wchar_t* f : faces)
        if (FontInstalled(f)) {
            face = f;
            break;
        }
    // The largest size whose lettering keeps a margin on every side.
    int size = MulDiv(static_cast<int>(look.largest), dpi, 96);
    {
        MemoryDc dc(CreateCompatibleDC(nullptr));
        for (; size > look.smallest; size -= 2) {
            FontHandle font(CreateFontW(-size, 0, 0, 0, FW_BOLD, TRUE, FALSE, FALSE, DEFAULT_CHARSET,
                                        OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                                        DEFAULT_PITCH, face.c_str()));
            Selected sel(dc.Get(), font.Get());
            SIZE ext{};
            GetTextExtentPoint32W(dc.Get(), text.c_str(), static_cast<int>(text.size()), &ext);
            if (ext.cx <= w * look.fitWidth && ext.cy <= h * look.fitHeight) break;
        }
    }
    const int unit = std::max(1, MulDiv(1, dpi, 96));
    // GDI centres the text's cell, not its ink: two units up bring the ink to the middle.
    const std::vector<float> cover = TextCoverage(text, face, size, w, h, -unit * 2);
    const std::vector<float> edge = Dilate(cover, w, h, unit);
    std::vector<float> shadowSrc(cover.size(), 0.0f);
    const int off = static_cast<int>(look.shadowOffset) * unit;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x >= off && y >= off)
                shadowSrc[static_cast<size_t>(y) * w + x] = edge[static_cast<size_t>(y - off) * w + x - off];
    // GDI has no blur: the shadow is softened by two box blurs.
    const std::vector<float> shadow = BoxBlur(BoxBlur(shadowSrc, w, h, 2 * unit), w, h, 2 * unit);

    // Text rows for the vertical gradient of the lettering.
    int top = h, bottom = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (cover[static_cast<size_t>(y) * w + x] > 0.1f) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (bottom <= top) bottom = top + 1;

    Image img;
    img.width = w;
    img.height = h;
    img.pixels.assign(static_cast<size_t>(w) * h, 0);
    for (int y = 0; y < h; ++y) {
        const float t = std::clamp(float(y - top) / float(bottom - top), 0.0f, 1.0f);
        // Written out per channel, with t as it stands: the 32-bit build computes in the x87's
        // wider registers, and a t stored to memory between would round some rows differently.
        const int r = static_cast<int>(rgb(look.top, 0) + (rgb(look.bottom, 0) - rgb(look.top, 0)) * t),
                  g = static_cast<int>(rgb(look.top, 8) + (rgb(look.bottom, 8) - rgb(look.top, 8)) * t),
                  b = static_cast<int>(rgb(look.top, 16) + (rgb(look.bottom, 16) - rgb(look.top, 16)) * t);
        for (int x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            uint32_t p =
                Over(0, rgb(look.shadow, 0), rgb(look.shadow, 8), rgb(look.shadow, 16), shadow[i] * 0.55f);
            p = Over(p, rgb(look.edge, 0), rgb(look.edge, 8), rgb(look.edge, 16),
                     edge[i] * static_cast<float>(look.edgeAlpha));
            p = Over(p, r, g, b, cover[i]);
            img.pixels[i] = p;
        }
    }
    return img;
}

}  // namespace

Image Resample(const Image& src, int width, int height) {
    Image out;
    if (src.Empty() || width <= 0 || height <= 0) return out;
    out.width = width;
    out.height = height;
    out.pixels.resize(static_cast<size_t>(width) * height);
    const double sx = static_cast<double>(src.width) / width, sy = static_cast<double>(src.height) / height;
    for (int y = 0; y < height; ++y) {
        const double y0 = y * sy, y1 = (y + 1) * sy;
        for (int x = 0; x < width; ++x) {
            const double x0 = x * sx, x1 = (x + 1) * sx;
            double acc[4] = {0, 0, 0, 0}, area = 0;
            for (int yy = static_cast<int>(y0); yy < std::min(src.height, static_cast<int>(std::ceil(y1)));
                 ++yy) {
                const double wy = std::min<double>(yy + 1, y1) - std::max<double>(yy, y0);
                for (int xx = static_cast<int>(x0); xx < std::min(src.width, static_cast<int>(std::ceil(x1)));
                     ++xx) {
                    const double w = wy * (std::min<double>(xx + 1, x1) - std::max<double>(xx, x0));
                    const uint32_t p = src.pixels[static_cast<size_t>(yy) * src.width + xx];
                    for (int k = 0; k < 4; ++k) acc[k] += w * ((p >> (8 * k)) & 0xFF);
                    area += w;
                }
            }
            uint32_t p = 0;
            for (int k = 0; k < 4; ++k)
                p |= static_cast<uint32_t>(std::clamp<long>(std::lround(acc[k] / area), 0, 255)) << (8 * k);
            out.pixels[static_cast<size_t>(y) * width + x] = p;
        }
    }
    return out;
}

const Image* Pictures::Source(const std::string& name) {
    auto it = sources_.find(name);
    if (it != sources_.end()) return it->second.Empty() ? nullptr : &it->second;
    const ui::NamedPicture* n = ui::FindPicture(name);
    Image img;
    if (n && n->resource) img = LoadResourceBmp(n->resource);
    if (n && img.Empty())
        ui::SayOnce("picture " + name, "the picture " + name + " cannot be decoded; it is left out");
    const Image& stored = sources_[name] = std::move(img);
    return stored.Empty() ? nullptr : &stored;
}

const Image* Pictures::Natural(const std::string& name, int dpi) {
    const ui::NamedPicture* n = ui::FindPicture(name);
    if (!n) return nullptr;
    return Fitted(name, MulDiv(static_cast<int>(n->width), dpi, 96),
                  MulDiv(static_cast<int>(n->height), dpi, 96));
}

const Image* Pictures::Headline(const ui::HeadlineLook& look, int width, int height, int dpi) {
    if (width <= 0 || height <= 0) return nullptr;
    // Drawn afresh for each frame and scale so that it stays sharp.
    const std::string key =
        look.text + "@" + std::to_string(width) + "x" + std::to_string(height) + "/" + std::to_string(dpi);
    auto it = scaled_.find(key);
    if (it == scaled_.end()) it = scaled_.emplace(key, RenderHeadline(look, width, height, dpi)).first;
    return &it->second;
}

const Image* Pictures::Lettering(const std::wstring& text, const std::wstring& face, int pixelHeight,
                                 bool bold, Color colour, const Color* halo, int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    std::wstring key = text + L'\x1' + face + L'\x1' + std::to_wstring(pixelHeight) + (bold ? L"b" : L"n") +
                       std::to_wstring(colour) + L'/' + (halo ? std::to_wstring(*halo) : L"-") + L'@' +
                       std::to_wstring(width) + L'x' + std::to_wstring(height);
    auto it = lettering_.find(key);
    if (it != lettering_.end()) return &it->second;
    if (lettering_.size() > 32) lettering_.clear();
    const std::vector<float> cover =
        TextCoverage(text, face, pixelHeight, width, height, 0, false, bold ? FW_BOLD : FW_NORMAL);
    const std::vector<float> around = halo ? Dilate(cover, width, height, 1) : std::vector<float>{};
    Image img;
    img.width = width;
    img.height = height;
    img.pixels.assign(static_cast<size_t>(width) * height, 0);
    for (size_t i = 0; i < img.pixels.size(); ++i) {
        uint32_t p = 0;
        if (halo) p = Over(p, rgb(*halo, 0), rgb(*halo, 8), rgb(*halo, 16), around[i]);
        img.pixels[i] = Over(p, rgb(colour, 0), rgb(colour, 8), rgb(colour, 16), cover[i]);
    }
    return &lettering_.emplace(std::move(key), std::move(img)).first->second;
}

const Image* Pictures::Fitted(const std::string& name, int width, int height) {
    const Image* src = Source(name);
    if (!src || width <= 0 || height <= 0) return nullptr;
    if (src->width == width && src->height == height) return src;
    const std::string key = name + "#" + std::to_string(width) + "x" + std::to_string(height);
    auto it = scaled_.find(key);
    if (it == scaled_.end()) it = scaled_.emplace(key, Resample(*src, width, height)).first;
    return &it->second;
}

}  // namespace tappero::win32
