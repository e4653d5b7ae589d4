#include "model/Skin.h"

namespace tappero {

namespace {

// The light skins get lime, red and yellow; the others aqua, navy and blue.
constexpr uint32_t kLime = 0x00FF00, kRed = 0x0000FF, kYellow = 0x00FFFF;
constexpr uint32_t kAqua = 0xFFFF00, kNavy = 0x800000, kBlue = 0xFF0000;

constexpr SkinInfo kSkins[] = {
    {Skin::AutumnSky, "Autumn", "AutumnSky (internal)", kLime, kRed, kYellow},
    {Skin::LikeOpera, "LikeOpera", "LikeOperaStyle (internal)", kAqua, kNavy, kBlue},
    {Skin::Pulsar, "Pulsar", "Pulsar (internal)", kAqua, kNavy, kBlue},
    {Skin::Black, "Black", "Black Box (internal)", kLime, kRed, kYellow},
};

}  // namespace

const SkinInfo& InfoOf(Skin skin) { return kSkins[static_cast<int>(skin)]; }

std::optional<Skin> SkinByListName(const std::string& name) {
    for (const SkinInfo& info : kSkins)
        if (name == info.listName) return info.skin;
    return std::nullopt;
}

std::vector<std::string> SkinListNames() {
    std::vector<std::string> names;
    for (const SkinInfo& info : kSkins) names.emplace_back(info.listName);
    return names;
}

}  // namespace tappero
