#include "model/SettingsFile.h"

#include "model/IniFile.h"

namespace tappero {

namespace {
const char* const kSection = "Settings";

int32_t ValueOr50(const std::string& text) {
    int32_t value = 0;
    return TryStrToInt(text, value) ? value : 50;
}
}  // namespace

SettingsFile SettingsFile::Parse(const std::string& text) {
    const IniFile ini = IniFile::Parse(text);
    SettingsFile s;
    s.Delay = ini.ReadString(kSection, "Delay", s.Delay);
    s.Delay2 = ini.ReadString(kSection, "Delay2", s.Delay2);
    s.Skin = ini.ReadString(kSection, "Skin", s.Skin);
    s.CheckBox1 = ini.ReadBool(kSection, "CheckBox1", s.CheckBox1);
    s.CheckBox2 = ini.ReadBool(kSection, "CheckBox2", s.CheckBox2);
    s.CheckBox4 = ini.ReadBool(kSection, "CheckBox4", s.CheckBox4);
    s.Key = ini.ReadInteger(kSection, "Key", s.Key);
    s.Key2 = ini.ReadInteger(kSection, "Key2", s.Key2);
    s.fastawpkey = ini.ReadInteger(kSection, "fastawpkey", s.fastawpkey);
    s.globalkey = ini.ReadInteger(kSection, "globalkey", s.globalkey);
    return s;
}

int32_t SettingsFile::DelayValue() const { return ValueOr50(Delay); }
int32_t SettingsFile::Delay2Value() const { return ValueOr50(Delay2); }

std::string SettingsFile::ToText() const {
    IniFile ini;
    ini.WriteString(kSection, "Delay", Delay);
    ini.WriteString(kSection, "Delay2", Delay2);
    ini.WriteString(kSection, "Skin", Skin);
    ini.WriteBool(kSection, "CheckBox1", CheckBox1);
    ini.WriteBool(kSection, "CheckBox2", CheckBox2);
    ini.WriteBool(kSection, "CheckBox4", CheckBox4);
    ini.WriteInteger(kSection, "Key", Key);
    ini.WriteInteger(kSection, "Key2", Key2);
    ini.WriteInteger(kSection, "fastawpkey", fastawpkey);
    ini.WriteInteger(kSection, "globalkey", globalkey);
    return ini.ToText();
}

}  // namespace tappero
