// The self-update at start: the manifest, the signed new executable and the replacement script.
#pragma once

#include <optional>
#include <string>

#include "AllInOne/Download.h"

namespace tappero {

class Program;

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

// An announced version goes into a file name and into the script, so only a short plain text
// is taken: 1 to 32 letters, digits, '.', '_' and '-', and neither "." nor "..".
bool IsAcceptableVersion(const std::string& version);

// A path quoted for the replacement script: in double quotes, each '%' doubled so that no
// environment variable is expanded in it.
std::string ScriptQuoted(const std::string& path);

// The text of "delete.bat" (UTF-8, CR LF line ends): switch the command interpreter to the
// code page the script is written in; delete the running executable, retrying
// for a few seconds while it is still ending; delete an earlier file of the target name; rename
// the download to it; start it; delete the script.
std::string ReplacementScript(unsigned codePage, const std::string& runningExePath,
                              const std::string& downloadFileName, const std::string& targetName);

// The check with the given settings. True when a replacement has been started and the process
// must end at once.
bool CheckForUpdate(Program& p, const UpdateConfig& config);

}  // namespace tappero
