#include "RecordingCanvas.h"

#include <algorithm>
#include <cstdio>

#include "platform/Utf8.h"

namespace tappero::fake {

std::string RecordingCanvas::Num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

std::string RecordingCanvas::Hex(ui::Color c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    return buf;
}

std::string RecordingCanvas::FontOf(const ui::Font& f) {
    return f.name + " " + std::to_string(f.height) + (f.bold ? " bold" : "");
}

void RecordingCanvas::PushClip(const ui::Area& r) {
    const ui::Area& c = clips_.back();
    const double x = std::max(c.x, r.x), y = std::max(c.y, r.y);
    const double right = std::min(c.Right(), r.Right()), bottom = std::min(c.Bottom(), r.Bottom());
    clips_.push_back({x, y, std::max(0.0, right - x), std::max(0.0, bottom - y)});
}

void RecordingCanvas::Box(const ui::Area& r, const ui::Face& face, double radius, double line, bool outline) {
    calls.push_back("Box " + At(r) + " " + Hex(face.top) + ">" + Hex(face.bottom) + " r" + Num(radius) +
                    (outline ? " line " + Num(line) + " " + Hex(face.border) : ""));
}

void RecordingCanvas::Text(const std::string& text, const ui::Area& r, const ui::Font& font, ui::Color c,
                           unsigned flags) {
    std::string how = flags & ui::kTextCentre ? "centre" : "left";
    if (flags & ui::kTextEllipsis) how += " ...";
    if (flags & ui::kTextLines) how += " lines";
    if (flags & ui::kTextClip) how += " clip";
    calls.push_back("Text \"" + text + "\" " + At(r) + " " + FontOf(font) + " " + Hex(c) + " " + how);
}

double RecordingCanvas::TextWidth(const std::string& text, const ui::Font&) {
    return 6.0 * ui::Utf8Length(text);
}

}  // namespace tappero::fake
