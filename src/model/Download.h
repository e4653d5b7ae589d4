// Fetching a file over the network, bounded in size and time.
#pragma once

#include <cstddef>
#include <string>

#include "platform/Platform.h"

namespace tappero {

// How much one download may bring and how long it may take, start to end.
struct DownloadLimits {
    std::size_t maxBytes;
    int timeoutMs;
};

// Fetches the URL and writes the body to the file, created or truncated. True only when the
// whole body, 1 to maxBytes bytes, arrived in time and was written; on any failure nothing that
// was not received is written and no partial file is left. The running executable's file name
// goes as the user agent.
bool DownloadToFile(platform::Platform& os, const std::string& url, const std::string& path,
                    const DownloadLimits& limits);

// The file name part of a Windows path (after the last '\' or '/').
std::string FileNameOf(const std::string& path);

}  // namespace tappero
