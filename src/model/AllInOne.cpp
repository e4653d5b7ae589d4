#include "model/AllInOne.h"

#include "views/Program.h"

namespace tappero {

std::string ExpandPath(platform::Environment& env, const std::string& path) { return env.Expand(path); }

bool IsFullPath(const std::string& path) {
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (path.size() >= 3 && letter(path[0]) && path[1] == ':' && path[2] == '\\') return true;
    return path.size() > 2 && path[0] == '\\' && path[1] == '\\' && path[2] != '\\';
}

// Page Up/Down, End, Home, the arrows, Insert, Delete and Num Lock sit on the extended part of the
// keyboard; without the flag a game would see their keypad twins.
const std::bitset<256> ExtendedKeys = [] {
    std::bitset<256> keys;
    for (int vk : {33, 34, 35, 36, 37, 38, 39, 40, 45, 46, 144}) keys.set(vk);
    return keys;
}();

void SendKeyTap(platform::InputSynth& input, uint8_t vk) {
    input.KeyTap(vk, static_cast<uint8_t>(input.MapVirtualKey(vk) & 0xFF),
                 ExtendedKeys.test(vk) ? platform::KEYEVENTF_EXTENDEDKEY : 0);
}

int64_t FileSizeOf(platform::FileSystem& files, const std::string& path) {
    const std::optional<int64_t> size = files.FileSize(path);
    if (!size) throw Error("Cannot open file \"" + path + "\"");
    return *size;
}

std::string RandomDigits(Program& p, uint8_t count) {
    p.Reseed();
    std::string digits;
    for (int i = 0; i < count; ++i) digits += static_cast<char>('0' + p.Random(10));
    return digits;
}

}  // namespace tappero
