#include "WindowMetrics.h"

#include "GdiCanvas.h"

namespace tappero::win32 {

namespace {

RECT Intersect(const RECT& a, const RECT& b) { return RectOf(ui::Intersect(PixelsOf(a), PixelsOf(b))); }

}  // namespace

RECT VisibleRect(const ui::TControl& c, const Metrics& m, SIZE window) {
    RECT r = m.ToWindow(ui::AbsoluteBounds(c));
    for (const ui::TControl* p = c.Parent(); p; p = p->Parent())
        r = Intersect(r, m.ToWindow(ui::AbsoluteBounds(*p)));
    const RECT client{m.Border(), m.Title(), window.cx - m.Border(), window.cy - m.Border()};
    return Intersect(r, client);
}

TitleBox TitleBoxAt(const ui::TForm& form, const Metrics& m, SIZE window, POINT p) {
    if (!form.BorderIcons) return TitleBox::Nothing;
    for (TitleBox b : {TitleBox::Close, TitleBox::Minimize}) {
        const RECT r = GdiCanvas::ToRect(ui::TitleBoxRect(b, m.Look(), window.cx));
        if (PtInRect(&r, p)) return b;
    }
    return TitleBox::Nothing;
}

}  // namespace tappero::win32
