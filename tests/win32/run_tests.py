#!/usr/bin/env python3
"""Runs the Windows platform tests under Wine in a private Xvfb display (windows and message
boxes need one), with a Wine prefix of their own under --workdir.

    run_tests.py --exe tappero_win32_tests.exe --workdir DIR [gtest arguments...]

Wine's exit code is not to be trusted (a 32-bit program that fails to load still "exits 0"), so
the run counts as passed only when GoogleTest itself says that every test passed.

Every long-lived helper (Xvfb, the Wine server) gets /dev/null for its standard streams: one
that inherited ctest's output pipe would keep ctest waiting for the pipe to close.
"""

import argparse
import os
import signal
import subprocess
import sys
import time
from pathlib import Path

QUIET = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}


def start_xvfb(first):
    for display in range(first, first + 30):
        if Path(f"/tmp/.X{display}-lock").exists() or Path(f"/tmp/.X11-unix/X{display}").exists():
            continue
        xvfb = subprocess.Popen(["Xvfb", f":{display}", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-r"],
                                start_new_session=True, **QUIET)
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline and xvfb.poll() is None:
            if Path(f"/tmp/.X11-unix/X{display}").exists():
                return xvfb, display
            time.sleep(0.05)
        stop(xvfb)
    raise RuntimeError("could not start Xvfb")


def stop(process):
    if process.poll() is None:
        os.killpg(process.pid, signal.SIGTERM)
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--workdir", required=True)
    args, gtest_args = parser.parse_known_args()
    workdir = Path(args.workdir).resolve()
    prefix = workdir / "wineprefix"
    prefix.mkdir(parents=True, exist_ok=True)
    xvfb, display = start_xvfb(93)
    env = dict(os.environ, DISPLAY=f":{display}", WINEPREFIX=str(prefix), WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
    try:
        subprocess.run(["wineserver", "-p30"], env=env, timeout=60, **QUIET)
        if not (prefix / "system.reg").exists():
            subprocess.run(["wineboot", "-i"], env=env, timeout=300, **QUIET)
        run = subprocess.run(["wine", args.exe, *gtest_args], env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=500)
        output = run.stdout.decode("utf-8", "replace")
    finally:
        subprocess.run(["wineserver", "-k"], env=env, timeout=60, **QUIET)
        stop(xvfb)
    print(output)
    passed = "[  PASSED  ]" in output and "[  FAILED  ]" not in output
    if not passed:
        print("the platform tests did not all pass", file=sys.stderr)
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
