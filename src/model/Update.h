// The self-update at start: the manifest, the signed new executable and the replacement script.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/Download.h"

namespace tappero {

class Model;

// Where a release is published and the key its executables are signed with, fixed at build
// time. A build without them never looks for updates.
struct UpdateConfig {
    std::string manifestUrl;
    std::string executableUrl;
    std::string signatureUrl;
    std::string publicKey;  // raw P-256 point: X then Y, 32 bytes each

    // All three addresses are https and the key has its 64 bytes.
    bool Enabled() const;
};

// The settings this executable was built with.
UpdateConfig BuiltInUpdateConfig();

// Bytes from hex digits (either case); nothing when the text is not whole bytes of hex.
std::optional<std::string> BytesFromHex(const std::string& hex);

// The manifest is fetched at every start before any window shows, so it gets little time: a
// silent server must not keep the program from appearing. The executable may take longer.
inline constexpr DownloadLimits kManifestLimits{64 * 1024, 1000};
inline constexpr DownloadLimits kExecutableLimits{64 * 1024 * 1024, 60000};
inline constexpr DownloadLimits kSignatureLimits{1024, 5000};
inline constexpr std::size_t kSignatureSize = 64;

// The text that every release signature starts with; other release tools sign with it too.
inline constexpr const char* kReleaseStatement = "Tappero release ";

// A release's version text: 1 to 4 decimal numbers of 1 to 9 digits each, joined by '.'.
// Nothing for any other text.
std::optional<std::vector<uint32_t>> ParseVersion(const std::string& text);

// True when `announced` is a version text that is newer than `own`: the numbers compare one
// by one from the left, a missing one counting as 0 (1.9 < 1.10 < 1.10.1 < 2, and 1.10 is
// 1.10.0). False when either is not a version text.
bool IsNewerVersion(const std::string& announced, const std::string& own);

// What a release signature covers: this head, then the executable's bytes. Binding the version
// text means that a release cannot be announced, and installed, under another version.
std::string ReleaseStatementHead(const std::string& version);

// A path quoted for the replacement script: in double quotes, each '%' doubled so that no
// environment variable is expanded in it.
std::string ScriptQuoted(const std::string& path);

// The paths a replacement script works with, all full paths in the script's code page.
struct SwapPaths {
    std::string runningExe;  // the executable that is ending
    std::string download;    // the verified new executable, beside it
    std::string target;      // where the new executable goes: "Tappero v<version>.exe" beside it
    std::string script;      // the script itself
};

// The replacement script (CR LF line ends), or nothing when a path holds a character that its
// quoting cannot carry (a quote or a control character). It switches the command interpreter to
// the code page it is written in; moves the download into place, retrying for about ten seconds
// while the ending program still holds it; only once that worked deletes the old executable
// (retrying the same way while it is still running) and starts the new one by its full path.
// When the move never works, the download is removed and the old executable started again.
// Last, the script deletes itself.
std::optional<std::string> ReplacementScript(unsigned codePage, const SwapPaths& paths);

// The check with the given settings. True when a replacement has been started and the process
// must end at once.
bool CheckForUpdate(Model& m, const UpdateConfig& config);
// The same with the settings this executable was built with.
bool CheckForUpdate(Model& m);

// `count` random decimal digits; re-seeds the process-wide generator first.
std::string RandomDigits(Model& m, uint8_t count);

}  // namespace tappero
