// The settings file reader against the system's own profile calls, on the files that people and
// old tools make: what GetPrivateProfileStringW reads, IniFile reads too.
// clang-format off
#include "Win32.h"
// clang-format on

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WideText.h"
#include "Win32Platform.h"
#include "model/IniFile.h"

namespace tappero::win32 {
namespace {

std::string Utf16(const std::string& ascii, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : ascii) {
        out += bigEndian ? '\0' : c;
        out += bigEndian ? c : '\0';
    }
    return out;
}

TEST(ProfileFiles, ReadLikeTheSystemsProfileCalls) {
    const struct {
        const char* what;
        std::string file;
    } files[] = {
        {"CR LF", "[Settings]\r\nKey=90\r\nSkin=Black\r\n"},
        {"CR CR LF", "[Settings]\r\r\nKey=90\r\r\nSkin=Black\r\r\nDelay=10\r\r\n"},
        {"LF", "[Settings]\nKey=90\nSkin=Black\n"},
        {"bare CR", "[Settings]\rKey=90\rSkin=Black\r"},
        {"a NUL ends its line",
         std::string("[Settings]\r\nKey=90") + '\0' + "Skin=x\r\nSkin=Bl" + '\0' + "ack\r\n"},
        {"blanks around the section name", "[ Settings ]\r\nKey=90\r\n"},
        {"a DOS end mark", "[Settings]\r\nKey=90\r\nSkin=Black\x1A"},
        {"blanks and quotes",
         "[Settings]\r\n  Key =  90 \r\nSkin=\" Black \"\r\nDelay='10'\r\nDelay2=\"5\r\n"},
        {"a header without its bracket", "[Other]\r\nKey=1\r\n[Settings\r\nKey=90\r\n"},
        {"a header with two brackets", "[Settings]]\r\nKey=90\r\n[Settings]\r\nKey=91\r\n"},
        {"a key without '=' first", "[Settings]\r\nKey\r\nKey=90\r\nSkin=Black\r\n"},
        {"the first section and the first key",
         "[Settings]\r\nKey=90\r\nKey=91\r\n[settings]\r\nSkin=Black\r\n"},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF[Settings]\r\nKey=90\r\n"},
        {"UTF-16 little endian", Utf16("[Settings]\r\nKey=90\r\nSkin=Black\r\n", false)},
        {"UTF-16 big endian", Utf16("[Settings]\r\nKey=90\r\nSkin=Black\r\n", true)},
        {"comments and lines before any section",
         "Key=1\r\n; Key=2\r\n[Settings]\r\n;Skin=x\r\nSkin=Black\r\n"},
    };
    Win32Platform os;
    wchar_t temp[MAX_PATH + 1];
    ::GetTempPathW(MAX_PATH, temp);
    const std::wstring path =
        std::wstring(temp) + L"tappero-profile-" + std::to_wstring(::GetCurrentProcessId()) + L".ini";
    for (const auto& f : files) {
        SCOPED_TRACE(f.what);
        ASSERT_TRUE(os.WriteFile(Narrow(path), f.file));
        // The system caches a profile file by name and time; flushing drops the cache.
        ::WritePrivateProfileStringW(nullptr, nullptr, nullptr, path.c_str());
        const IniFile ini = IniFile::Parse(f.file);
        for (const char* key : {"Key", "Skin", "Delay", "Delay2", "Missing"}) {
            wchar_t value[256] = {};
            ::GetPrivateProfileStringW(L"Settings", Widen(key).c_str(), L"(default)", value, 256,
                                       path.c_str());
            EXPECT_EQ(ini.ReadString("Settings", key, "(default)"), Narrow(value)) << key;
        }
    }
    ::DeleteFileW(path.c_str());
}

}  // namespace
}  // namespace tappero::win32
