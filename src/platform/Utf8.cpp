#include "platform/Utf8.h"

namespace tappero::ui {

namespace {
bool InRange(unsigned char c, unsigned char low, unsigned char high) { return c >= low && c <= high; }

// Decodes the code point at byte `i` and advances `i`. Every malformed sequence comes out as
// U+FFFD: overlong forms (C0 A2 is not '"'), encoded surrogates, values above U+10FFFF, stray
// continuation bytes and cut sequences. A bad sequence takes its longest valid beginning with
// it, never the byte that broke it, so that byte starts the next code point.
char32_t Decode(const std::string& s, size_t& i) {
    const unsigned char c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80) return c;
    int extra;
    // The second byte's range excludes the overlong forms and the surrogates up front.
    unsigned char low = 0x80, high = 0xBF;
    if (InRange(c, 0xC2, 0xDF)) {
        extra = 1;
    } else if (InRange(c, 0xE0, 0xEF)) {
        extra = 2;
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
    } else if (InRange(c, 0xF0, 0xF4)) {
        extra = 3;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else {
        return 0xFFFD;
    }
    char32_t cp = c & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        if (i >= s.size() || !InRange(static_cast<unsigned char>(s[i]), low, high)) return 0xFFFD;
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return cp;
}
}  // namespace

std::string EncodeUtf8(char32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// Counted and indexed by the same decoding as the conversion, so that a malformed text has
// as many code points here as it has characters on the screen.
int Utf8Length(const std::string& s) {
    int n = 0;
    for (size_t i = 0; i < s.size(); ++n) Decode(s, i);
    return n;
}

size_t Utf8Offset(const std::string& s, int index) {
    size_t i = 0;
    for (int n = 0; i < s.size() && n < index; ++n) Decode(s, i);
    return i;
}

std::string Utf8Erase(const std::string& s, int index) {
    const size_t a = Utf8Offset(s, index);
    const size_t b = Utf8Offset(s, index + 1);
    return s.substr(0, a) + s.substr(b);
}

std::string Utf8Insert(const std::string& s, int index, char32_t ch) {
    const size_t a = Utf8Offset(s, index);
    return s.substr(0, a) + EncodeUtf8(ch) + s.substr(a);
}

char32_t Utf8LastCodePoint(const std::string& s) {
    char32_t last = 0;
    for (size_t i = 0; i < s.size();) last = Decode(s, i);
    return last;
}

std::u16string Utf8ToUtf16(const std::string& s) {
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        char32_t cp = Decode(s, i);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string Utf16ToUtf8(const std::u16string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        out += EncodeUtf8(cp);
    }
    return out;
}

}  // namespace tappero::ui
