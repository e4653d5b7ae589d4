// INI files with the Windows profile semantics the program relies on: section and key names
// compare case-insensitively, blanks around names and values are trimmed, the first match wins
// (a key line without '=' is a match without a value), quotes around a value are removed,
// missing values take the caller's default.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tappero {

class IniFile {
public:
    IniFile() = default;
    // Parses INI text: UTF-8 with or without its byte-order mark, or UTF-16 of either byte
    // order with its mark. CR, LF and CR LF each end a line, a NUL ends its line early, and
    // ^Z (the end mark of old DOS tools) counts as a blank.
    static IniFile Parse(const std::string& text);

    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    // The value as an integer the way the runtime converts text (decimal, or hex with '$' or
    // "0x", optional sign, 32-bit range); the default when missing or not a number.
    int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def) const;
    // An integer that is not 0; the default when missing or not a number.
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;

    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int32_t value);
    void WriteBool(const std::string& section, const std::string& key, bool value);

    // "[Section]" lines followed by "key=value" lines, CR LF line ends. Every value reads back
    // as written: it is cut at a line break or NUL (which the reader would end the line at),
    // and quoted when blanks or quotes at its edges would otherwise be lost.
    std::string ToText() const;

private:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::optional<std::string>>> entries;
    };
    const std::string* Find(const std::string& section, const std::string& key) const;
    std::vector<Section> sections_;
};

// Strict conversion of text to a 32-bit integer as the runtime does it; false when not a number.
bool TryStrToInt(const std::string& text, int32_t& out);

}  // namespace tappero
