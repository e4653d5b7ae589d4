// The back buffer of the skinned windows: a 32-bit DIB section whose shapes the portable
// rasteriser draws anti-aliased (GDI has no anti-aliasing of its own), with text through GDI.
#pragma once

// clang-format off
#include "Win32.h"  // before any other header: see there
// clang-format on

#include <string>

#include "UniqueHandle.h"
#include "widgets/PixelCanvas.h"

namespace tappero::win32 {

// The skins' looks are portable tables; this layer only draws them.
using ui::Color;
using ui::Face;
using ui::SkinLook;

inline ui::PixelRect PixelsOf(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }
inline RECT RectOf(const ui::PixelRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

// The back buffer that a window is drawn into before it is copied to the screen in one step.
// Coordinates are device pixels; GDI's text keeps to the same clip as the shapes.
class Raster final : public ui::PixelRaster {
public:
    void Resize(int width, int height);
    HDC Dc() const { return dc_.Get(); }

    // GDI text within r (DrawTextW flags), in the given colour.
    void Text(const std::wstring& text, const RECT& r, HFONT font, Color c, UINT format);

private:
    void ClipChanged() override;
    // The DIB's pixels are GDI's as well: what GDI has queued lands before they are touched.
    void BeforeTouch() override { GdiFlush(); }

    MemoryDc dc_;
    BitmapHandle bitmap_;
    HGDIOBJ oldBitmap_ = nullptr;
};

}  // namespace tappero::win32
