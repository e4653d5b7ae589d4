#!/usr/bin/env python3
"""Checks that no source file of src/ includes upward, and that the includes have no cycle.

The layers, from the bottom: platform (Platform.h and the portable rules beside it), then model
and widgets (which know nothing of each other), then views; the platforms (platform/win32,
platform/x11, platform/fake) sit on top as hosts and may know everything below them, never each
other.
Prints each offending include and exits 1 when there is any.
"""
import pathlib
import re
import sys

SRC = pathlib.Path(__file__).resolve().parent.parent / "src"
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)

# What each layer may include, besides itself.
ALLOWED = {
    "platform": set(),
    "model": {"platform"},
    "widgets": {"platform"},
    "views": {"platform", "model", "widgets"},
    "platform/fake": {"platform", "model", "widgets", "views"},
    "platform/win32": {"platform", "model", "widgets", "views"},
    "platform/x11": {"platform", "model", "widgets", "views"},
}


def layer_of(path: str) -> str:
    parts = path.split("/")
    if parts[0] == "platform" and len(parts) > 2:
        return "platform/" + parts[1]
    return parts[0]


def main() -> int:
    problems = []
    graph = {}
    for file in sorted(SRC.rglob("*")):
        if file.suffix not in (".h", ".cpp"):
            continue
        rel = file.relative_to(SRC).as_posix()
        own = layer_of(rel)
        deps = []
        for target in INCLUDE.findall(file.read_text(encoding="utf-8")):
            resolved = target if (SRC / target).exists() else (file.parent / target).relative_to(SRC).as_posix()
            if not (SRC / resolved).exists():
                continue  # a system or generated header
            deps.append(resolved)
            theirs = layer_of(resolved)
            if theirs != own and theirs not in ALLOWED.get(own, set()):
                problems.append(f"{rel}: includes {resolved} ({own} may not include {theirs})")
        graph[rel] = deps

    # Cycles between headers (a .cpp includes its own header, which is no cycle).
    state = {}

    def visit(node, stack):
        state[node] = 1
        for dep in graph.get(node, []):
            if state.get(dep) == 1:
                problems.append("include cycle: " + " -> ".join(stack[stack.index(dep):] + [dep]))
            elif not state.get(dep):
                visit(dep, stack + [dep])
        state[node] = 2

    for node in graph:
        if not state.get(node):
            visit(node, [node])

    for p in problems:
        print(p)
    print(f"layers: {len(graph)} files, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
