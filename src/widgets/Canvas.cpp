#include "widgets/Canvas.h"

#include <cstdio>
#include <set>

namespace tappero::ui {

void SayOnce(const std::string& key, const std::string& message) {
    static std::set<std::string> said;
    if (!said.insert(key).second) return;
    std::fprintf(stderr, "Tappero: %s\n", message.c_str());
}

}  // namespace tappero::ui
