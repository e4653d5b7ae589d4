// The drawing surface under the skinned controls. The looks (SkinPainter) are written once against
// it; each platform fills in these few primitives (GDI on Windows, cairo on Linux, a recording
// list in the tests). Coordinates are device pixels of the window being drawn; fonts come in
// layout pixels (96 DPI) and the canvas scales them to its window.
#pragma once

#include <string>
#include <vector>

#include "widgets/SkinLook.h"
#include "widgets/Widgets.h"

namespace tappero::ui {

struct Area {
    double x = 0, y = 0, w = 0, h = 0;
    double Right() const { return x + w; }
    double Bottom() const { return y + h; }
    bool Contains(double px, double py) const { return px >= x && py >= y && px < x + w && py < y + h; }
    bool operator==(const Area&) const = default;
};

inline Area Inset(Area r, double d) { return {r.x + d, r.y + d, r.w - 2 * d, r.h - 2 * d}; }

// How Canvas::Text places its text: left or centred, vertically centred in the area.
enum TextFlags : unsigned {
    kTextLeft = 0,
    kTextCentre = 1,
    kTextEllipsis = 2,  // a line too long for the area ends in "..."
    kTextLines = 4,     // "\r\n" breaks lines; the block is centred in the area
    kTextClip = 8,      // nothing outside the area
};

// Lettering with a dark edge and a soft shadow down and to the right, shading from `top` on its
// highest row to `bottom` on its lowest, as large as fits in its frame with a margin all round.
struct HeadlineLook {
    std::string text;
    Color top, bottom, edge, shadow;
    double edgeAlpha;     // how much of the edge covers what is behind it
    double shadowOffset;  // layout pixels down and to the right
    // Font sizes tried from the largest down in steps of 2 device pixels, scaled; the smallest is
    // the floor whatever the scale.
    double largest, smallest;
    // The share of the frame's width and height that the lettering may take.
    double fitWidth, fitHeight;
};

class Canvas {
public:
    virtual ~Canvas() = default;

    // The part of the window being drawn: PushClip narrows it until the matching PopClip.
    virtual Area Clip() const = 0;
    virtual void PushClip(const Area& r) = 0;
    virtual void PopClip() = 0;

    virtual void Fill(const Area& r, Color c) = 0;
    // From `top` on the first row to `bottom` on the last.
    virtual void Gradient(const Area& r, Color top, Color bottom) = 0;
    // A box rounded by `radius`, filled with the face's gradient inside an outline `line` wide in
    // the face's border colour (none when !outline).
    virtual void Box(const Area& r, const Face& face, double radius, double line, bool outline = true) = 0;
    // A straight stroke with round ends.
    virtual void Line(double x0, double y0, double x1, double y1, double width, Color c) = 0;
    // A filled triangle pointing down: `half` either side of cx at cy - half / 2, its tip at cy + half / 2.
    virtual void ArrowDown(double cx, double cy, double half, Color c) = 0;

    virtual void Text(const std::string& text, const Area& r, const Font& font, Color c, unsigned flags) = 0;
    // One line centred in r in a font of its own, with a one-pixel halo in black or white where
    // `halo`; kept while it stays the same, since the status banner is drawn 60 times a second.
    virtual void Lettering(const std::string& text, const Area& r, const Font& font, Color c, bool halo) = 0;
    virtual double TextWidth(const std::string& text, const Font& font) = 0;
    virtual double LineHeight(const Font& font) = 0;

    // A named picture of the program ("header", "floppy", "help", ...): at its natural size from
    // r's corner, or filling r when stretched.
    virtual void Picture(const std::string& name, const Area& r, bool stretch) = 0;
    // Lettering drawn as `look` says, in a bold italic face of the platform's, in the frame r.
    virtual void Headline(const Area& r, const HeadlineLook& look) = 0;
    // The program's icon filling r.
    virtual void Icon(const Area& r) = 0;
};

// A text's own lines: each "\n" (or "\r\n") ends one; a text without any is one line.
std::vector<std::string> SplitLines(const std::string& text);

// The program's named pictures: the embedded 32-bit BMP each comes from and its size as designed
// (96 DPI). "header" has no resource: it is the program's name, a Headline drawn at run time.
struct NamedPicture {
    const char* name;
    const char* resource;
    double width, height;
};
// Null for a name without a picture.
const NamedPicture* FindPicture(const std::string& name);

// A problem with drawing (a picture that does not decode, a missing font, a surface that cannot
// be made) goes to standard error once per key; drawing goes on without it.
void SayOnce(const std::string& key, const std::string& message);

}  // namespace tappero::ui
