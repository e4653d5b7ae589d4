// The cues' wave output on the Windows multimedia (MCI) interface: the platform's part of the
// sound worker (platform/SoundWorker.h). Each track is a "waveaudio" device opened on its file,
// which plays a started wave by itself.
#pragma once

// clang-format off
#include "Win32.h"  // before any other header: see there
// clang-format on

#include <memory>

#include "platform/SoundWorker.h"

namespace tappero::win32 {

// The output that the sound worker makes on its thread. Its tracks throw tappero::Error with
// MCI's own message when the device cannot be opened on the file.
std::unique_ptr<platform::WaveOutput> MakeMciOutput();

}  // namespace tappero::win32
