// Stand-in for the skinned windows until they exist: a plain top-level window of the form's
// class name that follows the form's caption, bounds and visibility.
// clang-format off
#include "Win32.h"  // before any other header: see there
// clang-format on

#include "FormWindow.h"
#include "WideText.h"

namespace tappero::win32 {

namespace {

class StubWindow : public FormWindow, public ui::FormView {
public:
    StubWindow(ui::TForm& form, HINSTANCE instance) : form_(form) {
        const std::wstring cls = Widen(form.ClassName());
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = &StubWindow::Proc;
        wc.hInstance = instance;
        wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = cls.c_str();
        ::RegisterClassExW(&wc);
        window_ = ::CreateWindowExW(0, cls.c_str(), Widen(form.Caption()).c_str(),
                                    WS_POPUP | WS_CAPTION | WS_SYSMENU, form.Left(), form.Top(), form.Width(),
                                    form.Height(), nullptr, nullptr, instance, nullptr);
        ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        form.SetView(this);
    }
    ~StubWindow() override {
        ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        ::DestroyWindow(window_);
    }
    HWND Handle() const override { return window_; }
    void ControlChanged(ui::TControl&, ui::Prop) override {}
    void FormChanged(ui::Prop prop) override {
        if (prop == ui::Prop::Visible)
            ::ShowWindow(window_, form_.Visible() ? platform::SW_SHOW : platform::SW_HIDE);
        if (prop == ui::Prop::Caption) ::SetWindowTextW(window_, Widen(form_.Caption()).c_str());
        if (prop == ui::Prop::Bounds)
            ::MoveWindow(window_, form_.Left(), form_.Top(), form_.Width(), form_.Height(), TRUE);
    }
    void BeginMove() override {}
    void Invalidate() override {}

private:
    static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
        auto* self = reinterpret_cast<StubWindow*>(::GetWindowLongPtrW(w, GWLP_USERDATA));
        if (self && m == WM_CLOSE) {
            ::PostQuitMessage(0);
            return 0;
        }
        return ::DefWindowProcW(w, m, wp, lp);
    }
    ui::TForm& form_;
    HWND window_ = nullptr;
};

}  // namespace

std::unique_ptr<FormWindow> CreateFormWindow(ui::TForm& form, HINSTANCE instance) {
    return std::make_unique<StubWindow>(form, instance);
}

void SetSkinManager(ui::TSkinManager*) {}

}  // namespace tappero::win32
