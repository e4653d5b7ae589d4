// The settings file as the program reads it, and what it writes back: any bytes parse in linear
// time without a fault, and every value read is written so that it reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/IniFile.h"
#include "FuzzCheck.h"

using tappero::IniFile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const IniFile ini = IniFile::Parse(text);

    static const char* const kKeys[] = {"Delay",     "Delay2", "Skin", "CheckBox1",  "CheckBox2",
                                        "CheckBox4", "Key",    "Key2", "fastawpkey", "globalkey"};
    IniFile saved;
    for (const char* key : kKeys) {
        const std::string value = ini.ReadString("Settings", key, "-");
        // The reader ends lines there, so no value it gives can hold them.
        FUZZ_CHECK(value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos);
        int32_t number = 0;
        const bool isNumber = tappero::TryStrToInt(value, number);
        FUZZ_CHECK(ini.ReadInteger("Settings", key, 7) == (isNumber ? number : 7));
        saved.WriteString("Settings", key, value);
    }
    const IniFile again = IniFile::Parse(saved.ToText());
    for (const char* key : kKeys)
        FUZZ_CHECK(again.ReadString("Settings", key, "?") == ini.ReadString("Settings", key, "-"));
    return 0;
}
