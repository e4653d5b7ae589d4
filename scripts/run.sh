#!/usr/bin/env bash
# Sets everything up, builds Tappero.exe and runs it under Wine: on your display when there is
# one, otherwise in a virtual display (Xvfb), leaving a screenshot in build/run-screenshot.png.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset mingw-i686 >/dev/null
cmake --build --preset mingw-i686 -j2 --target Tappero

export WINEPREFIX=${WINEPREFIX:-$PWD/build/wineprefix}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
exe=build/mingw-i686/bin/Tappero.exe
[ -d "$WINEPREFIX" ] || wineboot -i >/dev/null 2>&1

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    exec wine "$exe"
fi

echo "No display: running in Xvfb for 10 seconds and taking a screenshot."
Xvfb :97 -screen 0 1280x800x24 -nolisten tcp -r >/dev/null 2>&1 &
xvfb=$!
trap 'WINEPREFIX=$WINEPREFIX wineserver -k 2>/dev/null || true; kill $xvfb 2>/dev/null || true' EXIT
export DISPLAY=:97
sleep 1
wine "$exe" &
sleep 8
import -window root build/run-screenshot.png
echo "Screenshot: build/run-screenshot.png"
