// The replacement script's builder, given any four paths and code page: either it refuses, or
// every path sits whole inside one pair of quotes, with each '%' doubled, and no line breaks
// where the builder put none.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "model/Update.h"

namespace {
bool Carriable(const std::string& path) {
    if (path.empty()) return false;
    for (char c : path)
        if (c == '"' || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    FUZZ_CHECK(start == text.size());  // the text ends with a line end
    return lines;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const unsigned codePage = in.ConsumeIntegral<uint16_t>();
    tappero::SwapPaths paths;
    paths.runningExe = in.ConsumeRandomLengthString(300);
    paths.download = in.ConsumeRandomLengthString(300);
    paths.target = in.ConsumeRandomLengthString(300);
    paths.script = in.ConsumeRemainingBytesAsString();

    const auto script = tappero::ReplacementScript(codePage, paths);
    const bool carriable = Carriable(paths.runningExe) && Carriable(paths.download) &&
                           Carriable(paths.target) && Carriable(paths.script);
    FUZZ_CHECK(script.has_value() == carriable);
    if (!script) return 0;

    const std::vector<std::string> lines = Lines(*script);
    FUZZ_CHECK(lines.front() == "chcp " + std::to_string(codePage));
    for (const std::string& line : lines) {
        FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
        // Quotes pair up, and inside them each '%' is doubled: nothing in a path is expanded.
        std::size_t quotes = 0;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '"') {
                ++quotes;
            } else if (quotes % 2 == 1 && line[i] == '%') {
                FUZZ_CHECK(i + 1 < line.size() && line[i + 1] == '%');
                ++i;
            }
        }
        FUZZ_CHECK(quotes % 2 == 0);
    }
    // The script deletes itself last, by its full path.
    FUZZ_CHECK(lines.back() == "del /q /f " + tappero::ScriptQuoted(paths.script));
    return 0;
}
