#!/usr/bin/env bash
# Sets everything up, builds Tappero and starts it: on your display when there is one, otherwise in
# a virtual display (Xvfb), leaving a screenshot in build/run-screenshot.png.
#
#     bash scripts/run.sh          the native Linux program (X11)
#     bash scripts/run.sh --wine   Tappero.exe under Wine
#
# Under Wine: the shipped i686 exe where this host runs 32-bit code, the x86_64 build of the same
# program where it cannot (TAPPERO_WINE_ARCH=i686|x86_64 picks one).
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-}" in
    "" | --native) mode=native ;;
    --wine) mode=wine ;;
    *) echo "usage: bash scripts/run.sh [--native | --wine]" >&2; exit 2 ;;
esac

bash scripts/setup.sh
if [ "$mode" = native ]; then
    cmake --preset linux >/dev/null
    cmake --build --preset linux -j2 --target tappero
    exec python3 tools/harness/x_session.py show build/linux/bin/tappero --screenshot build/run-screenshot.png
fi
arch=$(python3 tools/harness/wine_session.py arch)
cmake --preset "mingw-$arch" >/dev/null
cmake --build --preset "mingw-$arch" -j2 --target Tappero

exec python3 tools/harness/wine_session.py show "build/mingw-$arch/bin/Tappero.exe" \
    --prefix "$PWD/build/wineprefix-$arch" --screenshot build/run-screenshot.png
