// A balloon beside the main window that shows a notice without taking the focus from the game:
// a tooltip window never activates. It hides itself after a few seconds.
#pragma once

// clang-format off
#include "Win32.h"  // before any other header: see there
// clang-format on

#include <string>

#include "UniqueHandle.h"

namespace tappero::win32 {

class NoticeBalloon {
public:
    // Points at `anchor` (the main window); at the task bar's corner of the screen when that
    // window is hidden or minimised. GUI thread only.
    void Show(HWND anchor, const std::wstring& title, const std::wstring& text);

    static constexpr UINT kShownMs = 10000;

private:
    UniqueWindow window_;
    std::wstring text_;  // the tooltip keeps a pointer to it
};

}  // namespace tappero::win32
