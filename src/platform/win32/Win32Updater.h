// What the self-update needs from Windows: the executable's path, bounded https fetches through
// WinINet, the ANSI code page, and ECDSA signature checks through CNG.
#pragma once

// clang-format off
#include "Win32.h"  // before any other header: see there
// clang-format on

#include <cstddef>
#include <optional>
#include <string>

namespace tappero::win32 {

// The full path of the running executable, however long; empty on failure.
std::wstring RunningExecutablePath();

class Win32Updater : public platform::Updater {
public:
    std::string ExecutablePath() override;
    std::optional<std::string> Fetch(const std::string& url, const std::string& agent, std::size_t maxBytes,
                                     int timeoutMs) override;
    std::optional<std::string> ToAnsiCodePage(const std::string& text) override;
    unsigned AnsiCodePage() override { return ::GetACP(); }
    bool VerifySignature(const std::string& head, const std::string& data, const std::string& signature,
                         const std::string& publicKey) override;
};

// A GET of an https URL on a worker thread, awaited for at most `timeoutMs`: WinINet does not
// honour its connect timeout, and closing its handles does not wake a blocked call, so the
// whole transfer is bounded from outside. The body arrives in memory only; a worker given up at
// the deadline finishes on its own and its result is thrown away. Nothing unless the answer is
// 200 with a body of 1 to `maxBytes` bytes, as long as its Content-Length says when it says.
// Redirects are not followed: the https rule holds for the address asked for, and a redirect
// could lead anywhere, plain http included.
std::optional<std::string> FetchHttps(const std::wstring& url, const std::wstring& agent,
                                      std::size_t maxBytes, DWORD timeoutMs);

// ECDSA P-256 over the SHA-256 digest of `head` followed by `data`; `signature` is r then s and
// `publicKey` is X then Y, each number 32 bytes big-endian.
bool VerifyEcdsaP256Sha256(const std::string& head, const std::string& data, const std::string& signature,
                           const std::string& publicKey);

}  // namespace tappero::win32
