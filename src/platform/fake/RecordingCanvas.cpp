#include "RecordingCanvas.h"

#include <algorithm>
#include <cstdio>

#include "platform/Utf8.h"

namespace tappero::fake {

namespace {

std::string Num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

std::string At(const ui::Area& r) { return Num(r.x) + "," + Num(r.y) + " " + Num(r.w) + "x" + Num(r.h); }

std::string Hex(ui::Color c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    return buf;
}

std::string FontOf(const ui::Font& f) { return f.name + " " + std::to_string(f.height) + (f.bold ? " bold" : ""); }

}  // namespace

void RecordingCanvas::Add(const std::string& call) { calls.push_back(call); }

void RecordingCanvas::PushClip(const ui::Area& r) {
    const ui::Area& c = clips_.back();
    const double x = std::max(c.x, r.x), y = std::max(c.y, r.y);
    const double right = std::min(c.Right(), r.Right()), bottom = std::min(c.Bottom(), r.Bottom());
    clips_.push_back({x, y, std::max(0.0, right - x), std::max(0.0, bottom - y)});
}

void RecordingCanvas::PopClip() {
    if (clips_.size() > 1) clips_.pop_back();
}

void RecordingCanvas::Fill(const ui::Area& r, ui::Color c) { Add("Fill " + At(r) + " " + Hex(c)); }

void RecordingCanvas::Gradient(const ui::Area& r, ui::Color top, ui::Color bottom) {
    Add("Gradient " + At(r) + " " + Hex(top) + ">" + Hex(bottom));
}

void RecordingCanvas::Box(const ui::Area& r, const ui::Face& face, double radius, double line, bool outline) {
    Add("Box " + At(r) + " " + Hex(face.top) + ">" + Hex(face.bottom) + " r" + Num(radius) +
        (outline ? " line " + Num(line) + " " + Hex(face.border) : ""));
}

void RecordingCanvas::Line(double x0, double y0, double x1, double y1, double width, ui::Color c) {
    Add("Line " + Num(x0) + "," + Num(y0) + " " + Num(x1) + "," + Num(y1) + " w" + Num(width) + " " + Hex(c));
}

void RecordingCanvas::ArrowDown(double cx, double cy, double half, ui::Color c) {
    Add("ArrowDown " + Num(cx) + "," + Num(cy) + " " + Num(half) + " " + Hex(c));
}

void RecordingCanvas::Text(const std::string& text, const ui::Area& r, const ui::Font& font, ui::Color c,
                           unsigned flags) {
    std::string how = flags & ui::kTextCentre ? "centre" : "left";
    if (flags & ui::kTextEllipsis) how += " ...";
    if (flags & ui::kTextLines) how += " lines";
    if (flags & ui::kTextClip) how += " clip";
    Add("Text \"" + text + "\" " + At(r) + " " + FontOf(font) + " " + Hex(c) + " " + how);
}

void RecordingCanvas::Lettering(const std::string& text, const ui::Area& r, const ui::Font& font, ui::Color c,
                                bool halo) {
    Add("Lettering \"" + text + "\" " + At(r) + " " + FontOf(font) + " " + Hex(c) + (halo ? " halo" : ""));
}

double RecordingCanvas::TextWidth(const std::string& text, const ui::Font&) { return 6.0 * ui::Utf8Length(text); }

double RecordingCanvas::LineHeight(const ui::Font& font) { return font.height + 2; }

void RecordingCanvas::Picture(const std::string& name, const ui::Area& r, bool stretch) {
    Add("Picture " + name + " " + At(r) + (stretch ? " stretched" : ""));
}

void RecordingCanvas::Icon(const ui::Area& r) { Add("Icon " + At(r)); }

}  // namespace tappero::fake
