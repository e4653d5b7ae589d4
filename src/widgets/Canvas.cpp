#include "widgets/Canvas.h"

#include <cstdio>
#include <set>

namespace tappero::ui {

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
