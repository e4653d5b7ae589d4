#include "Win32Updater.h"

#include "WideText.h"

namespace tappero::win32 {

std::wstring RunningExecutablePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::string Win32Updater::ExecutablePath() { return Narrow(RunningExecutablePath()); }

std::optional<std::string> Win32Updater::Fetch(const std::string& url, const std::string& agent,
                                               std::size_t maxBytes, int timeoutMs) {
    return FetchHttps(Widen(url), Widen(agent), maxBytes, timeoutMs > 0 ? static_cast<DWORD>(timeoutMs) : 0);
}

std::optional<std::string> Win32Updater::ToAnsiCodePage(const std::string& text) {
    const std::wstring wide = Widen(text);
    if (wide.empty()) return std::string();
    if (::GetACP() == CP_UTF8) return text;
    // No best fit: a character without an exact counterpart must not turn into a look-alike,
    // which could be a quote or a percent sign in a script.
    BOOL usedDefault = FALSE;
    const int size = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(),
                                           static_cast<int>(wide.size()), nullptr, 0, nullptr, &usedDefault);
    if (size <= 0 || usedDefault) return std::nullopt;
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                          out.data(), size, nullptr, &usedDefault);
    if (usedDefault) return std::nullopt;
    return out;
}

bool Win32Updater::VerifySignature(const std::string& head, const std::string& data,
                                   const std::string& signature, const std::string& publicKey) {
    return VerifyEcdsaP256Sha256(head, data, signature, publicKey);
}

}  // namespace tappero::win32
