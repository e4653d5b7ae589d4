#include "platform/TempFiles.h"

namespace tappero::platform {

namespace {

constexpr std::string_view kTailLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool TailLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

bool IsTempFileName(std::string_view name) {
    if (name.size() != kTempFilePrefix.size() + kTempFileTail ||
        name.substr(0, kTempFilePrefix.size()) != kTempFilePrefix)
        return false;
    for (const char c : name.substr(kTempFilePrefix.size()))
        if (!TailLetter(c)) return false;
    return true;
}

std::string TempFileName(uint64_t random) {
    std::string name(kTempFilePrefix);
    for (std::size_t i = 0; i < kTempFileTail; ++i) {
        name += kTailLetters[random % kTailLetters.size()];
        random /= kTailLetters.size();
    }
    return name;
}

}  // namespace tappero::platform
