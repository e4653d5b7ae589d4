#include "platform/Platform.h"

namespace tappero::platform {

bool IsFullWindowsPath(const std::string& path) {
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (path.size() >= 3 && letter(path[0]) && path[1] == ':' && path[2] == '\\') return true;
    return path.size() > 2 && path[0] == '\\' && path[1] == '\\' && path[2] != '\\';
}

std::string Environment::DataFolder() { return Expand("%appdata%") + "\\Tappeero"; }

std::string Environment::PathIn(const std::string& folder, const std::string& name) {
    return folder + "\\" + name;
}

bool Environment::IsFullPath(const std::string& path) { return IsFullWindowsPath(path); }

}  // namespace tappero::platform
