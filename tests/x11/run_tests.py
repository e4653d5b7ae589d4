#!/usr/bin/env python3
"""Runs the Linux platform tests in a private Xvfb display (tools/harness/x_session.py), each
GoogleTest case one case of the suite's report.

    run_tests.py --exe tappero_x11_tests --workdir DIR [--junit FILE] [gtest arguments...]
"""

import argparse
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools" / "harness"))
from report import Report, add_gtest_cases  # noqa: E402
from x_session import XSession  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--workdir", required=True)
    parser.add_argument("--junit", help="also write the tests' results to this JUnit file")
    args, gtest_args = parser.parse_known_args()
    report = Report("x11", args.junit)
    workdir = Path(args.workdir).resolve()
    xml = workdir / "gtest.xml"
    with report.guard("running the Linux platform tests in Xvfb"):
        workdir.mkdir(parents=True, exist_ok=True)
        if xml.exists():
            xml.unlink()
        with XSession(workdir) as session:
            env = dict(session.env, TAPPERO_TEST_SOUND_FILE=str(session.sound_file),
                       TAPPERO_TEST_WORKDIR=str(workdir))
            run = subprocess.run([args.exe, f"--gtest_output=xml:{xml}", *gtest_args], env=env,
                                 capture_output=True, text=True, timeout=280)
        if not xml.exists() or "[  FAILED  ]" in run.stdout:
            print(run.stdout[-20000:], run.stderr[-5000:])
        if not xml.exists():
            report.add("the platform tests report their results", False,
                       f"no GoogleTest report (exit code {run.returncode})")
        else:
            add_gtest_cases(report, xml)
    return report.finish()


if __name__ == "__main__":
    sys.exit(main())
