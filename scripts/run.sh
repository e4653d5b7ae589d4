#!/usr/bin/env bash
# Sets everything up, builds Tappero.exe and runs it under Wine: on your display when there is
# one, otherwise in a virtual display (Xvfb), leaving a screenshot in build/run-screenshot.png.
# The shipped i686 exe where this host runs 32-bit code, the x86_64 build of the same program
# where it cannot (TAPPERO_WINE_ARCH=i686|x86_64 picks one).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
arch=$(python3 tools/harness/wine_session.py arch)
cmake --preset "mingw-$arch" >/dev/null
cmake --build --preset "mingw-$arch" -j2 --target Tappero

exec python3 tools/harness/wine_session.py show "build/mingw-$arch/bin/Tappero.exe" \
    --prefix "$PWD/build/wineprefix-$arch" --screenshot build/run-screenshot.png
