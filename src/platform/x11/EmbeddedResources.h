// The files that the Windows exe carries as resources (the cue sounds), built into the program.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tappero::x11 {

struct EmbeddedResource {
    const char* type;
    const char* name;
    const unsigned char* data;
    size_t size;
};

// Made at build time from the same asset files as the Windows resources.
extern const EmbeddedResource kEmbeddedResources[];
extern const size_t kEmbeddedResourceCount;

// The bytes of the resource of this type and name, compared without regard to case, as Windows
// compares resource names.
std::optional<std::string> FindEmbeddedResource(const std::string& type, const std::string& name);

}  // namespace tappero::x11
