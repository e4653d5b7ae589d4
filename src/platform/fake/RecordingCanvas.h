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
    void PopClip() override;
    void Fill(const ui::Area& r, ui::Color c) override;
    void Gradient(const ui::Area& r, ui::Color top, ui::Color bottom) override;
    void Box(const ui::Area& r, const ui::Face& face, double radius, double line, bool outline) override;
    void Line(double x0, double y0, double x1, double y1, double width, ui::Color c) override;
    void ArrowDown(double cx, double cy, double half, ui::Color c) override;
    void Text(const std::string& text, const ui::Area& r, const ui::Font& font, ui::Color c,
              unsigned flags) override;
    void Lettering(const std::string& text, const ui::Area& r, const ui::Font& font, ui::Color c,
                   bool halo) override;
    double TextWidth(const std::string& text, const ui::Font& font) override;
    double LineHeight(const ui::Font& font) override;
    void Picture(const std::string& name, const ui::Area& r, bool stretch) override;
    void Icon(const ui::Area& r) override;

private:
    void Add(const std::string& call);
    std::vector<ui::Area> clips_;
};

}  // namespace tappero::fake
