#include <gtest/gtest.h>

#include "model/IniFile.h"

namespace tappero {
namespace {

TEST(TryStrToInt, ConvertsAsTheRuntimeDoes) {
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    };
    const Case cases[] = {
        {"50", true, 50},
        {"0", true, 0},
        {"007", true, 7},
        {"-1", true, -1},
        {"+12", true, 12},
        {"  5", true, 5},
        {"2147483647", true, INT32_MAX},
        {"-2147483648", true, INT32_MIN},
        {"$1F", true, 31},
        {"0x1f", true, 31},
        {"X10", true, 16},
        {"$FFFFFFFF", true, -1},
        {"-$10", true, -16},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"$100000000", false, 0},
        {"", false, 0},
        {" ", false, 0},
        {"-", false, 0},
        {"$", false, 0},
        {"0x", false, 0},
        {"5 ", false, 0},
        {"1.5", false, 0},
        {"12x", false, 0},
        {"٣", false, 0},
    };
    for (const Case& c : cases) {
        int32_t value = 12345;
        EXPECT_EQ(TryStrToInt(c.text, value), c.ok) << "'" << c.text << "'";
        if (c.ok) EXPECT_EQ(value, c.value) << "'" << c.text << "'";
    }
}

TEST(IniFile, ReadsLikeTheProfileCalls) {
    const IniFile ini = IniFile::Parse(
        "top=ignored\r\n"
        "[Settings]\r\n"
        "; Key=1\r\n"
        "  Name  =  two words  \r\n"
        "Quoted=\"  padded  \"\r\n"
        "Single='x'\r\n"
        "Half=\"x\r\n"
        "Empty=\r\n"
        "NoEquals\r\n"
        "a=b=c\r\n"
        "Flag=0\r\n"
        "[settings]\r\n"
        "Later=1\r\n");
    EXPECT_EQ(ini.ReadString("SETTINGS", "name", "-"), "two words");
    EXPECT_EQ(ini.ReadString("Settings", "Quoted", "-"), "  padded  ");
    EXPECT_EQ(ini.ReadString("Settings", "Single", "-"), "x");
    EXPECT_EQ(ini.ReadString("Settings", "Half", "-"), "\"x");
    EXPECT_EQ(ini.ReadString("Settings", "Empty", "-"), "");
    EXPECT_EQ(ini.ReadString("Settings", "a", "-"), "b=c");
    EXPECT_EQ(ini.ReadString("Settings", "Key", "-"), "-");
    EXPECT_EQ(ini.ReadString("Settings", "NoEquals", "-"), "-");
    EXPECT_EQ(ini.ReadString("Settings", "top", "-"), "-");
    EXPECT_EQ(ini.ReadString("Settings", "Later", "-"), "-");
    EXPECT_EQ(ini.ReadInteger("Settings", "Empty", 7), 7);
    EXPECT_FALSE(ini.ReadBool("Settings", "Flag", true));
    EXPECT_TRUE(ini.ReadBool("Settings", "Missing", true));
    EXPECT_FALSE(ini.ReadBool("Settings", "Name", false));
}

TEST(IniFile, WritesSectionThenKeysInOrder_ReplacingCaseInsensitively) {
    IniFile ini;
    ini.WriteString("Settings", "Skin", "Autumn");
    ini.WriteInteger("Settings", "Key", -5);
    ini.WriteBool("settings", "Flag", true);
    ini.WriteString("Settings", "SKIN", "Black");
    EXPECT_EQ(ini.ToText(), "[Settings]\r\nSkin=Black\r\nKey=-5\r\nFlag=1\r\n");
}

}  // namespace
}  // namespace tappero
