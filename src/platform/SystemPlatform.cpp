#include "SystemPlatform.h"

#include <algorithm>

namespace tappero::platform {

SystemPlatform::SystemPlatform(KeyState& keys, SoundPlayers::MakeOutput makeOutput, Updater* updater,
                               Elevation* elevation)
    : sounds_(std::move(makeOutput), [] { NoteChange(); }),
      platform_{keys, *this, *this, *this, *this, *this, *this, *this, updater, elevation} {}

SystemPlatform::~SystemPlatform() = default;

// Ends on the beat of the waits before it (see Beat), precisely: a click made after the wait comes
// as close to Delay after the previous one as the system lets it, never closer.
void SystemPlatform::Sleep(int ms) {
    Note();
    // Only a hand-edited settings file can ask for less than 0 or more than a second; a negative
    // value must not become an endless wait.
    ms = std::clamp(ms, 0, 1000);
    if (beforeWait) beforeWait();
    WaitUntil(beat_.Deadline(std::max(roundStart_, waitEnd_), NowUs(), int64_t{ms} * 1000));
    waitEnd_ = NowUs();
}

}  // namespace tappero::platform
