#include "Paint.h"

#include <algorithm>
#include <string>

namespace tappero::win32 {

void Raster::Resize(int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (bitmap_ && width == Width() && height == Height()) return;
    if (!dc_.Get()) dc_ = MemoryDc(CreateCompatibleDC(nullptr));
    if (oldBitmap_) SelectObject(dc_.Get(), oldBitmap_);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;  // top-down rows
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_.Reset(CreateDIBSection(dc_.Get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bits)
        ui::SayOnce("back buffer", "no back buffer of " + std::to_string(width) + " x " +
                                       std::to_string(height) +
                                       " pixels can be made; the window shows its plain background");
    oldBitmap_ = bitmap_ ? SelectObject(dc_.Get(), bitmap_.Get()) : nullptr;
    SetBkMode(dc_.Get(), TRANSPARENT);
    Attach(static_cast<uint32_t*>(bits), width, height);
}

void Raster::ClipChanged() {
    if (!dc_.Get()) return;
    const RECT c = RectOf(Clip());
    RegionHandle rgn(CreateRectRgnIndirect(&c));
    SelectClipRgn(dc_.Get(), rgn.Get());
}

void Raster::Text(const std::wstring& text, const RECT& r, HFONT font, Color c, UINT format) {
    if (!dc_.Get() || text.empty()) return;
    Selected sel(dc_.Get(), font);
    SetTextColor(dc_.Get(), c);
    RECT rc = r;
    DrawTextW(dc_.Get(), text.c_str(), static_cast<int>(text.size()), &rc, format | DT_NOPREFIX);
}

}  // namespace tappero::win32
