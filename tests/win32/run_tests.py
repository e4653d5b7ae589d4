#!/usr/bin/env python3
"""Runs the Windows platform tests under Wine in a private Xvfb display (windows and message
boxes need one), with a Wine prefix of their own under --workdir, for the exe's architecture.

    run_tests.py --exe tappero_win32_tests.exe --workdir DIR [--junit FILE] [gtest arguments...]

Wine's exit code is not to be trusted (a 32-bit program that fails to load still "exits 0"), so
the results are GoogleTest's own XML report: every test is one case of the suite's report, and a
run that leaves no report is one failure.
"""

import argparse
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools" / "harness"))
from report import Report, add_gtest_cases  # noqa: E402
from wine_session import WineSession, exe_arch, wine_path  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--workdir", required=True)
    parser.add_argument("--junit", help="also write the tests' results to this JUnit file")
    args, gtest_args = parser.parse_known_args()
    report = Report("win32", args.junit)
    workdir = Path(args.workdir).resolve()
    xml = workdir / "gtest.xml"
    with report.guard("running the platform tests under Wine"):
        arch = exe_arch(args.exe)
        if xml.exists():
            xml.unlink()
        with WineSession(workdir, arch, display=93, fresh=False, server_seconds=30) as session:
            code, output = session.run(args.exe, f"--gtest_output=xml:{wine_path(xml)}", *gtest_args, timeout=500)
        if not xml.exists() or "[  FAILED  ]" in output:
            print(output)
        if not xml.exists():
            report.add(f"the {arch} platform tests report their results", False,
                       f"no GoogleTest report (exit code {code})")
        else:
            add_gtest_cases(report, xml)
    return report.finish()


if __name__ == "__main__":
    sys.exit(main())
