#!/usr/bin/env bash
# Sets everything up, builds, and runs all tests: the unit tests (Linux, fake platform) and the
# end-to-end tests of the real Tappero.exe under Wine in Xvfb. Ends with "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh || { echo "setup failed"; echo "0 passed, 1 failed"; exit 1; }

results=build/test-results
rm -rf "$results"
mkdir -p "$results"
status=0

step() {  # name, command...
    local name=$1
    shift
    echo "== $name"
    if ! "$@"; then
        echo "== $name FAILED"
        status=1
        return 1
    fi
}

if step "native build" cmake --preset native >/dev/null && step "native build" cmake --build --preset native -j2; then
    step "unit tests" ctest --preset native -j2 --output-junit "$PWD/$results/unit.xml"
else
    echo '<testsuite tests="1" failures="1"/>' >"$results/unit.xml"
fi

if step "Windows build (i686)" cmake --preset mingw-i686 >/dev/null && step "Windows build (i686)" cmake --build --preset mingw-i686 -j2; then
    step "end-to-end tests" ctest --preset mingw-i686 --output-junit "$PWD/$results/e2e.xml"
else
    echo '<testsuite tests="1" failures="1"/>' >"$results/e2e.xml"
fi

step "Windows build (x86_64)" bash -c 'cmake --preset mingw-x86_64 >/dev/null && cmake --build --preset mingw-x86_64 -j2 --target Tappero'

python3 - "$results" "$status" <<'PY'
import glob, sys, xml.etree.ElementTree as ET
passed = failed = skipped = 0
for f in glob.glob(sys.argv[1] + '/*.xml'):
    root = ET.parse(f).getroot()
    suites = [root] if root.tag == 'testsuite' else root.iter('testsuite')
    for s in suites:
        cases = list(s.iter('testcase'))
        if not cases:
            failed += int(s.get('failures', 0)) + int(s.get('errors', 0))
            continue
        for c in cases:
            if c.find('failure') is not None or c.find('error') is not None:
                failed += 1
            elif c.find('skipped') is not None or c.get('status') in ('notrun', 'disabled'):
                skipped += 1
            else:
                passed += 1
if sys.argv[2] != '0' and failed == 0:
    failed = 1  # a build step failed
line = f"{passed} passed, {failed} failed"
if skipped:
    line += f", {skipped} skipped"
print(line)
sys.exit(1 if failed else 0)
PY
