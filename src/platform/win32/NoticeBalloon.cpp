#include "NoticeBalloon.h"

#include <commctrl.h>

namespace tappero::win32 {

namespace {

constexpr UINT_PTR kToolId = 1;
constexpr UINT_PTR kHideTimer = 1;

TTTOOLINFOW ToolOf(HWND balloon) {
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = balloon;
    tool.uId = kToolId;
    return tool;
}

void CALLBACK HideBalloon(HWND balloon, UINT, UINT_PTR, DWORD) {
    ::KillTimer(balloon, kHideTimer);
    TTTOOLINFOW tool = ToolOf(balloon);
    ::SendMessageW(balloon, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
}

}  // namespace

void NoticeBalloon::Show(HWND anchor, const std::wstring& title, const std::wstring& text) {
    if (!window_) {
        // Owned by no window, so that it lives as long as this object whatever becomes of the
        // main window; topmost, so that a windowed game does not cover it.
        window_.Reset(::CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, TOOLTIPS_CLASSW,
                                        nullptr, WS_POPUP | TTS_NOPREFIX | TTS_BALLOON | TTS_ALWAYSTIP,
                                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                                        nullptr, ::GetModuleHandleW(nullptr), nullptr));
        if (!window_) return;
        TTTOOLINFOW tool = ToolOf(window_.Get());
        tool.uFlags = TTF_TRACK | TTF_ABSOLUTE;
        tool.lpszText = const_cast<wchar_t*>(L"");
        ::SendMessageW(window_.Get(), TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        ::SendMessageW(window_.Get(), TTM_SETMAXTIPWIDTH, 0, 360);
    }
    HWND balloon = window_.Get();
    text_ = text;
    TTTOOLINFOW tool = ToolOf(balloon);
    tool.lpszText = text_.data();
    ::SendMessageW(balloon, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    ::SendMessageW(balloon, TTM_SETTITLEW, TTI_WARNING, reinterpret_cast<LPARAM>(title.c_str()));

    POINT at{};
    RECT box{};
    if (anchor && ::IsWindowVisible(anchor) && !::IsIconic(anchor) && ::GetWindowRect(anchor, &box)) {
        at = {(box.left + box.right) / 2, box.top + 8};
    } else {
        RECT work{};
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        at = {work.right - 16, work.bottom - 4};
    }
    ::SendMessageW(balloon, TTM_TRACKPOSITION, 0, MAKELPARAM(at.x, at.y));
    ::SendMessageW(balloon, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
    ::SetTimer(balloon, kHideTimer, kShownMs, HideBalloon);
}

}  // namespace tappero::win32
