#include "EmbeddedResources.h"

#include <strings.h>

namespace tappero::x11 {

std::optional<std::string> FindEmbeddedResource(const std::string& type, const std::string& name) {
    for (size_t i = 0; i < kEmbeddedResourceCount; ++i) {
        const EmbeddedResource& r = kEmbeddedResources[i];
        if (::strcasecmp(r.type, type.c_str()) == 0 && ::strcasecmp(r.name, name.c_str()) == 0)
            return std::string(reinterpret_cast<const char*>(r.data), r.size);
    }
    return std::nullopt;
}

}  // namespace tappero::x11
