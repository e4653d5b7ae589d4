#!/usr/bin/env bash
# Installs what building and testing Tappero needs on Debian 12 (idempotent; quick when all is there).
# clang and its runtime libraries (libFuzzer, the sanitizers) build the fuzz targets; the X11,
# XInput 2, XTest, RandR, cairo, fontconfig, ALSA and libevdev development files build the native Linux program.
# Both Wine loaders are installed: the 32-bit one (wine32:i386) runs the shipped i686 exe where the
# kernel runs 32-bit code, the 64-bit one runs the x86_64 exe everywhere. A host that refuses
# 32-bit code still installs wine32 (its files are only unpacked); should that fail, setup goes on
# without it, since such a host tests the x86_64 exe anyway.
# dbus, polkitd and rtkit let the tests start RealtimeKit on a machine without a system bus, to see
# what an ordinary user at a desktop is granted.
# sway (headless), Xwayland, foot and xhost make the Wayland desktop of the compositor suite; the
# Wayland client library, xkbcommon and wayland-scanner (libwayland-bin) build its seat client.
# QEMU and busybox-static make the small virtual machine in which the evdev input is tested (its
# kernel comes from Debian's linux-image package, fetched by the test with apt-get download).
# dpkg-dev (dpkg-shlibdeps), fakeroot, lintian, desktop-file-utils, appstream and man-db make and
# check the .deb; osslsigncode, python3-jsonschema and zip make and check the Windows release.
set -euo pipefail

packages=(cmake ninja-build g++ libgtest-dev python3 clang libclang-rt-14-dev
          g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686
          wine wine64 xvfb xdotool imagemagick x11-utils fonts-dejavu-core fonts-dejavu-extra procps openssl
          pkg-config libx11-dev libxi-dev libxtst-dev libxrandr-dev libcairo2-dev libfontconfig-dev libasound2-dev libsystemd-dev libevdev-dev
          dbus polkitd rtkit util-linux
          sway xwayland foot x11-xserver-utils wayland-protocols libwayland-dev libwayland-bin libxkbcommon-dev
          qemu-system-x86 busybox-static
          dpkg-dev fakeroot lintian desktop-file-utils appstream man-db
          osslsigncode python3-jsonschema python3-yaml zip unzip)
only_for_i686=(wine32:i386)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing() {
    for p in "$@"; do
        dpkg -s "$p" >/dev/null 2>&1 || echo "$p"
    done
}
mapfile -t needed < <(missing "${packages[@]}")
mapfile -t wanted < <(missing "${only_for_i686[@]}")
if [ ${#needed[@]} -eq 0 ] && [ ${#wanted[@]} -eq 0 ]; then
    exit 0
fi

apt_install() {
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "$@"
}
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo_cmd[@]}" dpkg --add-architecture i386
fi
"${sudo_cmd[@]}" apt-get update -q
if [ ${#needed[@]} -ne 0 ]; then
    echo "setup: installing ${needed[*]}"
    apt_install "${needed[@]}"
fi
if [ ${#wanted[@]} -ne 0 ]; then
    echo "setup: installing ${wanted[*]} (for the i686 exe)"
    apt_install "${wanted[@]}" || echo "setup: ${wanted[*]} could not be installed: only the x86_64 exe can run here"
fi
