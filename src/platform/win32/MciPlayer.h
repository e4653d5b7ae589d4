// A wave player on the Windows multimedia (MCI) interface, opened once on one WAV file, as the
// program's cue players are. The device commands run in order on a sound thread, so stopping and
// starting a cue never holds up the GUI thread's next tick.
#pragma once

// clang-format off
#include "Win32.h"  // before any other header: see there
// clang-format on

#include <functional>
#include <memory>
#include <string>

namespace tappero::win32 {

// Opens a "waveaudio" device on the file; throws tappero::Error with MCI's own message when it
// cannot. `activity` is called at every stop and play (an effect outside the program).
std::unique_ptr<platform::SoundPlayer> OpenMciPlayer(const std::string& path, std::function<void()> activity);

}  // namespace tappero::win32
