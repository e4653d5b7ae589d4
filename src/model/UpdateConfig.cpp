// The release settings are compile definitions of this file alone (see the top-level
// CMakeLists.txt), so that changing them rebuilds nothing else.
#include "model/Update.h"

#ifndef TAPPERO_UPDATE_MANIFEST_URL
#define TAPPERO_UPDATE_MANIFEST_URL ""
#endif
#ifndef TAPPERO_UPDATE_EXE_URL
#define TAPPERO_UPDATE_EXE_URL ""
#endif
#ifndef TAPPERO_UPDATE_SIG_URL
#define TAPPERO_UPDATE_SIG_URL ""
#endif
#ifndef TAPPERO_UPDATE_PUBLIC_KEY
#define TAPPERO_UPDATE_PUBLIC_KEY ""
#endif

namespace tappero {

namespace {
bool StartsWithHttps(const std::string& url) {
    static const std::string scheme = "https://";
    if (url.size() <= scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        char c = url[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != scheme[i]) return false;
    }
    return true;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

bool UpdateConfig::Enabled() const {
    return StartsWithHttps(manifestUrl) && StartsWithHttps(executableUrl) && StartsWithHttps(signatureUrl) &&
           publicKey.size() == 64;
}

std::optional<std::string> BytesFromHex(const std::string& hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexValue(hex[i]), low = HexValue(hex[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

UpdateConfig BuiltInUpdateConfig() {
    return {TAPPERO_UPDATE_MANIFEST_URL, TAPPERO_UPDATE_EXE_URL, TAPPERO_UPDATE_SIG_URL,
            BytesFromHex(TAPPERO_UPDATE_PUBLIC_KEY).value_or("")};
}

}  // namespace tappero
