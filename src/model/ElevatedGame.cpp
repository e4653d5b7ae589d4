#include "model/ElevatedGame.h"

#include <charconv>

namespace tappero {

bool ElevatedGame::InputReachesForeground() {
    if (!elevation_) return true;
    if (selfElevated_ < 0) selfElevated_ = elevation_->RunningElevated() ? 1 : 0;
    if (selfElevated_ == 1) return true;
    const platform::ForegroundProcess game = elevation_->Foreground();
    if (!game.above) return true;
    if (told_.insert(game.id).second) noticeDue_ = true;
    return false;
}

bool ElevatedGame::TakeNotice() {
    const bool due = noticeDue_;
    noticeDue_ = false;
    return due;
}

uint32_t ReplacedProcess(const std::string& arguments) {
    const std::string key = kReplacesArgument;
    const auto at = arguments.find(key);
    if (at == std::string::npos || (at > 0 && arguments[at - 1] != ' ')) return 0;
    const char* first = arguments.data() + at + key.size();
    const char* last = arguments.data() + arguments.size();
    uint32_t id = 0;
    const auto [end, error] = std::from_chars(first, last, id);
    if (error != std::errc() || (end != last && *end != ' ')) return 0;
    return id;
}

}  // namespace tappero
