#!/usr/bin/env python3
"""Runs the Windows platform tests under Wine in a private Xvfb display (windows and message
boxes need one), with a Wine prefix of their own under --workdir.

    run_tests.py --exe tappero_win32_tests.exe --workdir DIR [gtest arguments...]

Wine's exit code is not to be trusted (a 32-bit program that fails to load still "exits 0"), so
the run counts as passed only when GoogleTest itself says that every test passed.
"""

import argparse
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "e2e"))
from wine_session import WineSession  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--workdir", required=True)
    args, gtest_args = parser.parse_known_args()
    with WineSession(args.workdir, display=93, fresh=False) as session:
        run = subprocess.run(["wine", args.exe, *gtest_args], env=session.env, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, timeout=600)
    output = run.stdout.decode("utf-8", "replace")
    print(output)
    passed = "[  PASSED  ]" in output and "[  FAILED  ]" not in output
    if not passed:
        print("the platform tests did not all pass", file=sys.stderr)
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
