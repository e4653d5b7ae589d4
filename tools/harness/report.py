#!/usr/bin/env python3
"""The one result format of the test suites that run under Wine, and the closing count.

Every suite reports its cases through a Report: one line per case as it ends ("PASS name: detail"
or "FAIL name: why"), "N passed, N failed" at its end, and, with --junit, a JUnit XML file of the
same cases. scripts/test.sh adds those files up with ctest's own into its one closing line:

    report.py total [--ctest CTEST.xml --suites DIR]... [--unit UNIT.xml]...

A ctest test that wrote a file of its own counts by its cases; one that died before it could
write one (a crash, a time-out) counts as the one failed test that ctest saw.
"""

import argparse
import re
import sys
import time
import traceback
import xml.etree.ElementTree as ET
from contextlib import contextmanager
from pathlib import Path


class CaseFailed(Exception):
    """A check of a case did not hold; the message says what was seen."""


def check(condition, message):
    if not condition:
        raise CaseFailed(message)


class Report:
    def __init__(self, suite, junit=None):
        self.suite = suite
        self.junit = Path(junit) if junit else None
        self.cases = []  # (name, outcome "passed"|"failed"|"skipped", detail, seconds)
        self.started = time.monotonic()

    def add(self, name, ok, detail="", seconds=0.0):
        self.cases.append((name, "passed" if ok else "failed", str(detail), seconds))
        timing = f" [{seconds:.1f} s]" if seconds else ""
        print(f"{'PASS' if ok else 'FAIL'} {name}{': ' + str(detail) if detail else ''}{timing}", flush=True)
        return ok

    def skip(self, name, why):
        self.cases.append((name, "skipped", why, 0.0))
        print(f"SKIP {name}: {why}", flush=True)

    def run(self, name, case, *args):
        """Runs one case: a CaseFailed or any other exception fails it (a broken harness step fails
        the case, not the run); what it returns is its detail."""
        t0 = time.monotonic()
        try:
            detail = case(*args)
        except CaseFailed as fault:
            return self.add(name, False, fault, time.monotonic() - t0)
        except Exception:
            return self.add(name, False, traceback.format_exc().strip(), time.monotonic() - t0)
        return self.add(name, True, detail if detail is not None else "", time.monotonic() - t0)

    @contextmanager
    def guard(self, name):
        """A step outside the cases (setting up Wine, say): an exception in it is one failure. One
        whose message already says what is wrong and what to do (explains_itself) comes without
        its traceback."""
        try:
            yield
        except Exception as e:
            self.add(name, False, str(e) if getattr(e, "explains_itself", False) else traceback.format_exc().strip())

    @property
    def failed(self):
        return sum(1 for case in self.cases if case[1] == "failed")

    def finish(self):
        """Prints the closing line, writes the JUnit file and returns the exit code."""
        passed = sum(1 for case in self.cases if case[1] == "passed")
        skipped = sum(1 for case in self.cases if case[1] == "skipped")
        if not self.cases:
            self.add("the suite ran no case", False)
        if self.junit:
            self.write_junit()
        line = f"{passed} passed, {self.failed} failed" + (f", {skipped} skipped" if skipped else "")
        print(f"({self.suite}: {time.monotonic() - self.started:.0f} s)")
        print(line, flush=True)
        return 1 if self.failed else 0

    def write_junit(self):
        # A detail may quote a console (a virtual machine's, with its terminal's escapes): XML 1.0
        # has no place for most control characters, and a file with one is no JUnit file at all.
        def text(detail):
            return re.sub(r"[^\t\n\r\x20-\ud7ff\ue000-\ufffd\U00010000-\U0010ffff]", "\ufffd", detail)

        suite = ET.Element("testsuite", name=self.suite, tests=str(len(self.cases)), failures=str(self.failed),
                           skipped=str(sum(1 for c in self.cases if c[1] == "skipped")))
        for name, outcome, detail, seconds in self.cases:
            case = ET.SubElement(suite, "testcase", name=name, classname=self.suite, time=f"{seconds:.3f}")
            if outcome == "failed":
                ET.SubElement(case, "failure", message=text(detail[:200])).text = text(detail)
            elif outcome == "skipped":
                ET.SubElement(case, "skipped", message=text(detail))
        self.junit.parent.mkdir(parents=True, exist_ok=True)
        ET.ElementTree(suite).write(self.junit, encoding="utf-8", xml_declaration=True)


def add_gtest_cases(report, xml):
    """Every case of a GoogleTest XML report as one case of the suite's report."""
    for case in ET.parse(xml).getroot().iter("testcase"):
        name = f"{case.get('classname')}.{case.get('name')}"
        failures = [f.get("message", "") for f in case.iter("failure")]
        if case.get("status") == "notrun" or case.get("result") in ("skipped", "suppressed"):
            report.skip(name, "disabled or skipped")
        else:
            report.add(name, not failures, "; ".join(failures)[:2000], float(case.get("time", 0) or 0))


# ---- the closing count ------------------------------------------------------------------------


def _cases(path):
    """(passed, failed, skipped) of a JUnit file: its test cases, or its failure counts when it
    names no case. A file that cannot be read as XML is one failure."""
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError as e:
        print(f"{path}: not a JUnit file ({e}); counted as one failure", file=sys.stderr)
        return 0, 1, 0
    suites = [root] if root.tag == "testsuite" else list(root.iter("testsuite"))
    passed = failed = skipped = 0
    for suite in suites:
        cases = list(suite.iter("testcase"))
        if not cases:
            failed += int(suite.get("failures", 0)) + int(suite.get("errors", 0))
        for case in cases:
            if case.find("failure") is not None or case.find("error") is not None:
                failed += 1
            elif case.find("skipped") is not None or case.get("status") in ("notrun", "disabled"):
                skipped += 1
            else:
                passed += 1
    return passed, failed, skipped


def _ctest_with_suites(ctest_xml, suites_dir):
    """ctest's file, where each test that wrote a suite file of its own counts by that file."""
    passed = failed = skipped = 0
    root = ET.parse(ctest_xml).getroot()
    for case in root.iter("testcase"):
        own = Path(suites_dir) / f"{case.get('name')}.xml"
        ctest_failed = case.find("failure") is not None or case.get("status") == "fail"
        if own.exists():
            p, f, s = _cases(own)
            if ctest_failed and f == 0:
                f = 1  # it wrote its cases and still failed (ended badly afterwards)
        elif case.find("skipped") is not None or case.get("status") in ("notrun", "disabled"):
            p, f, s = 0, 0, 1
        else:
            p, f, s = (0, 1, 0) if ctest_failed else (1, 0, 0)
        passed, failed, skipped = passed + p, failed + f, skipped + s
    return passed, failed, skipped


def total(args):
    passed = failed = skipped = 0
    for path in args.unit or []:
        p, f, s = _cases(path) if Path(path).exists() else (0, 1, 0)
        passed, failed, skipped = passed + p, failed + f, skipped + s
    for ctest_xml, suites in zip(args.ctest or [], args.suites or []):
        p, f, s = _ctest_with_suites(ctest_xml, suites) if Path(ctest_xml).exists() else (0, 1, 0)
        passed, failed, skipped = passed + p, failed + f, skipped + s
    if args.step_failed and failed == 0:
        failed = 1  # a build step failed before its tests could run
    line = f"{passed} passed, {failed} failed" + (f", {skipped} skipped" if skipped else "")
    print(line)
    return 1 if failed or passed == 0 else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="verb", required=True)
    t = sub.add_parser("total")
    t.add_argument("--unit", action="append", help="a JUnit file counted by its cases")
    t.add_argument("--ctest", action="append", help="ctest's JUnit file of a Windows build")
    t.add_argument("--suites", action="append", help="the folder of that build's suite files")
    t.add_argument("--step-failed", action="store_true", help="a build step failed")
    args = parser.parse_args()
    return total(args)


if __name__ == "__main__":
    sys.exit(main())
