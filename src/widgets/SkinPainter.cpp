#include "widgets/SkinPainter.h"

#include <algorithm>
#include <cmath>

#include "platform/Utf8.h"

namespace tappero::ui {

namespace {

constexpr double kCheckSize = 13;  // box of a check box, at 96 DPI
constexpr double kReadable = 3.0;  // contrast below which a control's own text colour gives way

Color Middle(const Face& f) { return Mix(f.top, f.bottom, 0.5); }
// A control's own text colour where it is set and stands out on its background, else the skin's.
Color Readable(Color own, Color skin, Color background) {
    if (own == clDefault) return skin;
    return Contrast(own, background) >= kReadable ? own : skin;
}
// The form's default font: such labels follow the skin; a label with a font of its own (the status
// banner) shows that font's colour, which the program uses to tell states apart.
bool HasOwnFont(const Font& f) { return !(f.name == "Tahoma" && f.height == 11 && !f.bold); }

const Font kTitleFont{"Tahoma", 11, true};

// The program's name over the main window, in light lettering.
const HeadlineLook kProgramHeadline{.text = "Tappero",
                                    .top = Rgb(255, 255, 250),
                                    .bottom = Rgb(255, 225, 160),
                                    .edge = Rgb(96, 44, 14),
                                    .shadow = Rgb(30, 16, 6),
                                    .edgeAlpha = 0.9,
                                    .shadowOffset = 3,
                                    .largest = 44,
                                    .smallest = 10,
                                    .fitWidth = 0.82,
                                    .fitHeight = 0.9};

struct Painter {
    Canvas& cv;
    const PaintState& st;
    const SkinLook& skin = *st.skin;
    const Metrics& m = st.metrics;

    double Radius() const { return m.S(skin.radius); }
    double Line() const { return std::max(1.0, m.S(1)); }

    void FocusOutline(Area r) {
        const double w = Line();
        cv.Fill({r.x, r.y, r.w, w}, skin.focus);
        cv.Fill({r.x, r.Bottom() - w, r.w, w}, skin.focus);
        cv.Fill({r.x, r.y, w, r.h}, skin.focus);
        cv.Fill({r.Right() - w, r.y, w, r.h}, skin.focus);
    }

    // The colour that a control's text stands on where it has no face of its own.
    Color BackgroundOf(const TControl& c) const {
        for (const TControl* p = c.Parent(); p; p = p->Parent()) {
            if (p->GetKind() == Kind::Panel) return Middle(skin.panel);
            if (p->GetKind() == Kind::GroupBox) return Mix(Middle(skin.groupBox), Middle(skin.window), 0.5);
        }
        return Middle(skin.window);
    }

    void Children(const std::vector<TControl*>& list) {
        for (const TControl* c : list) {
            if (!c->Visible()) continue;
            const Area r = m.ToWindow(AbsoluteBounds(*c));
            const Area clip = cv.Clip();
            // Plain labels size themselves to their text, so a wider fallback font must not cut
            // it; everything else stays within its bounds.
            const bool spills = c->GetKind() == Kind::Label && !HasOwnFont(c->GetFont());
            if (r.y >= clip.Bottom() || r.Bottom() <= clip.y || r.x >= clip.Right() ||
                (c->GetKind() != Kind::Label && r.Right() <= clip.x))
                continue;
            cv.PushClip(spills ? clip : r);
            Control(*c, r);
            Children(c->Children());
            cv.PopClip();
        }
    }

    void Control(const TControl& c, Area r) {
        switch (c.GetKind()) {
            case Kind::Button: Button(c, r); break;
            case Kind::CheckBox: CheckBox(static_cast<const TCheckBox&>(c), r); break;
            case Kind::ComboBox: Combo(static_cast<const TComboBox&>(c), r); break;
            case Kind::Label: Label(c, r); break;
            case Kind::Panel: Panel(c, r); break;
            case Kind::Image: {
                const auto& image = static_cast<const TImage&>(c);
                const NamedPicture* named = FindPicture(image.Picture());
                if (named && !named->resource)
                    cv.Headline(image.Stretch ? r : Area{r.x, r.y, m.S(named->width), m.S(named->height)},
                                kProgramHeadline);
                else
                    cv.Picture(image.Picture(), r, image.Stretch);
                break;
            }
            case Kind::GroupBox: GroupBox(c, r); break;
            case Kind::Edit: Edit(static_cast<const TEdit&>(c), r); break;
        }
    }

    void Button(const TControl& c, Area r) {
        const bool down = st.pressed == &c;
        const Face& face = !c.Enabled()   ? skin.buttonDisabled
                           : down         ? skin.buttonPressed
                           : st.hot == &c ? skin.buttonHot
                                          : skin.button;
        cv.Box(r, face, Radius(), Line());
        // A soft highlight along the top edge gives the raised look.
        if (c.Enabled() && !down)
            cv.Fill({r.x + Radius() + Line(), r.y + Line(), r.w - 2 * (Radius() + Line()), Line()},
                    Mix(face.top, Rgb(255, 255, 255), 0.5));
        Area tr = Inset(r, m.S(2));
        if (down) tr.y += Line();
        cv.Text(c.Caption(), tr, c.GetFont(),
                c.Enabled() ? Readable(c.FontColor(), face.text, Middle(face)) : face.text,
                kTextCentre | kTextEllipsis | kTextLines | kTextClip);
        if (st.focused == &c && st.showFocus) FocusOutline(Inset(r, m.S(3)));
    }

    void CheckBox(const TCheckBox& c, Area r) {
        const double size = m.S(kCheckSize);
        const Area box{r.x + m.S(1), r.y + std::floor((r.h - size) / 2), size, size};
        const Face& face =
            c.Enabled() && (st.hot == &c || st.pressed == &c) ? skin.checkBoxHot : skin.checkBox;
        cv.Box(box, face, std::min(Radius(), m.S(2)), Line());
        if (c.Checked()) {
            const Color mark = c.Enabled() ? skin.checkMark : skin.disabledText;
            const double x = box.x, y = box.y, s = size, w = std::max(1.6, m.scale * 2.0);
            cv.Line(x + s * 0.24, y + s * 0.52, x + s * 0.43, y + s * 0.72, w, mark);
            cv.Line(x + s * 0.43, y + s * 0.72, x + s * 0.78, y + s * 0.28, w, mark);
        }
        const Color text =
            c.Enabled() ? Readable(c.FontColor(), skin.checkBox.text, BackgroundOf(c)) : skin.disabledText;
        const Area tr{box.Right() + m.S(4), r.y, r.Right() - (box.Right() + m.S(4)), r.h};
        cv.Text(c.Caption(), tr, c.GetFont(), text, kTextLeft | kTextClip);
        if (st.focused == &c && st.showFocus) {
            const double right = std::min(r.Right(), tr.x + cv.TextWidth(c.Caption(), c.GetFont()) + m.S(2));
            FocusOutline({tr.x - m.S(2), r.y, right - (tr.x - m.S(2)), r.h});
        }
    }

    void Combo(const TComboBox& c, Area r) {
        Face field = c.Enabled() ? skin.combo : skin.comboDisabled;
        if (c.Enabled() && c.BackColor() != clDefault) field.top = field.bottom = c.BackColor();
        if (st.focused == &c) field.border = skin.focus;
        cv.Box(r, field, std::min(Radius(), m.S(2)), Line());
        const Area arrow = m.ToWindow(ComboArrowBounds(c));
        Face af = c.Enabled() ? skin.comboArrow : skin.comboDisabled;
        if (c.Enabled() && (st.hot == &c || st.pressed == &c)) af.top = Mix(af.top, Rgb(255, 255, 255), 0.35);
        cv.Box(arrow, af, std::min(Radius(), m.S(2)), Line());
        cv.ArrowDown(arrow.x + arrow.w / 2, arrow.y + arrow.h / 2 + m.S(1) * 0.5, m.S(4),
                     c.Enabled() ? af.text : skin.disabledText);
        const Color text =
            c.Enabled() ? Readable(c.FontColor(), field.text, Middle(field)) : skin.comboDisabled.text;
        const Area tr{r.x + m.S(4), r.y, arrow.x - m.S(1) - (r.x + m.S(4)), r.h};
        cv.Text(c.Text(), tr, c.GetFont(), text, kTextLeft | kTextClip);
        if (st.focused == &c && st.caretOn) {
            // A whole-pixel bar the height of a line, centred on the box's middle row.
            const double x = std::round(
                tr.x + cv.TextWidth(c.Text().substr(0, Utf8Offset(c.Text(), c.CaretPos())), c.GetFont()));
            const double half = std::floor(cv.LineHeight(c.GetFont()) / 2), mid = std::floor(r.y + r.h / 2);
            cv.Fill({x, mid - half, Line(), 2 * half + 1}, text);
        }
    }

    void Label(const TControl& c, Area r) {
        const Color back = BackgroundOf(c);
        const Font& f = c.GetFont();
        if (HasOwnFont(f)) {
            // Centred in its bounds, with a halo where its colour alone would not stand out.
            const Color own = f.color == clDefault ? skin.window.text : f.color;
            cv.Lettering(c.Caption(), r, f, own, Contrast(own, back) < 4.5);
            return;
        }
        cv.Text(c.Caption(), r, f,
                c.Enabled() ? Readable(c.FontColor(), skin.window.text, back) : skin.disabledText, kTextLeft);
    }

    void Panel(const TControl& c, Area r) {
        Face face = skin.panel;
        if (c.OnClick && st.hot == &c) face.border = skin.focus;
        cv.Box(r, face, Radius(), Line());
        if (c.Caption().empty()) return;
        cv.Text(c.Caption(), Inset(r, m.S(3)), c.GetFont(), Readable(c.FontColor(), face.text, Middle(face)),
                kTextCentre | kTextEllipsis | kTextLines | kTextClip);
    }

    void GroupBox(const TControl& c, Area r) {
        const double capH = std::ceil(cv.LineHeight(c.GetFont()));
        cv.Box({r.x, r.y + capH / 2, r.w, r.h - capH / 2}, skin.groupBox, Radius(), Line());
        if (c.Caption().empty()) return;
        const double w = std::min(cv.TextWidth(c.Caption(), c.GetFont()) + m.S(8), r.w - 2 * m.S(6));
        const Area tab{r.x + (r.w - w) / 2, r.y, w, capH + m.S(2)};
        const Face tabFace{skin.groupBox.border, Mix(skin.groupBox.border, skin.groupBox.bottom, 0.3),
                           skin.groupBox.border, skin.groupBox.text};
        cv.Box(tab, tabFace, Radius(), 0, false);
        cv.Text(c.Caption(), tab, c.GetFont(),
                Readable(c.FontColor(), HaloFor(Middle(tabFace)), Middle(tabFace)),
                kTextCentre | kTextEllipsis | kTextClip);
    }

    void Edit(const TEdit& c, Area r) {
        Face face = skin.edit;
        if (c.BackColor() != clDefault) face.top = face.bottom = c.BackColor();
        if (st.focused == &c) face.border = skin.focus;
        if (!c.Enabled()) face = skin.comboDisabled;
        cv.Box(r, face, std::min(Radius(), m.S(2)), Line());
        cv.Text(c.Text(), {r.x + m.S(4), r.y, r.w - m.S(7), r.h}, c.GetFont(),
                c.Enabled() ? Readable(c.FontColor(), face.text, Middle(face)) : face.text,
                kTextLeft | kTextEllipsis | kTextClip);
    }

    void TitleGlyph(TitleBox box, Area r, Color c) {
        const double cx = r.x + r.w / 2, cy = r.y + r.h / 2, k = m.S(4) + 0.5,
                     w = std::max(1.4, m.scale * 1.6);
        if (box == TitleBox::Close) {
            cv.Line(cx - k, cy - k, cx + k, cy + k, w, c);
            cv.Line(cx - k, cy + k, cx + k, cy - k, w, c);
        } else {
            cv.Line(cx - k, cy + k - 1, cx + k, cy + k - 1, w + 0.4, c);
        }
    }
};

}  // namespace

double Metrics::S(double v) const { return whole ? std::round(v * scale) : v * scale; }

Area Metrics::ToWindow(const Rect& r) const {
    const double left = Border() + S(r.left), top = Title() + S(r.top);
    return {left, top, Border() + S(r.left + r.width) - left, Title() + S(r.top + r.height) - top};
}

PaintState StateOf(const FormInput& input, const SkinLook& skin, const Metrics& m) {
    PaintState st;
    st.skin = &skin;
    st.metrics = m;
    st.hot = input.Hot();
    st.pressed = input.PressedLook();
    st.focused = input.FocusedLook();
    st.showFocus = input.ShowFocus();
    st.caretOn = input.CaretOn();
    return st;
}

Area TitleBoxRect(TitleBox box, const Metrics& m, double windowWidth) {
    const double w = m.S(25), h = m.S(19), top = std::floor((m.Title() - h) / 2) + m.S(1);
    const double right = windowWidth - m.Border() - m.S(1);
    if (box == TitleBox::Close) return {right - w, top, w, h};
    if (box == TitleBox::Minimize) return {right - 2 * w - m.S(2), top, w, h};
    return {};
}

void PaintFrame(Canvas& cv, const std::string& caption, bool boxes, const PaintState& st, double w,
                double h) {
    Painter p{cv, st};
    const SkinLook& skin = *st.skin;
    const Metrics& m = st.metrics;
    const double line = p.Line();
    const Face& title = st.active ? skin.title : skin.titleInactive;
    // Title band and side frame share one face; an outer line closes the window.
    cv.Gradient({0, 0, w, m.Title()}, title.top, title.bottom);
    cv.Fill({0, m.Title(), w, h - m.Title()}, title.bottom);
    cv.Fill({0, 0, w, line}, skin.window.border);
    cv.Fill({0, h - line, w, line}, skin.window.border);
    cv.Fill({0, 0, line, h}, skin.window.border);
    cv.Fill({w - line, 0, line, h}, skin.window.border);
    cv.Fill({line, line, w - 2 * line, line}, Mix(title.top, Rgb(255, 255, 255), 0.35));
    // The client area sits in a thin sunken line.
    const Area client{m.Border(), m.Title(), w - 2 * m.Border(), h - m.Title() - m.Border()};
    cv.Fill({client.x - line, client.y - line, client.w + 2 * line, line}, title.border);
    cv.Fill({client.x - line, client.Bottom(), client.w + 2 * line, line}, skin.frameInner);
    cv.Fill({client.x - line, client.y, line, client.h}, title.border);
    cv.Fill({client.Right(), client.y, line, client.h}, skin.frameInner);

    double textRight = w - m.S(6);
    if (boxes) {
        for (TitleBox b : {TitleBox::Minimize, TitleBox::Close}) {
            const Area r = TitleBoxRect(b, m, w);
            textRight = std::min(textRight, r.x - m.S(4));
            const bool hot = st.titleHot == b || st.titlePressed == b;
            Face face = b == TitleBox::Close ? skin.closeHot : skin.titleButtonHot;
            if (st.titlePressed == b) std::swap(face.top, face.bottom);
            if (hot) cv.Box(r, face, std::min(m.S(skin.radius), m.S(3)), line);
            p.TitleGlyph(b, r, hot ? face.text : title.text);
        }
    }
    double textLeft = m.S(7);
    if (st.icon) {
        const double side = m.S(16);
        cv.Icon({m.S(6), (m.Title() - side) / 2, side, side});
        textLeft = m.S(6) + side + m.S(5);
    }
    const Area tr{textLeft, 0, textRight - textLeft, m.Title()};
    const unsigned flags = kTextLeft | kTextEllipsis | kTextClip;
    cv.Text(caption, {tr.x + line, tr.y + line, tr.w, tr.h}, kTitleFont,
            Mix(title.bottom, Rgb(0, 0, 0), 0.45), flags);
    cv.Text(caption, tr, kTitleFont, title.text, flags);
}

void PaintClient(Canvas& cv, const TForm& form, const PaintState& st, double width, double height) {
    const Metrics& m = st.metrics;
    const Area client{m.Border(), m.Title(), width - 2 * m.Border(), height - m.Title() - m.Border()};
    cv.PushClip(client);
    cv.Gradient(client, st.skin->window.top, st.skin->window.bottom);
    Painter p{cv, st};
    p.Children(form.Children());
    cv.PopClip();
}

double ListItemHeight(const Metrics& m) { return std::round(m.S(16)); }

Area ListRect(const TComboBox& combo, const DropDown& list, const Metrics& m, double windowHeight) {
    const Area c = m.ToWindow(AbsoluteBounds(combo));
    const double line = std::max(1.0, m.S(1));
    const double h = list.VisibleCount() * ListItemHeight(m) + 2 * line;
    const double below = c.Bottom();
    const double y = below + h <= windowHeight - m.Border() || c.y - h < m.Title() ? below : c.y - h;
    return {c.x, y, c.w, h};
}

void PaintList(Canvas& cv, const DropDown& list, const PaintState& st, double windowHeight) {
    if (!list.IsOpen() || !list.Combo()) return;
    const TComboBox& combo = *list.Combo();
    const SkinLook& skin = *st.skin;
    const Metrics& m = st.metrics;
    const double line = std::max(1.0, m.S(1));
    const Area r = ListRect(combo, list, m, windowHeight);
    cv.Box(r, skin.list, 0, line);
    const double itemH = ListItemHeight(m);
    for (int i = 0; i < list.VisibleCount(); ++i) {
        const int index = list.Top() + i;
        const Area item{r.x + line, r.y + line + i * itemH, r.w - 2 * line, itemH};
        const bool hot = index == list.Hot();
        if (hot) cv.Fill(item, Middle(skin.listSelected));
        cv.Text(combo.Items()[static_cast<size_t>(index)], {item.x + m.S(3), item.y, item.w - m.S(6), item.h},
                combo.GetFont(), hot ? skin.listSelected.text : skin.list.text, kTextLeft | kTextEllipsis);
    }
}

void PaintPopupList(Canvas& cv, const DropDown& list, const SkinLook& skin, const Metrics& m, double width,
                    double height, double itemHeight, Area thumb) {
    if (!list.Combo()) return;
    const TComboBox& combo = *list.Combo();
    cv.Fill({0, 0, width, height}, skin.list.top);
    const bool scrolls = thumb.w > 0;
    const double textRight = scrolls ? thumb.x - 1 : width - 1;
    for (int i = list.Top(); i < std::min(list.Count(), list.Top() + list.VisibleCount()); ++i) {
        const Area r{1, 1 + (i - list.Top()) * itemHeight, textRight - 1, itemHeight};
        Color text = skin.list.text;
        if (i == list.Hot()) {
            cv.Gradient(r, skin.listSelected.top, skin.listSelected.bottom);
            text = skin.listSelected.text;
        }
        cv.Text(combo.Items()[static_cast<size_t>(i)], {r.x + m.S(4), r.y, r.Right() - (r.x + m.S(4)), r.h},
                combo.GetFont(), text, kTextLeft | kTextEllipsis | kTextClip);
    }
    if (scrolls) {
        cv.Fill({thumb.x, 1, thumb.w, height - 2}, Mix(skin.list.top, skin.list.border, 0.15));
        cv.Box(Inset(thumb, 1), Face{skin.comboArrow.top, skin.comboArrow.bottom, skin.list.border, 0},
               m.S(3), 1);
    }
    cv.Fill({0, 0, width, 1}, skin.list.border);
    cv.Fill({0, height - 1, width, 1}, skin.list.border);
    cv.Fill({0, 0, 1, height}, skin.list.border);
    cv.Fill({width - 1, 0, 1, height}, skin.list.border);
}

int ComboCaretAt(Canvas& cv, const TComboBox& c, const Metrics& m, double windowX) {
    const double x = windowX - (m.ToWindow(AbsoluteBounds(c)).x + m.S(4));
    const int count = Utf8Length(c.Text());
    int best = 0;
    double bestDistance = 1e9;
    for (int i = 0; i <= count; ++i) {
        const double d = std::abs(cv.TextWidth(c.Text().substr(0, Utf8Offset(c.Text(), i)), c.GetFont()) - x);
        if (d < bestDistance) bestDistance = d, best = i;
    }
    return best;
}

BoxLayout LayoutMessageBox(Canvas& cv, const std::string& text, size_t buttonCount, const Metrics& m,
                           bool icon) {
    BoxLayout layout;
    const Font font;
    const double maxWidth = m.S(420);
    // Words wrapped to the width; the text's own line breaks kept.
    for (const std::string& paragraph : SplitLines(text)) {
        std::string line;
        size_t at = 0;
        while (at <= paragraph.size()) {
            size_t space = paragraph.find(' ', at);
            if (space == std::string::npos) space = paragraph.size();
            const std::string word = paragraph.substr(at, space - at);
            const std::string joined = line.empty() ? word : line + " " + word;
            if (!line.empty() && cv.TextWidth(joined, font) > maxWidth) {
                layout.lines.push_back(line);
                line = word;
            } else {
                line = joined;
            }
            at = space + 1;
        }
        layout.lines.push_back(line);
    }
    double textWidth = 0;
    for (const std::string& line : layout.lines) textWidth = std::max(textWidth, cv.TextWidth(line, font));
    const double buttonW = m.S(75), buttonH = m.S(23), gap = m.S(8), pad = m.S(16);
    const double buttonsWidth = static_cast<double>(buttonCount) * (buttonW + gap) - gap;
    // The icon stands left of the text, 32 pixels as Windows draws it, the text beside its top.
    const double iconSize = icon ? m.S(32) : 0;
    const double iconSpace = icon ? iconSize + pad : 0;
    layout.iconRect = {m.Border() + pad, m.Title() + pad, iconSize, iconSize};
    layout.textLeft = m.Border() + pad + iconSpace;
    const double textHeight =
        std::max(static_cast<double>(layout.lines.size()) * cv.LineHeight(font), iconSize);
    layout.width = std::ceil(std::max(textWidth + iconSpace, buttonsWidth) + 2 * pad + 2 * m.Border());
    layout.height = std::ceil(m.Title() + pad + textHeight + pad + buttonH + pad + m.Border());
    double x = (layout.width - buttonsWidth) / 2;
    for (size_t i = 0; i < buttonCount; ++i, x += buttonW + gap)
        layout.buttons.push_back(
            {std::round(x), layout.height - m.Border() - pad - buttonH, buttonW, buttonH});
    return layout;
}

void PaintMessageBox(Canvas& cv, const BoxLayout& layout, const std::string& caption,
                     const std::vector<std::string>& buttons, int hot, int focused, const SkinLook& skin,
                     const Metrics& m) {
    PaintState st;
    st.skin = &skin;
    st.metrics = m;
    st.icon = false;
    PaintFrame(cv, caption, false, st, layout.width, layout.height);
    const Area client{m.Border(), m.Title(), layout.width - 2 * m.Border(),
                      layout.height - m.Title() - m.Border()};
    cv.Gradient(client, skin.window.top, skin.window.bottom);
    const Font font;
    const double lineHeight = cv.LineHeight(font);
    double y = m.Title() + m.S(16);
    for (const std::string& line : layout.lines) {
        cv.Text(line, {layout.textLeft, y, layout.width, lineHeight}, font, skin.window.text, kTextLeft);
        y += lineHeight;
    }
    Painter p{cv, st};
    for (size_t i = 0; i < buttons.size(); ++i) {
        const Area r = layout.buttons[i];
        const Face& face = static_cast<int>(i) == hot ? skin.buttonHot : skin.button;
        cv.Box(r, face, m.S(skin.radius), p.Line());
        cv.Text(buttons[i], r, font, face.text, kTextCentre | kTextEllipsis);
        if (static_cast<int>(i) == focused) p.FocusOutline(Inset(r, m.S(3)));
    }
}

double HintWidth(Canvas& cv, const std::string& text, const Metrics& m) {
    const BoxLayout layout = LayoutMessageBox(cv, text, 0, m, false);
    double width = 0;
    for (const std::string& line : layout.lines) width = std::max(width, cv.TextWidth(line, Font{}));
    return width;
}

void PaintHint(Canvas& cv, const std::vector<std::string>& lines, const SkinLook& skin, const Metrics& m,
               double width, double height) {
    cv.Fill({0, 0, width, height}, skin.hintBack);
    cv.Fill({0, 0, width, 1}, skin.hintText);
    cv.Fill({0, height - 1, width, 1}, skin.hintText);
    cv.Fill({0, 0, 1, height}, skin.hintText);
    cv.Fill({width - 1, 0, 1, height}, skin.hintText);
    const double lineHeight = std::ceil(m.S(18));
    for (size_t i = 0; i < lines.size(); ++i)
        cv.Text(lines[i], {m.S(4), static_cast<double>(i) * lineHeight, width - m.S(8), lineHeight}, Font{},
                skin.hintText, kTextLeft);
}

}  // namespace tappero::ui
