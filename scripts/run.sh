#!/usr/bin/env bash
# Sets everything up, builds Tappero and starts it: on your display when there is one, otherwise in
# a virtual display (Xvfb), leaving a screenshot in build/run-screenshot.png.
#
#     bash scripts/run.sh            Tappero.exe under Wine
#     bash scripts/run.sh --native   the native Linux program (X11)
#
# Under Wine: the shipped i686 exe where this host runs 32-bit code, the x86_64 build of the same
# program where it cannot (TAPPERO_WINE_ARCH=i686|x86_64 picks one).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
if [ "${1:-}" = "--native" ]; then
    cmake --preset linux >/dev/null
    cmake --build --preset linux -j2 --target tappero
    exec python3 tools/harness/x_session.py show build/linux/bin/tappero --screenshot build/run-screenshot.png
fi
arch=$(python3 tools/harness/wine_session.py arch)
cmake --preset "mingw-$arch" >/dev/null
cmake --build --preset "mingw-$arch" -j2 --target Tappero

exec python3 tools/harness/wine_session.py show "build/mingw-$arch/bin/Tappero.exe" \
    --prefix "$PWD/build/wineprefix-$arch" --screenshot build/run-screenshot.png
