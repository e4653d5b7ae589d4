// The program's named pictures built into the executable ("floppy", "help", "help_hover") and the
// lettering drawn at run time, all as premultiplied images ready to blend.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Fonts.h"
#include "Paint.h"
#include "widgets/Canvas.h"

namespace tappero::win32 {

using ui::Image;

class Pictures {
public:
    // The picture at its natural size scaled for the DPI, or null for a name without a picture.
    const Image* Natural(const std::string& name, int dpi);
    // The picture scaled to fill a frame of width x height device pixels.
    const Image* Fitted(const std::string& name, int width, int height);

    // The headline's lettering filling a width x height image at the DPI.
    const Image* Headline(const ui::HeadlineLook& look, int width, int height, int dpi);

    // One line of text centred in a width x height image, in a colour and, when halo is set, a
    // one-pixel halo around it. Kept while the text stays the same: the scrolling status banner
    // is drawn many times a second.
    const Image* Lettering(const std::wstring& text, const std::wstring& face, int pixelHeight, bool bold,
                           Color colour, const Color* halo, int width, int height);

private:
    // The picture as designed (96 DPI), or null.
    const Image* Source(const std::string& name);
    std::map<std::string, Image> sources_;
    std::map<std::string, Image> scaled_;
    std::map<std::wstring, Image> lettering_;
};

// Resamples by area averaging (clean when shrinking a large icon into a small frame).
Image Resample(const Image& src, int width, int height);

}  // namespace tappero::win32
