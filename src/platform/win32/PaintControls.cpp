#include "PaintControls.h"

#include <algorithm>

#include "platform/Utf8.h"

namespace tappero::win32 {

namespace {

constexpr int kCheckSize = 13;  // box of a check box, at 96 DPI
constexpr double kReadable = 3.0;

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

Color Middle(const Face& f) { return Mix(f.top, f.bottom, 0.5); }

// The colour that a control's text stands on where it has no face of its own.
Color BackgroundOf(const ui::TControl& c, const SkinLook& skin) {
    for (const ui::TControl* p = c.Parent(); p; p = p->Parent()) {
        if (p->GetKind() == ui::Kind::Panel) return Middle(skin.panel);
        if (p->GetKind() == ui::Kind::GroupBox) return Mix(Middle(skin.groupBox), Middle(skin.window), 0.5);
    }
    return Middle(skin.window);
}

// The form's default font: such labels follow the skin; a label with a font of its own (the
// status banner) shows that font's colour, which the program uses to tell states apart.
bool HasOwnFont(const ui::Font& f) { return !(f.name == "Tahoma" && f.height == 11 && !f.bold); }

RECT Inset(RECT r, int d) { return RECT{r.left + d, r.top + d, r.right - d, r.bottom - d}; }

void FocusOutline(Canvas& cv, RECT r, const PaintState& st) {
    const Metrics& m = st.metrics;
    const int w = std::max(1, m.S(1));
    const Color c = st.skin->focus;
    cv.Fill(RECT{r.left, r.top, r.right, r.top + w}, c);
    cv.Fill(RECT{r.left, r.bottom - w, r.right, r.bottom}, c);
    cv.Fill(RECT{r.left, r.top, r.left + w, r.bottom}, c);
    cv.Fill(RECT{r.right - w, r.top, r.right, r.bottom}, c);
}

// Text centred in r, any number of lines ("\r\n" between them).
void CentredText(Canvas& cv, const std::wstring& text, RECT r, HFONT font, Color c) {
    if (text.find(L'\n') == std::wstring::npos) {
        cv.Text(text, r, font, c, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
        return;
    }
    RECT calc = r;
    {
        Selected sel(cv.Dc(), font);
        DrawTextW(cv.Dc(), text.c_str(), static_cast<int>(text.size()), &calc,
                  DT_CENTER | DT_WORDBREAK | DT_CALCRECT);
    }
    const int h = calc.bottom - calc.top;
    RECT out{r.left, r.top + (r.bottom - r.top - h) / 2, r.right, r.bottom};
    cv.Text(text, out, font, c, DT_CENTER | DT_WORDBREAK);
}

struct Painter {
    Canvas& cv;
    const ui::TForm& form;
    const PaintState& st;
    FontCache& fonts;
    Pictures& pictures;
    const SkinLook& skin = *st.skin;
    const Metrics& m = st.metrics;

    HFONT FontOf(const ui::TControl& c) { return fonts.Get(c.GetFont(), m.dpi); }
    int Radius() const { return m.S(skin.radius); }
    int Line() const { return std::max(1, m.S(1)); }

    void Control(const ui::TControl& c, RECT r) {
        switch (c.GetKind()) {
            case ui::Kind::Button: Button(c, r); break;
            case ui::Kind::CheckBox: CheckBox(static_cast<const ui::TCheckBox&>(c), r); break;
            case ui::Kind::ComboBox: Combo(static_cast<const ui::TComboBox&>(c), r); break;
            case ui::Kind::Label: Label(c, r); break;
            case ui::Kind::Panel: Panel(c, r); break;
            case ui::Kind::Image: Picture(static_cast<const ui::TImage&>(c), r); break;
            case ui::Kind::GroupBox: GroupBox(c, r); break;
            case ui::Kind::Edit: Edit(static_cast<const ui::TEdit&>(c), r); break;
        }
    }

    void Children(const std::vector<ui::TControl*>& list) {
        for (const ui::TControl* c : list) {
            if (!c->Visible()) continue;
            const RECT r = m.ToWindow(ui::AbsoluteBounds(*c));
            if (Empty(Intersect(r, cv.Clip()))) continue;
            // Plain labels size themselves to their text, so a wider fallback font must not cut
            // it; everything else stays within its bounds.
            const bool spills = c->GetKind() == ui::Kind::Label && !HasOwnFont(c->GetFont());
            cv.PushClip(spills ? cv.Clip() : r);
            Control(*c, r);
            Children(c->Children());
            cv.PopClip();
        }
    }

    void Button(const ui::TControl& c, RECT r) {
        const bool down = st.pressed == &c;
        const Face& face = !c.Enabled()   ? skin.buttonDisabled
                           : down         ? skin.buttonPressed
                           : st.hot == &c ? skin.buttonHot
                                          : skin.button;
        cv.Box(r, face, Radius(), Line());
        // A soft highlight along the top edge gives the raised look.
        if (c.Enabled() && !down)
            cv.Fill(RECT{r.left + Radius() + Line(), r.top + Line(), r.right - Radius() - Line(),
                         r.top + 2 * Line()},
                    Mix(face.top, Rgb(255, 255, 255), 0.5));
        const Color text = c.Enabled() ? Readable(c.FontColor(), face.text, Middle(face)) : face.text;
        RECT tr = Inset(r, m.S(2));
        if (down) OffsetRect(&tr, 0, Line());
        CentredText(cv, Widen(c.Caption()), tr, FontOf(c), text);
        if (st.focused == &c && st.showFocus) FocusOutline(cv, Inset(r, m.S(3)), st);
    }

    void CheckBox(const ui::TCheckBox& c, RECT r) {
        const int size = m.S(kCheckSize);
        const int top = r.top + (r.bottom - r.top - size) / 2;
        const RECT box{r.left + m.S(1), top, r.left + m.S(1) + size, top + size};
        const Face& face =
            c.Enabled() && (st.hot == &c || st.pressed == &c) ? skin.checkBoxHot : skin.checkBox;
        cv.Box(box, face, std::min(Radius(), m.S(2)), Line());
        if (c.Checked()) {
            const Color mark = c.Enabled() ? skin.checkMark : skin.disabledText;
            const double x = box.left, y = box.top, s = size, w = std::max(1.6, m.dpi / 96.0 * 2.0);
            cv.Stroke(x + s * 0.24, y + s * 0.52, x + s * 0.43, y + s * 0.72, w, mark);
            cv.Stroke(x + s * 0.43, y + s * 0.72, x + s * 0.78, y + s * 0.28, w, mark);
        }
        const Color text = c.Enabled() ? Readable(c.FontColor(), skin.checkBox.text, BackgroundOf(c, skin))
                                       : skin.disabledText;
        RECT tr{box.right + m.S(4), r.top, r.right, r.bottom};
        cv.Text(Widen(c.Caption()), tr, FontOf(c), text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        if (st.focused == &c && st.showFocus) {
            HDC dc = cv.Dc();
            Selected sel(dc, FontOf(c));
            SIZE ext{};
            const std::wstring cap = Widen(c.Caption());
            GetTextExtentPoint32W(dc, cap.c_str(), static_cast<int>(cap.size()), &ext);
            FocusOutline(
                cv,
                RECT{tr.left - m.S(2), r.top, std::min<LONG>(r.right, tr.left + ext.cx + m.S(2)), r.bottom},
                st);
        }
    }

    void Combo(const ui::TComboBox& c, RECT r) {
        Face field = c.Enabled() ? skin.combo : skin.comboDisabled;
        if (c.Enabled() && c.BackColor() != ui::clDefault) field.top = field.bottom = c.BackColor();
        if (st.focused == &c) field.border = skin.focus;
        cv.Box(r, field, std::min(Radius(), m.S(2)), Line());
        const RECT arrow = ComboArrowRect(c, m);
        Face af = c.Enabled() ? skin.comboArrow : skin.comboDisabled;
        if (c.Enabled() && (st.hot == &c || st.pressed == &c)) af.top = Mix(af.top, Rgb(255, 255, 255), 0.35);
        cv.Box(arrow, af, std::min(Radius(), m.S(2)), Line());
        const double cx = (arrow.left + arrow.right) / 2.0,
                     cy = (arrow.top + arrow.bottom) / 2.0 + m.S(1) * 0.5;
        cv.ArrowDown(cx, cy, m.S(4), c.Enabled() ? af.text : skin.disabledText);
        const Color text =
            c.Enabled() ? Readable(c.FontColor(), field.text, Middle(field)) : skin.comboDisabled.text;
        const RECT tr{r.left + m.S(4), r.top, arrow.left - m.S(1), r.bottom};
        const std::wstring s = Widen(c.Text());
        cv.Text(s, tr, FontOf(c), text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        if (st.focused == &c && st.caretOn) {
            HDC dc = cv.Dc();
            Selected sel(dc, FontOf(c));
            const std::wstring before = Widen(c.Text().substr(0, ui::Utf8Offset(c.Text(), c.CaretPos())));
            SIZE ext{};
            GetTextExtentPoint32W(dc, before.c_str(), static_cast<int>(before.size()), &ext);
            TEXTMETRICW tm{};
            GetTextMetricsW(dc, &tm);
            const int x = tr.left + ext.cx, mid = (r.top + r.bottom) / 2;
            cv.Fill(RECT{x, mid - tm.tmHeight / 2, x + Line(), mid + tm.tmHeight / 2 + 1}, text);
        }
    }

    void Label(const ui::TControl& c, RECT r) {
        const std::wstring s = Widen(c.Caption());
        const Color back = BackgroundOf(c, skin);
        if (HasOwnFont(c.GetFont())) {
            // Centred in its bounds, with a halo where its colour alone would not stand out.
            const ui::Font& f = c.GetFont();
            const Color own = f.color == ui::clDefault ? skin.window.text : f.color;
            const Color halo = HaloFor(own);
            const Image* img = pictures.Lettering(s, ResolveFace(f.name), m.S(f.height), f.bold, own,
                                                  Contrast(own, back) < 4.5 ? &halo : nullptr,
                                                  r.right - r.left, r.bottom - r.top);
            if (img) cv.Blend(*img, r.left, r.top);
            return;
        }
        const Color text = c.Enabled() ? Readable(c.FontColor(), skin.window.text, back) : skin.disabledText;
        cv.Text(s, r, FontOf(c), text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
    }

    void Panel(const ui::TControl& c, RECT r) {
        Face face = skin.panel;
        if (c.OnClick && st.hot == &c) face.border = skin.focus;
        cv.Box(r, face, Radius(), Line());
        if (!c.Caption().empty()) {
            const Color text = Readable(c.FontColor(), face.text, Middle(face));
            CentredText(cv, Widen(c.Caption()), Inset(r, m.S(3)), FontOf(c), text);
        }
    }

    void GroupBox(const ui::TControl& c, RECT r) {
        HFONT font = FontOf(c);
        const std::wstring cap = Widen(c.Caption());
        SIZE ext{};
        {
            Selected sel(cv.Dc(), font);
            GetTextExtentPoint32W(cv.Dc(), cap.c_str(), static_cast<int>(cap.size()), &ext);
        }
        const int capH = ext.cy ? ext.cy : m.S(13);
        RECT box{r.left, r.top + capH / 2, r.right, r.bottom};
        cv.Box(box, skin.groupBox, Radius(), Line());
        if (cap.empty()) return;
        const int w = std::min<int>(ext.cx + m.S(8), r.right - r.left - 2 * m.S(6));
        const int x = r.left + (r.right - r.left - w) / 2;
        const RECT tab{x, r.top, x + w, r.top + capH + m.S(2)};
        const Face tabFace{skin.groupBox.border, Mix(skin.groupBox.border, skin.groupBox.bottom, 0.3),
                           skin.groupBox.border, skin.groupBox.text};
        cv.Box(tab, tabFace, Radius(), 0, false);
        const Color text = Readable(c.FontColor(), HaloFor(Middle(tabFace)), Middle(tabFace));
        cv.Text(cap, tab, font, text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    }

    void Edit(const ui::TEdit& c, RECT r) {
        Face face = skin.edit;
        if (c.BackColor() != ui::clDefault) face.top = face.bottom = c.BackColor();
        if (st.focused == &c) face.border = skin.focus;
        if (!c.Enabled()) face = skin.comboDisabled;
        cv.Box(r, face, std::min(Radius(), m.S(2)), Line());
        const Color text = c.Enabled() ? Readable(c.FontColor(), face.text, Middle(face)) : face.text;
        cv.Text(Widen(c.Text()), RECT{r.left + m.S(4), r.top, r.right - m.S(3), r.bottom}, FontOf(c), text,
                DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    }

    void Picture(const ui::TImage& c, RECT r) {
        const Image* img = c.Stretch ? pictures.Fitted(c.Picture(), r.right - r.left, r.bottom - r.top)
                                     : pictures.Natural(c.Picture(), m.dpi);
        if (img) cv.Blend(*img, r.left, r.top);
    }
};

void TitleGlyph(Canvas& cv, TitleBox box, RECT r, Color c, const Metrics& m) {
    const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0, k = m.S(4) + 0.5;
    const double w = std::max(1.4, m.dpi / 96.0 * 1.6);
    if (box == TitleBox::Close) {
        cv.Stroke(cx - k, cy - k, cx + k, cy + k, w, c);
        cv.Stroke(cx - k, cy + k, cx + k, cy - k, w, c);
    } else {
        cv.Stroke(cx - k, cy + k - 1, cx + k, cy + k - 1, w + 0.4, c);
    }
}

}  // namespace

HFONT FontCache::Get(const ui::Font& font, int dpi) {
    auto key = std::make_tuple(font.name, font.height, font.bold, dpi);
    auto it = fonts_.find(key);
    if (it == fonts_.end())
        it = fonts_.emplace(key, CreateUiFont(font.name, font.height, font.bold, dpi)).first;
    return it->second.Get();
}

RECT VisibleRect(const ui::TControl& c, const Metrics& m, SIZE window) {
    RECT r = m.ToWindow(ui::AbsoluteBounds(c));
    for (const ui::TControl* p = c.Parent(); p; p = p->Parent())
        r = Intersect(r, m.ToWindow(ui::AbsoluteBounds(*p)));
    const RECT client{m.Border(), m.Title(), window.cx - m.Border(), window.cy - m.Border()};
    return Intersect(r, client);
}

RECT TitleBoxRect(TitleBox box, const Metrics& m, SIZE window) {
    const int w = m.S(25), h = m.S(19), top = (m.Title() - h) / 2 + m.S(1);
    const int right = window.cx - m.Border() - m.S(1);
    if (box == TitleBox::Close) return RECT{right - w, top, right, top + h};
    if (box == TitleBox::Minimize) return RECT{right - 2 * w - m.S(2), top, right - w - m.S(2), top + h};
    return RECT{};
}

TitleBox TitleBoxAt(const ui::TForm& form, const Metrics& m, SIZE window, POINT p) {
    if (!form.BorderIcons) return TitleBox::None;
    for (TitleBox b : {TitleBox::Close, TitleBox::Minimize})
        if (PtInRect(&static_cast<const RECT&>(TitleBoxRect(b, m, window)), p)) return b;
    return TitleBox::None;
}

RECT ComboArrowRect(const ui::TComboBox& c, const Metrics& m) {
    const RECT r = m.ToWindow(ui::AbsoluteBounds(c));
    const int inset = std::max(1, m.S(2));
    return RECT{r.right - m.S(ui::kComboArrowWidth) - inset + m.S(1), r.top + inset, r.right - inset,
                r.bottom - inset};
}

int ComboCaretAt(const ui::TComboBox& c, const Metrics& m, HFONT font, HDC dc, int windowX) {
    const RECT r = m.ToWindow(ui::AbsoluteBounds(c));
    const std::wstring s = Widen(c.Text());
    Selected sel(dc, font);
    const int x = windowX - (r.left + m.S(4));
    int best = 0, bestDist = 1 << 30, cp = 0;
    for (size_t i = 0; i <= s.size(); ++i) {
        SIZE ext{};
        GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(i), &ext);
        if (i == s.size() || !(s[i] >= 0xDC00 && s[i] <= 0xDFFF)) {
            if (std::abs(ext.cx - x) < bestDist) {
                bestDist = std::abs(ext.cx - x);
                best = cp;
            }
            ++cp;
        }
    }
    return best;
}

Color Readable(Color own, Color skin, Color background) {
    if (own == ui::clDefault) return skin;
    return Contrast(own, background) >= kReadable ? own : skin;
}

void PaintFrame(Canvas& cv, const ui::TForm& form, const PaintState& st, FontCache& fonts) {
    const SkinLook& skin = *st.skin;
    const Metrics& m = st.metrics;
    const int w = cv.Width(), h = cv.Height(), line = std::max(1, m.S(1));
    const Face& title = st.active ? skin.title : skin.titleInactive;
    // Title band and side frame share one face; an outer line closes the window.
    cv.Gradient(RECT{0, 0, w, m.Title()}, title.top, title.bottom);
    cv.Fill(RECT{0, m.Title(), w, h}, title.bottom);
    cv.Fill(RECT{0, 0, w, line}, skin.window.border);
    cv.Fill(RECT{0, h - line, w, h}, skin.window.border);
    cv.Fill(RECT{0, 0, line, h}, skin.window.border);
    cv.Fill(RECT{w - line, 0, w, h}, skin.window.border);
    cv.Fill(RECT{line, line, w - line, 2 * line}, Mix(title.top, Rgb(255, 255, 255), 0.35));
    // The client area sits in a thin sunken line.
    const RECT client{m.Border(), m.Title(), w - m.Border(), h - m.Border()};
    cv.Fill(RECT{client.left - line, client.top - line, client.right + line, client.top}, title.border);
    cv.Fill(RECT{client.left - line, client.bottom, client.right + line, client.bottom + line},
            skin.frameInner);
    cv.Fill(RECT{client.left - line, client.top, client.left, client.bottom}, title.border);
    cv.Fill(RECT{client.right, client.top, client.right + line, client.bottom}, skin.frameInner);

    int textLeft = m.S(7);
    if (st.smallIcon) {
        const int icon = m.S(16);
        DrawIconEx(cv.Dc(), m.S(6), (m.Title() - icon) / 2, st.smallIcon, icon, icon, 0, nullptr, DI_NORMAL);
        textLeft = m.S(6) + icon + m.S(5);
    }
    int textRight = w - m.S(6);
    if (form.BorderIcons) {
        for (TitleBox b : {TitleBox::Minimize, TitleBox::Close}) {
            const RECT r = TitleBoxRect(b, m, SIZE{w, h});
            textRight = std::min<int>(textRight, r.left - m.S(4));
            const bool hot = st.titleHot == b || st.titlePressed == b;
            Face face = b == TitleBox::Close ? skin.closeHot : skin.titleButtonHot;
            if (st.titlePressed == b) std::swap(face.top, face.bottom);
            if (hot) cv.Box(r, face, std::min(m.S(skin.radius), m.S(3)), line);
            TitleGlyph(cv, b, r, hot ? face.text : title.text, m);
        }
    }
    const RECT tr{textLeft, 0, textRight, m.Title()};
    const std::wstring caption = Widen(form.Caption());
    HFONT font = fonts.Title(m.dpi);
    cv.Text(caption, RECT{tr.left + line, tr.top + line, tr.right + line, tr.bottom + line}, font,
            Mix(title.bottom, Rgb(0, 0, 0), 0.45), DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    cv.Text(caption, tr, font, title.text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
}

void PaintClient(Canvas& cv, const ui::TForm& form, const PaintState& st, FontCache& fonts,
                 Pictures& pictures) {
    const Metrics& m = st.metrics;
    const RECT client{m.Border(), m.Title(), cv.Width() - m.Border(), cv.Height() - m.Border()};
    cv.PushClip(client);
    cv.Gradient(client, st.skin->window.top, st.skin->window.bottom);
    Painter p{cv, form, st, fonts, pictures};
    p.Children(form.Children());
    cv.PopClip();
}

}  // namespace tappero::win32
