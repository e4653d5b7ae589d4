// The version rule: a strict order on version texts (never both newer, never newer than itself,
// transitive), and only dotted numbers of the allowed shape parse at all.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "model/Update.h"

using tappero::IsNewerVersion;
using tappero::ParseVersion;

namespace {
void CheckShape(const std::string& text) {
    const auto parts = ParseVersion(text);
    if (!parts) return;
    FUZZ_CHECK(!parts->empty() && parts->size() <= 4);
    FUZZ_CHECK(text.find_first_not_of("0123456789.") == std::string::npos);
    std::size_t start = 0;
    for (std::size_t i = 0; i < parts->size(); ++i) {
        const std::size_t end = std::min(text.find('.', start), text.size());
        FUZZ_CHECK(end > start && end - start <= 9);
        FUZZ_CHECK(std::stoul(text.substr(start, end - start)) == (*parts)[i]);
        start = end + 1;
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Three texts, split at NUL bytes.
    std::vector<std::string> texts(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && texts.size() < 3) {
            texts.emplace_back();
        } else {
            texts.back() += static_cast<char>(data[i]);
        }
    }
    texts.resize(3);
    const std::string &a = texts[0], &b = texts[1], &c = texts[2];
    for (const std::string& t : texts) {
        CheckShape(t);
        FUZZ_CHECK(!IsNewerVersion(t, t));
    }
    FUZZ_CHECK(!(IsNewerVersion(a, b) && IsNewerVersion(b, a)));
    if (IsNewerVersion(a, b) && IsNewerVersion(b, c)) FUZZ_CHECK(IsNewerVersion(a, c));
    // Two parsed versions are either equal as numbers or one is newer.
    if (ParseVersion(a) && ParseVersion(b) && !IsNewerVersion(a, b) && !IsNewerVersion(b, a)) {
        std::vector<uint32_t> x = *ParseVersion(a), y = *ParseVersion(b);
        x.resize(4);
        y.resize(4);
        FUZZ_CHECK(x == y);
    }
    return 0;
}
