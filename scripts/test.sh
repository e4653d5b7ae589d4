#!/usr/bin/env bash
# Sets everything up, builds, and runs all tests: the unit tests (Linux, fake platform), the Linux
# platform's tests in Xvfb, the native program under a Wayland compositor (sway with Xwayland;
# under CI=true a compositor that cannot start fails the suite), a short pass of every fuzz target
# (a long one: tests/fuzz/run_fuzz.py --seconds 600), the .deb installed, run and removed, the
# native program's evdev input in a small virtual machine (QEMU, TCG; CI=true fails it where it
# cannot start), the Windows release tool, and the Windows platform and end-to-end tests of the real Tappero.exe under
# Wine in Xvfb. Ends with "N passed, N failed".
#
# Which exe Wine tests depends on the host: where it runs 32-bit code, every suite runs on the
# shipped i686 exe and a short pass on the x86_64 one; where it cannot, every suite runs on the
# x86_64 exe under the 64-bit loader. TAPPERO_WINE_ARCH=i686|x86_64 picks one architecture.
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh || { echo "setup failed"; echo "0 passed, 1 failed"; exit 1; }

# One probe for the whole run: its answer goes to every suite through the environment.
plan=$(python3 tools/harness/wine_session.py plan)
planned=$?
sed -n 's/^# //p' <<<"$plan"
if [ $planned -ne 0 ]; then
    echo "0 passed, 1 failed"
    exit 1
fi
eval "$plan"
export TAPPERO_WINE_32BIT

results=build/test-results
rm -rf "$results"
mkdir -p "$results"
step_failed=()
# The native build's ctest run counts like a Windows build's: the Linux platform suite by its own
# cases, every other test as one.
totals=(--ctest "$results/unit.xml" --suites build/native/test-results --unit "$results/fuzz.xml")

step() {  # name, command...
    local name=$1
    shift
    echo "== $name"
    if ! "$@"; then
        echo "== $name FAILED"
        step_failed=(--step-failed)
        return 1
    fi
}

rm -rf build/native/test-results
if step "native build" cmake --preset native >/dev/null && step "native build" cmake --build --preset native -j2; then
    step "unit tests" ctest --preset native -j2 --output-junit "$PWD/$results/unit.xml"
fi

# The parsers of outside input under libFuzzer, a few seconds each.
if step "fuzz build" cmake --preset fuzz >/dev/null && step "fuzz build" cmake --build --preset fuzz -j2; then
    step "fuzz targets (short run)" \
        python3 tests/fuzz/run_fuzz.py --fuzzers build/fuzz/fuzzers --seconds 5 --junit "$PWD/$results/fuzz.xml"
fi

# The .deb as a user installs it: built from the optimised native program, checked by lintian,
# desktop-file-validate and appstreamcli, installed with apt-get, run in Xvfb and removed.
if step "Linux package build" cmake --preset linux >/dev/null && \
    step "Linux package build" cmake --build --preset linux -j2 --target package; then
    step "Linux package (install, run, remove)" \
        python3 tests/package/deb_test.py --build build/linux --junit "$PWD/$results/deb.xml"
fi
totals+=(--unit "$results/deb.xml")

# The evdev input (keys read from /dev/input, clicks sent through uinput) in a small virtual machine
# booted once for every case: QEMU without KVM, Debian's kernel with uinput and evdev, the host's
# root shared read-only so that the guest runs the optimised program just built. A host without
# QEMU or the kernel package skips it, and fails it under CI=true.
step "evdev input in a virtual machine" \
    python3 tests/vm/evdev_e2e.py --tappero build/linux/bin/tappero --workdir build/vm-e2e-run \
        --junit "$PWD/$results/vm.xml"
totals+=(--unit "$results/vm.xml")

wine_tests() {  # architecture, label of the suites to run
    local arch=$1 label=$2 build=build/mingw-$1
    rm -rf "$build/test-results"
    totals+=(--ctest "$results/$arch.xml" --suites "$build/test-results")
    step "Windows build ($arch)" cmake --preset "mingw-$arch" >/dev/null || return
    step "Windows build ($arch)" cmake --build --preset "mingw-$arch" -j2 || return
    step "Wine tests on $arch ($label)" \
        ctest --preset "mingw-$arch" -L "$label" --output-junit "$PWD/$results/$arch.xml"
}

wine_tests "$TAPPERO_FULL_ARCH" full
if [ -n "$TAPPERO_SHORT_ARCH" ]; then
    wine_tests "$TAPPERO_SHORT_ARCH" short
fi
# An architecture that cannot run here is still built, so that both exes always compile and link.
for arch in i686 x86_64; do
    if [ "$arch" != "$TAPPERO_FULL_ARCH" ] && [ "$arch" != "$TAPPERO_SHORT_ARCH" ]; then
        step "Windows build ($arch, not run here)" \
            bash -c "cmake --preset mingw-$arch >/dev/null && cmake --build --preset mingw-$arch -j2 --target Tappero"
    fi
done

python3 tools/harness/report.py total "${totals[@]}" "${step_failed[@]}"
