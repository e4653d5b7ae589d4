#include "widgets/Canvas.h"

#include <cstdio>
#include <set>

namespace tappero::ui {

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0;;) {
        const size_t nl = text.find('\n', start);
        std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        if (nl == std::string::npos) return lines;
        start = nl + 1;
    }
}

const NamedPicture* FindPicture(const std::string& name) {
    static constexpr NamedPicture kPictures[] = {
        {"header", nullptr, 217, 64},
        {"floppy", "FLOPPY", 128, 128},
        {"help", "HELP", 24, 24},
        {"help_hover", "HELP_HOVER", 24, 24},
    };
    for (const NamedPicture& p : kPictures)
        if (name == p.name) return &p;
    return nullptr;
}

void SayOnce(const std::string& key, const std::string& message) {
    static std::set<std::string> said;
    if (!said.insert(key).second) return;
    std::fprintf(stderr, "Tappero: %s\n", message.c_str());
}

}  // namespace tappero::ui
