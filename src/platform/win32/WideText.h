// Text crosses into Windows as UTF-16; the program keeps UTF-8.
#pragma once

#include <string>

#include "platform/Utf8.h"

namespace tappero::win32 {

// wchar_t is 16 bits on Windows, so the UTF-16 units carry over one to one.
inline std::wstring Widen(const std::string& utf8) {
    const std::u16string u = ui::Utf8ToUtf16(utf8);
    return std::wstring(u.begin(), u.end());
}

inline std::string Narrow(const std::wstring& utf16) {
    return ui::Utf16ToUtf8(std::u16string(utf16.begin(), utf16.end()));
}

}  // namespace tappero::win32
