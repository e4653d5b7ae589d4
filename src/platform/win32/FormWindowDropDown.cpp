// The drop-down list of the skinned combo boxes.
#include <windowsx.h>

#include <algorithm>

#include "FormWindow.h"
#include "GdiCanvas.h"
#include "WideText.h"
#include "WindowMetrics.h"

namespace tappero::win32 {

namespace {
constexpr wchar_t kClass[] = L"TapperoDropDown";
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

void DropDownList::Open(HWND owner, ui::DropDown& list, RECT anchor, int dpi, const SkinLook& skin,
                        FontCache& fonts) {
    Close();
    if (!list.IsOpen()) return;
    const HINSTANCE inst = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(owner, GWLP_HINSTANCE));
    RegisterOnce(inst);
    list_ = &list;
    skin_ = &skin;
    fonts_ = &fonts;
    dpi_ = dpi;
    itemHeight_ = MulDiv(16, dpi, 96);
    size_ = SIZE{anchor.right - anchor.left, list.VisibleCount() * itemHeight_ + 2};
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
    list_ = nullptr;
    dragging_ = false;
}

void DropDownList::Refresh() {
    if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
}

int DropDownList::ItemAt(int y) const {
    const int i = list_->Top() + (y - 1) / itemHeight_;
    return (y < 1 || i >= list_->Count()) ? -1 : i;
}

RECT DropDownList::ThumbRect() const {
    const int n = list_->Count(), v = list_->VisibleCount();
    if (n <= v) return RECT{};
    const int w = MulDiv(kScrollWidth, dpi_, 96);
    const int track = size_.cy - 2;
    const int h = std::max(track * v / n, MulDiv(12, dpi_, 96));
    const int y = 1 + (track - h) * list_->Top() / std::max(1, n - v);
    return RECT{size_.cx - 1 - w, y, size_.cx - 1, y + h};
}

void DropDownList::Paint(HDC dc) {
    Raster raster;
    raster.Resize(size_.cx, size_.cy);
    GdiCanvas cv(raster, *fonts_, nullptr, dpi_);
    const RECT t = ThumbRect();
    ui::PaintPopupList(
        cv, *list_, *skin_, Metrics{dpi_}.Look(), size_.cx, size_.cy, itemHeight_,
        ui::Area{double(t.left), double(t.top), double(t.right - t.left), double(t.bottom - t.top)});
    GdiFlush();
    BitBlt(dc, 0, 0, size_.cx, size_.cy, raster.Dc(), 0, 0, SRCCOPY);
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
                const int range = list_->Count() - list_->VisibleCount();
                if (track > 0) list_->ScrollTo((p.y - dragOffset_ - 1) * range / track);
                return 0;
            }
            const RECT t = ThumbRect();
            if (inside && !(t.right > t.left && p.x >= t.left)) {
                list_->Hover(ItemAt(p.y));
            }
            return 0;
        }
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN: {
            if (!inside) {
                list_->Close();
                return 0;
            }
            const RECT t = ThumbRect();
            if (msg == WM_LBUTTONDOWN && t.right > t.left && p.x >= t.left) {
                if (p.y >= t.top && p.y < t.bottom) {
                    dragging_ = true;
                    dragOffset_ = p.y - t.top;
                } else {
                    const int page = list_->VisibleCount();
                    list_->ScrollTo(list_->Top() + (p.y < t.top ? -page : page));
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
                if (i >= 0) list_->Pick(i);
            }
            return 0;
        }
        case WM_MOUSEWHEEL: list_->Wheel(GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA); return 0;
        case WM_CAPTURECHANGED:
            if (reinterpret_cast<HWND>(lp) != hwnd_) list_->Close();
            return 0;
        default: break;
    }
    return DefWindowProcW(hwnd_, msg, wp, lp);
}

}  // namespace tappero::win32
