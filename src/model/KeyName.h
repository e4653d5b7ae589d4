// Keys as the program names and sends them. Key codes are Windows virtual-key codes everywhere,
// also in the settings file.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>

#include "platform/Platform.h"

namespace tappero {

// What a key slot without a key shows, and what the status banner asks for it by.
inline constexpr const char* kChooseKey = "Выберите клавишу";

// Display name of a key code: a fixed table, independent of the keyboard layout.
std::string KeyName(int32_t code);

// Keys sent with the extended-key flag.
extern const std::bitset<256> ExtendedKeys;
// The key pressed and released at once, as one batch of input.
void SendKeyTap(platform::InputSynth& input, uint8_t vk);

}  // namespace tappero
