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
# Without a sound card, Wine's sound output stalls; a null device plays the cues into nothing.
if [ ! -e /proc/asound/cards ] || ! grep -q '[0-9]' /proc/asound/cards 2>/dev/null; then
    printf '</usr/share/alsa/alsa.conf>\npcm.!default { type null }\nctl.!default { type hw card 0 }\n' >build/alsa-null.conf
    export ALSA_CONFIG_PATH=$PWD/build/alsa-null.conf
fi
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    [ -d "$WINEPREFIX" ] || wineboot -i >/dev/null 2>&1
    exec wine "$exe"
fi

echo "No display: running in Xvfb until the window shows, then taking a screenshot."
n=97
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp -r >/dev/null 2>&1 &
xvfb=$!
trap 'wineserver -k 2>/dev/null || true; kill $xvfb 2>/dev/null || true' EXIT
export DISPLAY=":$n"
sleep 1
[ -d "$WINEPREFIX" ] || wineboot -i >/dev/null 2>&1
wine "$exe" &
for _ in $(seq 1 120); do
    xwininfo -root -tree 2>/dev/null | grep -q '"Tappero v1.10"' && break
    sleep 0.5
done
sleep 2
import -window root build/run-screenshot.png
echo "Screenshot: build/run-screenshot.png"
