#include <gtest/gtest.h>

#include <map>

#include "model/KeyName.h"

namespace tappero {
namespace {

// Every named code with its name; every other code from -1 to 304 must be "Unknown".
std::map<int, std::string> ExpectedNames() {
    std::map<int, std::string> names = {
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
        {48, "10"},
        {49, "1"},
        {50, "2"},
        {51, "3"},
        {52, "4"},
        {53, "5"},
        {54, "6"},
        {55, "7"},
        {56, "8"},
        {57, "9"},
        {58, "0"},
        {91, "LWin"},
        {92, "RWin"},
        {93, "ContextMenu"},
        {96, "NumPad 0"},
        {97, "NumPad 1"},
        {98, "NumPad 2"},
        {99, "NumPad 3"},
        {100, "NumPad 4"},
        {101, "NumPad 5"},
        {102, "NumPad 6"},
        {103, "NumPad 7"},
        {104, "NumPad 8"},
        {105, "NumPad 9"},
        {106, "NumPad *"},
        {107, "NumPad +"},
        {109, "NumPad -"},
        {110, "NumPad ."},
        {111, "NumPad /"},
        {112, "F1"},
        {113, "F2"},
        {114, "F3"},
        {115, "F4"},
        {116, "F5"},
        {117, "F6"},
        {118, "F7"},
        {119, "F8"},
        {120, "F9"},
        {121, "F10"},
        {122, "F11"},
        {123, "F12"},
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
    for (int c = 'A'; c <= 'Z'; ++c) names[c] = std::string(1, static_cast<char>(c));
    return names;
}

TEST(KeyName, NamesExactlyTheTableCodes_AndEverythingElseIsUnknown) {
    const auto names = ExpectedNames();
    ASSERT_EQ(names.size(), 107u);
    for (int code = -1; code <= 304; ++code) {
        auto it = names.find(code);
        EXPECT_EQ(KeyName(code), it == names.end() ? "Unknown" : it->second) << code;
    }
    for (int32_t code : {INT32_MIN, -256, 256 + 48, 512 + 65, INT32_MAX})
        EXPECT_EQ(KeyName(code), "Unknown") << code;
}

}  // namespace
}  // namespace tappero
