#include <gtest/gtest.h>

#include "platform/Utf8.h"

namespace tappero::ui {
namespace {

// A check on the bytes (no '"', no '%') must hold for the text Windows is handed: every
// malformed sequence becomes U+FFFD, never the character an overlong form spells.
TEST(Utf8, MalformedSequences_DecodeToReplacementCharacters) {
    const struct {
        const char* what;
        std::string bytes;
        std::u16string utf16;
    } cases[] = {
        {"overlong quote", "\xC0\xA2", u"\uFFFD\uFFFD"},
        {"overlong percent", "a\xC0\xA5z", u"a\uFFFD\uFFFDz"},
        {"overlong slash in three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"overlong in four bytes", "\xF0\x80\x80\xA2", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"no lead byte", "\x80\xBF", u"\uFFFD\uFFFD"},
        {"F5 and above", "\xF5\xFF", u"\uFFFD\uFFFD"},
        {"cut short, the next byte kept", "\xE2\x82\"", u"\uFFFD\""},
        {"cut at the end", "x\xF0\x9F\x98", u"x\uFFFD"},
        {"valid: Cyrillic, euro, emoji", "Я€\xF0\x9F\x98\x80", u"Я€\U0001F600"},
        {"valid: the edges", "\x7F\xC2\x80\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF",
         u"\x7F\u0080\uD7FF\uE000\U0010FFFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::u16string utf16 = Utf8ToUtf16(c.bytes);
        EXPECT_EQ(utf16, c.utf16);
        EXPECT_EQ(utf16.find(u'"'), c.utf16.find(u'"'));
        // Counting, indexing and the last character agree with the conversion.
        int codePoints = 0;
        for (char16_t unit : c.utf16) codePoints += unit < 0xDC00 || unit > 0xDFFF;
        EXPECT_EQ(Utf8Length(c.bytes), codePoints);
        EXPECT_EQ(Utf8Offset(c.bytes, Utf8Length(c.bytes)), c.bytes.size());
    }
    EXPECT_EQ(Utf8LastCodePoint("ok\xC0\xAE"), U'\uFFFD');
    EXPECT_EQ(Utf8LastCodePoint("Готово."), U'.');
}

}  // namespace
}  // namespace tappero::ui
