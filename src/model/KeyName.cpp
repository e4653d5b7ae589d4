#include "model/KeyName.h"

#include <array>

namespace tappero {

namespace {

// Every named code; the rest of 0..255, and everything outside it, is "Unknown". The names are
// the program's own and never come from the keyboard layout.
const std::array<std::string, 256>& NameTable() {
    static const std::array<std::string, 256> table = [] {
        std::array<std::string, 256> t;
        t.fill("Unknown");
        const std::pair<int, const char*> fixed[] = {
            {0, "Выберите клавишу"},
            {1, "Левая кнопка мыши"},
            {2, "Правая кнопка мыши"},
            {4, "Средняя кнопка мыши"},
            {5, "XButton1"},
            {6, "XButton2"},
            {8, "Backspace"},
            {9, "TAB"},
            {13, "Enter"},
            {16, "Shift"},
            {17, "Ctrl"},
            {18, "Alt"},
            {19, "Pause"},
            {20, "CapsLock"},
            {27, "Esc"},
            {32, "Space"},
            {33, "PageUp"},
            {34, "PageDown"},
            {35, "End"},
            {36, "Home"},
            {37, "Left"},
            {38, "Up"},
            {39, "Right"},
            {40, "Down"},
            {44, "PrintScreen"},
            {45, "Insert"},
            {46, "Delete"},
            // The main keyboard's 0 key is the key chooser's tenth side button, hence "10";
            // "0" goes to 58, which no key sends.
            {48, "10"},
            {58, "0"},
            {91, "LWin"},
            {92, "RWin"},
            {93, "ContextMenu"},
            {106, "NumPad *"},
            {107, "NumPad +"},
            {109, "NumPad -"},
            {110, "NumPad ."},
            {111, "NumPad /"},
            {144, "NumLock"},
            {145, "ScrollLock"},
            {186, ";"},
            {187, "+"},
            {188, ","},
            {189, "-"},
            {190, "."},
            {191, "/"},
            {192, "~"},
            {219, "["},
            {220, "\\"},
            {221, "]"},
            {222, "'"},
        };
        for (const auto& [code, name] : fixed) t[code] = name;
        for (int c = '1'; c <= '9'; ++c) t[c] = std::string(1, static_cast<char>(c));
        for (int c = 'A'; c <= 'Z'; ++c) t[c] = std::string(1, static_cast<char>(c));
        for (int c = 96; c <= 105; ++c) t[c] = "NumPad " + std::to_string(c - 96);
        for (int c = 112; c <= 123; ++c) t[c] = "F" + std::to_string(c - 111);
        return t;
    }();
    return table;
}

}  // namespace

// The whole 32-bit value is matched: -1 or 304 never alias a named code.
std::string KeyName(int32_t code) {
    if (code < 0 || code > 255) return "Unknown";
    return NameTable()[code];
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

}  // namespace tappero
