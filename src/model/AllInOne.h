// Free-standing helpers shared by the units.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>

#include "platform/Platform.h"

namespace tappero {

class Program;

// Display name of a key code: a fixed table, independent of the keyboard layout.
std::string KeyName(int32_t code);

// %NAME% references replaced by their values; the whole expansion, however long.
std::string ExpandPath(platform::Environment& env, const std::string& path);

// A full Windows path: a drive letter, a colon and a backslash, or a UNC path
// ("\\server\share..."). A variable that is not set leaves "%appdata%" in an expansion,
// which would make a path relative to whatever the working folder is.
bool IsFullPath(const std::string& path);

// Keys sent with the extended-key flag.
extern const std::bitset<256> ExtendedKeys;
// The key pressed and released at once, as one batch of input.
void SendKeyTap(platform::InputSynth& input, uint8_t vk);

// The size of a file in bytes, taken without reading it; an error when it cannot be opened.
int64_t FileSizeOf(platform::FileSystem& files, const std::string& path);

// `count` random decimal digits; re-seeds the process-wide generator first.
std::string RandomDigits(Program& p, uint8_t count);

}  // namespace tappero
