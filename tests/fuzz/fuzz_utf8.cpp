// The UTF-8 decoder behind every conversion to Windows text: no byte sequence decodes to an
// ASCII character that was not that very byte (an overlong '"' must not become a quote), the
// result is well-formed UTF-16, and counting agrees with decoding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "platform/Utf8.h"

using namespace tappero::ui;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::u16string utf16 = Utf8ToUtf16(bytes);

    size_t asciiIn[128] = {}, asciiOut[128] = {};
    for (unsigned char c : bytes)
        if (c < 128) ++asciiIn[c];
    int codePoints = 0;
    for (size_t i = 0; i < utf16.size(); ++i) {
        const char16_t u = utf16[i];
        if (u < 128) ++asciiOut[u];
        if (u >= 0xD800 && u < 0xDC00) {
            FUZZ_CHECK(i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] < 0xE000);
            ++i;
        } else {
            FUZZ_CHECK(u < 0xDC00 || u >= 0xE000);
        }
        ++codePoints;
    }
    for (int c = 0; c < 128; ++c) FUZZ_CHECK(asciiIn[c] == asciiOut[c]);
    FUZZ_CHECK(Utf8Length(bytes) == codePoints);
    FUZZ_CHECK(Utf8Offset(bytes, codePoints) == bytes.size());

    // Well-formed text converts back and forth unchanged.
    const std::string clean = Utf16ToUtf8(utf16);
    FUZZ_CHECK(Utf8ToUtf16(clean) == utf16);
    FUZZ_CHECK(Utf8Length(clean) == codePoints);
    if (codePoints > 0) FUZZ_CHECK(Utf8LastCodePoint(bytes) == Utf8LastCodePoint(clean));
    return 0;
}
