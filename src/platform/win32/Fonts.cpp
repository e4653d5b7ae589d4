#include "Fonts.h"

#include <span>

#include "WideText.h"
#include "widgets/Canvas.h"

namespace tappero::win32 {

namespace {
int CALLBACK MarkFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}
}  // namespace

bool FontInstalled(const std::wstring& face) {
    static std::map<std::wstring, bool> known;
    auto it = known.find(face);
    if (it != known.end()) return it->second;
    LOGFONTW lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(lf.lfFaceName, face.c_str(), LF_FACESIZE);
    bool found = false;
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesExW(dc, &lf, &MarkFound, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, dc);
    known[face] = found;
    return found;
}

namespace {

std::wstring FindFace(const std::string& face) {
    const std::wstring wanted = Widen(face);
    if (FontInstalled(wanted)) return wanted;
    // Tahoma is narrow: a condensed face keeps the captions within their designed widths.
    static const wchar_t* const kNarrow[] = {L"Tahoma", L"DejaVu Sans Condensed", L"Arial", L"Verdana"};
    static const wchar_t* const kRegular[] = {L"Arial", L"Liberation Sans", L"DejaVu Sans Condensed",
                                              L"DejaVu Sans"};
    const bool narrow = wanted == L"Tahoma" || wanted == L"MS Sans Serif";
    for (const wchar_t* f :
         narrow ? std::span<const wchar_t* const>(kNarrow) : std::span<const wchar_t* const>(kRegular))
        if (FontInstalled(f)) {
            ui::SayOnce("font " + face,
                        "the font " + face + " is not installed; " + Narrow(f) + " stands in for it");
            return f;
        }
    ui::SayOnce("font " + face,
                "the font " + face + " is not installed, nor a stand-in; the system picks one");
    return wanted;
}

}  // namespace

const std::wstring& ResolveFace(const std::string& face) {
    // Asked at every drawing of a label with a font of its own; the answer never changes.
    static std::map<std::string, std::wstring> resolved;
    auto it = resolved.find(face);
    if (it == resolved.end()) it = resolved.emplace(face, FindFace(face)).first;
    return it->second;
}

FontHandle CreateUiFont(const std::string& face, int height, bool bold, int dpi) {
    const std::wstring resolved = ResolveFace(face);
    // Tahoma is hinted for small sizes and follows the user's smoothing choice. A stand-in face
    // at 8 points smears into grey when smoothed, so it is drawn crisp.
    const bool standIn = resolved != Widen(face);
    const DWORD quality = standIn && !bold && height <= 12 ? NONANTIALIASED_QUALITY : DEFAULT_QUALITY;
    return FontHandle(CreateFontW(-MulDiv(height, dpi, 96), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE,
                                  FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, quality,
                                  DEFAULT_PITCH | FF_SWISS, resolved.c_str()));
}

HFONT FontCache::Get(const ui::Font& font, int dpi) {
    auto key = std::make_tuple(font.name, font.height, font.bold, dpi);
    auto it = fonts_.find(key);
    if (it == fonts_.end())
        it = fonts_.emplace(key, CreateUiFont(font.name, font.height, font.bold, dpi)).first;
    return it->second.Get();
}

}  // namespace tappero::win32
