// The four skins: one table of what each is called where (the skin list and the settings file,
// the look table of the widgets) and the colours of the status banner that go with it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tappero {

enum class Skin { AutumnSky, LikeOpera, Pulsar, Black };

struct SkinInfo {
    Skin skin;
    const char* listName;  // what the skin list shows and the settings file keeps: "Autumn"
    const char* lookName;  // the widgets' look of that name: "AutumnSky (internal)"
    // The banner's colours (0x00BBGGRR) for "ВКЛЮЧЕН", "ВЫКЛЮЧЕН" and requests to the user.
    uint32_t bannerOn, bannerOff, bannerAsk;
};

const SkinInfo& InfoOf(Skin skin);
// The skin of exactly this list name; nothing for any other text (a hand-edited file's "Sky").
std::optional<Skin> SkinByListName(const std::string& name);
// The skin list's items, in the table's order.
std::vector<std::string> SkinListNames();

}  // namespace tappero
