// The cues' wave output on ALSA's default device (on a desktop, the sound server behind it): the
// platform's part of the sound worker (platform/SoundWorker.h), which mixes the cues that sound
// and writes the stream to the device in short pieces.
#pragma once

#include <memory>

#include "platform/SoundWorker.h"

namespace tappero::x11 {

// The output that the sound worker makes on its thread. Its tracks throw Error on opening when the
// file is not a wave that they can play or the device cannot be opened.
std::unique_ptr<platform::WaveOutput> MakeAlsaOutput();

}  // namespace tappero::x11
