#include "model/Download.h"

namespace tappero {

std::string FileNameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool DownloadToFile(platform::Platform& os, const std::string& url, const std::string& path,
                    const DownloadLimits& limits) {
    platform::Updater* updater = os.updater;
    if (!updater) return false;
    const std::string agent = FileNameOf(updater->ExecutablePath());
    // The body arrives whole in memory first, so a transfer that fails or runs out of time never
    // leaves a part of itself on disk, and one abandoned at its deadline cannot write later.
    const std::optional<std::string> body = updater->Fetch(url, agent, limits.maxBytes, limits.timeoutMs);
    if (!body || body->empty() || body->size() > limits.maxBytes) return false;
    if (!os.files.WriteFile(path, *body)) {
        os.files.DeleteFile(path);
        return false;
    }
    return true;
}

}  // namespace tappero
