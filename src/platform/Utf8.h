// UTF-8 text helpers: the program keeps its texts in UTF-8 and converts to UTF-16 only where
// Windows is called.
#pragma once

#include <string>

namespace tappero::ui {

// Number of code points.
int Utf8Length(const std::string& s);
// Byte offset of code point `index` (the size for index >= length).
size_t Utf8Offset(const std::string& s, int index);
std::string Utf8Erase(const std::string& s, int index);
std::string Utf8Insert(const std::string& s, int index, char32_t ch);
// The last code point, or 0 for an empty text.
char32_t Utf8LastCodePoint(const std::string& s);
std::u16string Utf8ToUtf16(const std::string& s);
std::string Utf16ToUtf8(const std::u16string& s);
std::string EncodeUtf8(char32_t cp);

}  // namespace tappero::ui
