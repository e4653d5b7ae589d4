// The pictures built into the program (32-bit BMPs and the icon) decoded for cairo, the faces the
// texts are drawn in, and the icon as the window manager wants it.
#pragma once

#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

#include "widgets/Canvas.h"

namespace tappero::x11 {

struct SurfaceCloser {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceCloser>;

// An embedded RCDATA picture, decoded once; null (said once on standard error) when it does not decode.
cairo_surface_t* PictureSurface(const char* resource);
// The program's icon at about `size` pixels, decoded once per size; null when it does not decode.
cairo_surface_t* IconSurface(int size);

// Lettering as the look says, centred in the frame r, at the scale.
void DrawHeadline(cairo_t* cr, const ui::Area& r, const ui::HeadlineLook& look, double scale);

// The program's icon at 16, 32 and 48 pixels as the _NET_WM_ICON property wants it: width, height,
// then the pixels as premultiplied-free ARGB, each in a long.
std::vector<unsigned long> IconProperty();

// The face a font is drawn with: the family itself where it is installed, else a look-alike
// with Cyrillic letters (Tahoma is rarely on Linux).
std::string ResolveFamily(const std::string& family);

}  // namespace tappero::x11
