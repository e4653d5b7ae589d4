// Settings.ini, the one settings file format: section [Settings], written whole after every
// change and read at start-up, by the load offer and by the key chooser.
#pragma once

#include <cstdint>
#include <string>

namespace tappero {

struct SettingsFile {
    // The delays and the skin as the lists show them: a hand-edited file may hold any text.
    std::string Delay = "50";
    std::string Delay2 = "50";
    std::string Skin = "Sky";  // a missing skin reads as a name no skin has: the current one stays
    bool CheckBox1 = true;     // left channel enabled
    bool CheckBox2 = false;    // right channel enabled
    bool CheckBox4 = false;    // settings auto-load
    int32_t Key = 0;           // left-click key
    int32_t Key2 = 0;          // right-click key
    int32_t fastawpkey = 0;    // "Fast AWP" hotkey
    int32_t globalkey = 117;   // on/off hotkey (F6)

    // Missing or unreadable values keep the defaults above; text that is not a file of this kind
    // gives all of them.
    static SettingsFile Parse(const std::string& text);
    // The delays as numbers, the way the runtime converts them; 50 for text that is not one.
    int32_t DelayValue() const;
    int32_t Delay2Value() const;
    // The whole file, CR LF line ends.
    std::string ToText() const;
};

// A settings file is a few hundred bytes; a larger one than this is not one, and reading it
// whole (also each time the key chooser opens) would stall the program.
inline constexpr std::size_t kSettingsReadLimit = 1024 * 1024;

}  // namespace tappero
