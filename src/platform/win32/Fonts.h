// The faces the skinned windows' texts are drawn in, and their GDI fonts.
#pragma once

// clang-format off
#include "Win32.h"  // before any other header: see there
// clang-format on

#include <map>
#include <string>
#include <tuple>

#include "UniqueHandle.h"
#include "widgets/Widgets.h"

namespace tappero::win32 {

using FontHandle = UniqueHandle<GdiObjectTraits<HFONT>>;

// Whether a font family is installed (any character set).
bool FontInstalled(const std::wstring& face);

// The installed face to use for a requested one: the face itself, else a look-alike with
// Cyrillic letters (a clean Windows has Tahoma and Arial; Wine on Linux may have neither).
const std::wstring& ResolveFace(const std::string& face);
// A font for the widget layer: height in pixels at 96 DPI, scaled to dpi.
FontHandle CreateUiFont(const std::string& face, int height, bool bold, int dpi);

// Fonts by face, height, weight and DPI, created once.
class FontCache {
public:
    HFONT Get(const ui::Font& font, int dpi);

private:
    std::map<std::tuple<std::string, int, bool, int>, FontHandle> fonts_;
};

}  // namespace tappero::win32
