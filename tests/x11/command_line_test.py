#!/usr/bin/env python3
"""The native program's options, answered before any display is opened: run with no DISPLAY at all.

    command_line_test.py --tappero tappero --version-text 1.10
"""

import argparse
import os
import subprocess
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tappero", required=True)
    parser.add_argument("--version-text", required=True)
    args = parser.parse_args()
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY")}
    hint = "Try 'tappero --help' for more information.\n"
    # argv, exit code, what standard output starts with, standard error exactly.
    cases = [
        (["--version"], 0, f"Tappero {args.version_text}\n", ""),
        (["--help"], 0, "Usage: tappero [OPTION]\n", ""),
        (["-h"], 0, "Usage: tappero [OPTION]\n", ""),
        (["--frob"], 2, "", "tappero: unknown option '--frob'\n" + hint),
        (["-version"], 2, "", "tappero: unknown option '-version'\n" + hint),
        (["--version", "extra"], 2, "", "tappero: unexpected argument 'extra'\n" + hint),
        (["settings.ini"], 2, "", "tappero: unexpected argument 'settings.ini'\n" + hint),
    ]
    failed = 0
    for argv, code, out, err in cases:
        run = subprocess.run([args.tappero, *argv], env=env, capture_output=True, text=True, timeout=10)
        if run.returncode != code or not run.stdout.startswith(out) or (not out and run.stdout) or run.stderr != err:
            failed += 1
            print(f"FAIL tappero {' '.join(argv)}: exit {run.returncode}, stdout {run.stdout!r}, stderr {run.stderr!r}")
    help_text = subprocess.run([args.tappero, "--help"], env=env, capture_output=True, text=True).stdout
    for option in ("--help", "--version"):
        if option not in help_text:
            failed += 1
            print(f"FAIL the help does not list {option}")
    # A version that cannot be written is a failure, not a silent success.
    with open("/dev/full", "w") as full:
        if subprocess.run([args.tappero, "--version"], env=env, stdout=full, stderr=subprocess.DEVNULL).returncode == 0:
            failed += 1
            print("FAIL tappero --version >/dev/full exits 0")
    print(f"{len(cases) + 3 - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
