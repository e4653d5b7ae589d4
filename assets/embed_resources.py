#!/usr/bin/env python3
"""Writes a C++ source that holds files as named resources, for platforms whose executables have
no resource section (Linux): the bytes that Tappero.rc gives the Windows exe.

Usage: embed_resources.py OUT.cpp TYPE NAME FILE [TYPE NAME FILE ...]
The source defines tappero::x11::kEmbeddedResources (see src/platform/x11/EmbeddedResources.h).
"""
import sys


def main():
    args = sys.argv[1:]
    if len(args) < 4 or (len(args) - 1) % 3:
        sys.exit(__doc__)
    out, triples = args[0], [args[i:i + 3] for i in range(1, len(args), 3)]
    lines = ["// Made at build time by assets/embed_resources.py; not edited by hand.",
             '#include "EmbeddedResources.h"', "", "namespace tappero::x11 {", "", "namespace {"]
    for index, (_, _, path) in enumerate(triples):
        data = open(path, "rb").read()
        lines.append(f"const unsigned char kData{index}[] = {{")
        for at in range(0, len(data), 24):
            lines.append("    " + ", ".join(str(b) for b in data[at:at + 24]) + ",")
        lines.append("};")
    lines += ["}  // namespace", "", "const EmbeddedResource kEmbeddedResources[] = {"]
    for index, (kind, name, _) in enumerate(triples):
        lines.append(f'    {{"{kind}", "{name}", kData{index}, sizeof kData{index}}},')
    lines += ["};", f"const size_t kEmbeddedResourceCount = {len(triples)};", "", "}  // namespace tappero::x11", ""]
    with open(out, "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
