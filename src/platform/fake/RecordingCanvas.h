// A canvas for tests: every drawing call becomes a line of text, so that a test can say what a
// control in a given state draws without any pixels. Text is measured as 6 pixels a character
// and lines as the font's height plus 2.
#pragma once

#include <string>
#include <vector>

#include "widgets/Canvas.h"

namespace tappero::fake {

class RecordingCanvas final : public ui::Canvas {
public:
    explicit RecordingCanvas(ui::Area whole) : clips_{whole} {}

    std::vector<std::string> calls;

    ui::Area Clip() const override { return clips_.back(); }
    void PushClip(const ui::Area& r) override;
    void PopClip() override {
        if (clips_.size() > 1) clips_.pop_back();
    }
    void Fill(const ui::Area& r, ui::Color c) override { calls.push_back("Fill " + At(r) + " " + Hex(c)); }
    void Gradient(const ui::Area& r, ui::Color top, ui::Color bottom) override {
        calls.push_back("Gradient " + At(r) + " " + Hex(top) + ">" + Hex(bottom));
    }
    void Box(const ui::Area& r, const ui::Face& face, double radius, double line, bool outline) override;
    void Line(double x0, double y0, double x1, double y1, double width, ui::Color c) override {
        calls.push_back("Line " + Num(x0) + "," + Num(y0) + " " + Num(x1) + "," + Num(y1) + " w" +
                        Num(width) + " " + Hex(c));
    }
    void ArrowDown(double cx, double cy, double half, ui::Color c) override {
        calls.push_back("ArrowDown " + Num(cx) + "," + Num(cy) + " " + Num(half) + " " + Hex(c));
    }
    void Text(const std::string& text, const ui::Area& r, const ui::Font& font, ui::Color c,
              unsigned flags) override;
    void Lettering(const std::string& text, const ui::Area& r, const ui::Font& font, ui::Color c,
                   bool halo) override {
        calls.push_back("Lettering \"" + text + "\" " + At(r) + " " + FontOf(font) + " " + Hex(c) +
                        (halo ? " halo" : ""));
    }
    double TextWidth(const std::string& text, const ui::Font& font) override;
    double LineHeight(const ui::Font& font) override { return font.height + 2; }
    void Headline(const ui::Area& r, const ui::HeadlineLook& look) override {
        calls.push_back("Headline \"" + look.text + "\" " + At(r));
    }
    void Picture(const std::string& name, const ui::Area& r, bool stretch) override {
        calls.push_back("Picture " + name + " " + At(r) + (stretch ? " stretched" : ""));
    }
    void Icon(const ui::Area& r) override { calls.push_back("Icon " + At(r)); }

    // How the calls write numbers, places, colours and fonts.
    static std::string Num(double v);
    static std::string At(const ui::Area& r) {
        return Num(r.x) + "," + Num(r.y) + " " + Num(r.w) + "x" + Num(r.h);
    }
    static std::string Hex(ui::Color c);
    static std::string FontOf(const ui::Font& f);

private:
    std::vector<ui::Area> clips_;
};

}  // namespace tappero::fake
