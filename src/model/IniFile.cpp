#include "model/IniFile.h"

#include "platform/Utf8.h"

namespace tappero {

namespace {

// The profile calls trim these around names and values; ^Z is the end mark that old DOS tools
// leave at the end of a file.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\x1A'; }

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// The profile calls hand back a value without one pair of surrounding quotes.
std::string Unquote(const std::string& v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = Lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A file saved by Notepad as "Unicode" or "Unicode big endian" is UTF-16 with a byte-order
// mark; the profile calls read both as well as an 8-bit one. An odd last byte is dropped.
std::string FromUtf16(const std::string& bytes, bool bigEndian) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]),
                   second = static_cast<unsigned char>(bytes[i + 1]);
        units += static_cast<char16_t>(bigEndian ? (first << 8) | second : first | (second << 8));
    }
    return ui::Utf16ToUtf8(units);
}

std::string DecodeText(const std::string& raw) {
    if (raw.compare(0, 3, "\xEF\xBB\xBF") == 0) return raw.substr(3);
    if (raw.compare(0, 2, "\xFF\xFE") == 0) return FromUtf16(raw, false);
    if (raw.compare(0, 2, "\xFE\xFF") == 0) return FromUtf16(raw, true);
    return raw;
}

// The value as written in the file, so that reading it gives it back unchanged.
std::string Written(std::string value) {
    value = value.substr(0, value.find_first_of(std::string("\r\n\0", 3)));
    return Unquote(Trim(value)) == value ? value : "\"" + value + "\"";
}

}  // namespace

// As the runtime's conversion: leading blanks, an optional sign, then decimal digits or hex
// digits after '$', 'x' or "0x". Hex takes all 32 bits ("$FFFFFFFF" is -1); decimal must fit.
// Nothing may follow the digits.
bool TryStrToInt(const std::string& text, int32_t& out) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

    bool hex = false;
    if (i < text.size() && (text[i] == '$' || Lower(text[i]) == 'x')) {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && Lower(text[i + 1]) == 'x') {
        hex = true;
        i += 2;
    }
    if (i >= text.size()) return false;

    uint64_t value = 0;
    const uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 2147483648ull : 2147483647ull);
    for (; i < text.size(); ++i) {
        const int d = hex ? HexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
        if (d < 0) return false;
        value = value * (hex ? 16 : 10) + static_cast<uint64_t>(d);
        if (value > limit) return false;
    }
    uint32_t bits = static_cast<uint32_t>(value);
    if (negative) bits = 0u - bits;
    out = static_cast<int32_t>(bits);
    return true;
}

IniFile IniFile::Parse(const std::string& raw) {
    const std::string text = DecodeText(raw);
    IniFile ini;
    Section* current = nullptr;
    size_t pos = 0;
    while (pos < text.size()) {
        // A file converted from CR LF once more ends its lines in CR CR LF, and old tools end
        // them in a bare CR: each is a line end, and the lines in between are empty.
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        line = Trim(line.substr(0, line.find('\0')));
        if (line.empty() || line[0] == ';') continue;
        // A header ends at its last ']', so "[a]]" names "a]"; without one the line is no header
        // but a key line without a value.
        if (line[0] == '[') {
            const size_t close = line.rfind(']');
            if (close != std::string::npos) {
                ini.sections_.push_back({Trim(line.substr(1, close - 1)), {}});
                current = &ini.sections_.back();
                continue;
            }
        }
        // Lines before the first section belong to none.
        if (!current) continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            current->entries.emplace_back(line, std::nullopt);
        } else {
            current->entries.emplace_back(Trim(line.substr(0, eq)), Unquote(Trim(line.substr(eq + 1))));
        }
    }
    return ini;
}

// As the profile calls: only the first section of that name is searched; a repeated section
// further down is never read.
// The first line of the key decides, also when it has no value.
const std::string* IniFile::Find(const std::string& section, const std::string& key) const {
    for (const Section& s : sections_) {
        if (!SameName(s.name, section)) continue;
        for (const auto& [k, v] : s.entries)
            if (SameName(k, key)) return v ? &*v : nullptr;
        return nullptr;
    }
    return nullptr;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& def) const {
    const std::string* v = Find(section, key);
    return v ? *v : def;
}

int32_t IniFile::ReadInteger(const std::string& section, const std::string& key, int32_t def) const {
    const std::string* v = Find(section, key);
    int32_t out = 0;
    return v && TryStrToInt(*v, out) ? out : def;
}

bool IniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    Section* target = nullptr;
    for (Section& s : sections_)
        if (SameName(s.name, section)) {
            target = &s;
            break;
        }
    if (!target) {
        sections_.push_back({section, {}});
        target = &sections_.back();
    }
    for (auto& [k, v] : target->entries)
        if (SameName(k, key)) {
            v = value;
            return;
        }
    target->entries.emplace_back(key, value);
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

std::string IniFile::ToText() const {
    std::string out;
    for (const Section& s : sections_) {
        out += "[" + s.name + "]\r\n";
        for (const auto& [k, v] : s.entries) out += k + (v ? "=" + Written(*v) : "") + "\r\n";
    }
    return out;
}

}  // namespace tappero
