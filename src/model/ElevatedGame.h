// A game started as administrator gets none of Tappero's clicks or keys: Windows drops input from
// a process of a lower integrity level and says nothing, SendInput even reports success. The
// engine asks here before it sends anything; the player is told once per game process, and
// nothing is sent in vain.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "platform/Platform.h"

namespace tappero {

inline constexpr const char* kElevatedGameNotice =
    "Игра запущена от имени администратора: запустите Tappero от имени администратора";
// What the status banner says while that notice stands; a click on the banner offers the restart.
inline constexpr const char* kElevatedGameBanner = "НУЖНЫ ПРАВА АДМИНА";
// The argument an elevated copy is started with: the process id of the copy it replaces, whose
// end it waits for before the single-instance test.
inline constexpr const char* kReplacesArgument = "/replaces:";

class ElevatedGame {
public:
    explicit ElevatedGame(platform::Elevation* elevation) : elevation_(elevation) {}

    // Asked while the automation is on and a trigger is held, right before input would be sent:
    // false when the foreground window's process is above this one, and then a notice comes due
    // for a process that was not told about before. Tappero running as administrator is above
    // every game, so then it is always true.
    bool InputReachesForeground();
    // Whether a notice came due since the last call; taking it clears it.
    bool TakeNotice();

private:
    platform::Elevation* elevation_;
    int selfElevated_ = -1;  // asked once: -1 not yet, 0 no, 1 yes
    std::set<uint32_t> told_;
    bool noticeDue_ = false;
};

// The process id in an elevated copy's arguments, or 0 when there is none.
uint32_t ReplacedProcess(const std::string& arguments);

}  // namespace tappero
