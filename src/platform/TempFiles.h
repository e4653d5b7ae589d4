// The temporary files that a save writes beside the file it replaces (FileSystem::
// ReplaceFileAtomically): ".tappero-" and six letters or digits, on every system. A save cut off
// by a crash or a kill leaves one behind; the program clears such leftovers at its next start and
// knows them by exactly this form, so that nothing else in the folder is ever touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tappero::platform {

inline constexpr std::string_view kTempFilePrefix = ".tappero-";
inline constexpr std::size_t kTempFileTail = 6;

// A name of that form: the prefix, then six ASCII letters or digits, nothing more.
bool IsTempFileName(std::string_view name);
// A name of that form drawn from `random` (where the system has no mkstemp).
std::string TempFileName(uint64_t random);

}  // namespace tappero::platform
