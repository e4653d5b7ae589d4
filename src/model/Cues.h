// The four sound cues: the two embedded sounds copied into the data folder as On.wav, Off.wav,
// On2.wav and Off2.wav, and a player opened on each once for the program's life.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Platform.h"

namespace tappero {

// On and Off: the automation switched; On2 and Off2: "Fast AWP" switched.
enum class Cue { On, Off, On2, Off2 };

class Cues {
public:
    // Writes the four files into the folder when any is missing or of the wrong size (then
    // beeps), and opens a player on each. Only existence and size are tested, against the sizes
    // of the embedded sounds: a file of the right size with other content is the user's business
    // and is played as it is. One bad file rewrites all four, so the set always comes from one
    // build. Raises Error when a sound is missing from the executable or a file cannot be made.
    void Prepare(platform::Platform& os, const std::string& folder);
    // Stops, then plays the cue without waiting. Silent when preparation never began; an error
    // the user gets to see when it stopped before this cue's player opened.
    void Play(Cue cue);
    platform::SoundPlayer* Player(Cue cue) { return players_[static_cast<int>(cue)].get(); }

private:
    std::array<std::unique_ptr<platform::SoundPlayer>, 4> players_;
};

// The size of a file in bytes, taken without reading it; an error when it cannot be opened.
int64_t FileSizeOf(platform::FileSystem& files, const std::string& path);

}  // namespace tappero
