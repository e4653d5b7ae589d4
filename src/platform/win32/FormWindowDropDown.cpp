// The drop-down list of the skinned combo boxes.
#include <windowsx.h>

#include <algorithm>

#include "FormWindow.h"
#include "PaintControls.h"

namespace tappero::win32 {

namespace {
constexpr wchar_t kClass[] = L"TapperoDropDown";
constexpr int kMaxVisible = 8;
constexpr int kScrollWidth = 9;  // at 96 DPI

LRESULT CALLBACK DefaultProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

void RegisterOnce(HINSTANCE inst) {
    static bool done = false;
    if (done) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DROPSHADOW;
    wc.lpfnWndProc = &DefaultProc;
    wc.hInstance = inst;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    wc.lpszClassName = kClass;
    RegisterClassExW(&wc);
    done = true;
}
}  // namespace

DropDownList::~DropDownList() { Close(); }

int DropDownList::Count() const { return combo_ ? static_cast<int>(combo_->Items().size()) : 0; }
int DropDownList::Visible() const { return std::min(Count(), kMaxVisible); }

void DropDownList::Open(HWND owner, const ui::TComboBox& combo, RECT anchor, int dpi, const SkinLook& skin,
                        HFONT font, Choose choose) {
    Close();
    if (combo.Items().empty()) return;
    const HINSTANCE inst = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(owner, GWLP_HINSTANCE));
    RegisterOnce(inst);
    combo_ = &combo;
    skin_ = &skin;
    font_ = font;
    choose_ = std::move(choose);
    dpi_ = dpi;
    itemHeight_ = MulDiv(16, dpi, 96);
    hot_ = combo.ItemIndex();
    if (hot_ < 0) {
        const auto& items = combo.Items();
        auto it = std::find(items.begin(), items.end(), combo.Text());
        hot_ = it == items.end() ? -1 : static_cast<int>(it - items.begin());
    }
    top_ = 0;
    EnsureVisible(std::max(hot_, 0));
    size_ = SIZE{anchor.right - anchor.left, Visible() * itemHeight_ + 2};
    // Below the box, or above it where the screen ends.
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    GetMonitorInfoW(MonitorFromRect(&anchor, MONITOR_DEFAULTTONEAREST), &mi);
    int y = anchor.bottom;
    if (y + size_.cy > mi.rcWork.bottom && anchor.top - size_.cy >= mi.rcWork.top) y = anchor.top - size_.cy;
    hwnd_ = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kClass, L"", WS_POPUP,
                            anchor.left, y, size_.cx, size_.cy, owner, nullptr, inst, nullptr);
    if (!hwnd_) return;
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DropDownList::Proc));
    ShowWindow(hwnd_, SW_SHOWNA);
    SetCapture(hwnd_);
}

void DropDownList::Close() {
    if (!hwnd_) return;
    HWND h = hwnd_;
    hwnd_ = nullptr;  // first, so that losing the capture does not close twice
    if (GetCapture() == h) ReleaseCapture();
    DestroyWindow(h);
    combo_ = nullptr;
    dragging_ = false;
}

void DropDownList::ScrollTo(int top) {
    top_ = std::clamp(top, 0, std::max(0, Count() - Visible()));
    if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
}

void DropDownList::EnsureVisible(int index) {
    if (index < top_)
        ScrollTo(index);
    else if (index >= top_ + Visible())
        ScrollTo(index - Visible() + 1);
}

int DropDownList::ItemAt(int y) const {
    const int i = top_ + (y - 1) / itemHeight_;
    return (y < 1 || i >= Count()) ? -1 : i;
}

RECT DropDownList::ThumbRect() const {
    const int n = Count(), v = Visible();
    if (n <= v) return RECT{};
    const int w = MulDiv(kScrollWidth, dpi_, 96);
    const int track = size_.cy - 2;
    const int h = std::max(track * v / n, MulDiv(12, dpi_, 96));
    const int y = 1 + (track - h) * top_ / std::max(1, n - v);
    return RECT{size_.cx - 1 - w, y, size_.cx - 1, y + h};
}

void DropDownList::Pick(int index) {
    Choose choose = std::move(choose_);
    Close();
    if (choose && index >= 0) choose(index);
}

void DropDownList::Key(UINT vk) {
    if (!hwnd_) return;
    const int n = Count();
    int next = hot_;
    switch (vk) {
        case VK_DOWN: next = std::min(n - 1, hot_ + 1); break;
        case VK_UP: next = std::max(0, hot_ - 1); break;
        case VK_NEXT: next = std::min(n - 1, std::max(hot_, 0) + Visible() - 1); break;
        case VK_PRIOR: next = std::max(0, hot_ - Visible() + 1); break;
        case VK_HOME: next = 0; break;
        case VK_END: next = n - 1; break;
        case VK_RETURN: Pick(hot_); return;
        case VK_ESCAPE:
        case VK_F4: Close(); return;
        default: return;
    }
    hot_ = next;
    EnsureVisible(std::max(hot_, 0));
    InvalidateRect(hwnd_, nullptr, FALSE);
}

void DropDownList::Wheel(int delta) {
    if (hwnd_) ScrollTo(top_ - delta / WHEEL_DELTA * 3);
}

void DropDownList::Paint(HDC dc) {
    Canvas cv;
    cv.Resize(size_.cx, size_.cy);
    const SkinLook& skin = *skin_;
    cv.Fill(RECT{0, 0, size_.cx, size_.cy}, skin.list.top);
    const RECT thumb = ThumbRect();
    const int textRight = thumb.right > thumb.left ? thumb.left - 1 : size_.cx - 1;
    for (int i = top_; i < std::min(Count(), top_ + Visible()); ++i) {
        const RECT r{1, 1 + (i - top_) * itemHeight_, textRight, 1 + (i - top_ + 1) * itemHeight_};
        Color text = skin.list.text;
        if (i == hot_) {
            cv.Gradient(r, skin.listSelected.top, skin.listSelected.bottom);
            text = skin.listSelected.text;
        }
        cv.Text(Wide(combo_->Items()[i]), RECT{r.left + MulDiv(4, dpi_, 96), r.top, r.right, r.bottom}, font_,
                text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    }
    if (thumb.right > thumb.left) {
        cv.Fill(RECT{thumb.left, 1, thumb.right, size_.cy - 1}, Mix(skin.list.top, skin.list.border, 0.15));
        const Face face{skin.comboArrow.top, skin.comboArrow.bottom, skin.list.border, 0};
        cv.Box(RECT{thumb.left + 1, thumb.top + 1, thumb.right - 1, thumb.bottom - 1}, face,
               MulDiv(3, dpi_, 96), 1);
    }
    const Face frame{0, 0, skin.list.border, 0};
    cv.Fill(RECT{0, 0, size_.cx, 1}, frame.border);
    cv.Fill(RECT{0, size_.cy - 1, size_.cx, size_.cy}, frame.border);
    cv.Fill(RECT{0, 0, 1, size_.cy}, frame.border);
    cv.Fill(RECT{size_.cx - 1, 0, size_.cx, size_.cy}, frame.border);
    GdiFlush();
    BitBlt(dc, 0, 0, size_.cx, size_.cy, cv.Dc(), 0, 0, SRCCOPY);
}

LRESULT CALLBACK DropDownList::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<DropDownList*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    try {
        if (self && self->hwnd_ == hwnd) return self->Handle(msg, wp, lp);
    } catch (...) {
        // A failed paint or pick must not unwind through the system's message dispatch.
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT DropDownList::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    const bool inside = p.x >= 0 && p.y >= 0 && p.x < size_.cx && p.y < size_.cy;
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd_, &ps);
            Paint(dc);
            EndPaint(hwnd_, &ps);
            return 0;
        }
        case WM_ERASEBKGND: return 1;
        case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
        case WM_MOUSEMOVE: {
            if (dragging_) {
                const RECT t = ThumbRect();
                const int track = size_.cy - 2 - (t.bottom - t.top);
                const int range = Count() - Visible();
                if (track > 0) ScrollTo((p.y - dragOffset_ - 1) * range / track);
                return 0;
            }
            const RECT t = ThumbRect();
            if (inside && !(t.right > t.left && p.x >= t.left)) {
                const int i = ItemAt(p.y);
                if (i >= 0 && i != hot_) {
                    hot_ = i;
                    InvalidateRect(hwnd_, nullptr, FALSE);
                }
            }
            return 0;
        }
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN: {
            if (!inside) {
                Close();
                return 0;
            }
            const RECT t = ThumbRect();
            if (msg == WM_LBUTTONDOWN && t.right > t.left && p.x >= t.left) {
                if (p.y >= t.top && p.y < t.bottom) {
                    dragging_ = true;
                    dragOffset_ = p.y - t.top;
                } else {
                    ScrollTo(top_ + (p.y < t.top ? -Visible() : Visible()));
                }
            }
            return 0;
        }
        case WM_LBUTTONUP: {
            if (dragging_) {
                dragging_ = false;
                return 0;
            }
            const RECT t = ThumbRect();
            if (inside && !(t.right > t.left && p.x >= t.left)) {
                const int i = ItemAt(p.y);
                if (i >= 0) Pick(i);
            }
            return 0;
        }
        case WM_MOUSEWHEEL: Wheel(GET_WHEEL_DELTA_WPARAM(wp)); return 0;
        case WM_CAPTURECHANGED:
            if (reinterpret_cast<HWND>(lp) != hwnd_) Close();
            return 0;
        default: break;
    }
    return DefWindowProcW(hwnd_, msg, wp, lp);
}

}  // namespace tappero::win32
