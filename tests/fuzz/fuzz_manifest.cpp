// The update manifest as the program reads it: only a dotted version newer than the program's
// own leads to an update, and its text is then safe in a file name and a script.
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/IniFile.h"
#include "FuzzCheck.h"
#include "model/Update.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string version = tappero::IniFile::Parse(text).ReadString("Update", "lastversion", "");
    if (!tappero::IsNewerVersion(version, "1.10")) return 0;
    FUZZ_CHECK(!version.empty() && version.size() <= 4 * 9 + 3);
    FUZZ_CHECK(version.find_first_not_of("0123456789.") == std::string::npos);
    FUZZ_CHECK(version.front() != '.' && version.back() != '.' && version.find("..") == std::string::npos);
    FUZZ_CHECK(tappero::ParseVersion(version).has_value());
    FUZZ_CHECK(tappero::ReleaseStatementHead(version) == "Tappero release " + version + "\n");
    return 0;
}
