#!/usr/bin/env python3
"""Runs the libFuzzer targets of the parsers, one after the other, and reports each as a case.

    run_fuzz.py --fuzzers build/fuzz/fuzzers --seconds 5 [--junit FILE] [--work DIR] [TARGET...]

Each target starts from its seeds in tests/fuzz/corpus/<name> and from what its earlier runs found
(kept under --work, default build/fuzz/work), runs for --seconds, and passes when libFuzzer ends
without a crash, a hang (an input taking over --timeout seconds, 10 by default), a leak, a
sanitizer report or a broken property. A failing input is left in --work/<name>/ as crash-*, timeout-* or leak-*; replay it
with `build/fuzz/fuzzers/fuzz_<name> FILE`. The figures (executions, coverage) go into the case's
detail. A long run: run_fuzz.py --fuzzers build/fuzz/fuzzers --seconds 600; under nice -n 19 on a
shared machine add --timeout 120, since libFuzzer's time limit is wall-clock time.
"""

import argparse
import re
import shutil
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parents[1] / "tools" / "harness"))
from report import Report  # noqa: E402

TARGETS = ("settings", "manifest", "version", "script", "utf8")
DICTIONARIES = {"settings": "settings.dict", "manifest": "settings.dict"}


def run_target(name, fuzzers, work, seconds, timeout):
    binary = Path(fuzzers) / f"fuzz_{name}"
    found = Path(work) / name / "corpus"
    artifacts = Path(work) / name
    found.mkdir(parents=True, exist_ok=True)
    for old in artifacts.glob("*-*"):
        if old.is_file() and old.name.split("-")[0] in ("crash", "timeout", "leak", "oom"):
            old.unlink()
    cmd = [str(binary), f"-max_total_time={seconds}", f"-timeout={timeout}", "-rss_limit_mb=2560", "-print_final_stats=1",
           f"-artifact_prefix={artifacts}/", str(found), str(HERE / "corpus" / name)]
    if name in DICTIONARIES:
        cmd.insert(1, f"-dict={HERE / DICTIONARIES[name]}")
    started = time.monotonic()
    out = subprocess.run(cmd, capture_output=True, text=True, errors="replace", timeout=seconds + 10 * timeout + 300)
    took = time.monotonic() - started
    log = out.stderr
    (artifacts / "last-run.log").write_text(log)
    runs = re.search(r"stat::number_of_executed_units: (\d+)", log)
    cov = re.findall(r"cov: (\d+) ft: (\d+)", log)
    figures = "%s executions in %.0f s, coverage %s edges / %s features, corpus %d inputs" % (
        runs.group(1) if runs else "?", took, cov[-1][0] if cov else "?", cov[-1][1] if cov else "?",
        len(list(found.iterdir())))
    failures = [p.name for p in artifacts.iterdir() if p.is_file() and p.name.split("-")[0] in
                ("crash", "timeout", "leak", "oom")]
    ok = out.returncode == 0 and not failures
    if not ok:
        tail = "\n".join(line for line in log.splitlines() if "ERROR" in line or "property" in line
                         or "SUMMARY" in line)[-2000:]
        return False, f"{figures}; exit code {out.returncode}, left {failures}\n{tail}", took
    return True, figures, took


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--fuzzers", required=True, help="the folder of the fuzz_* executables")
    ap.add_argument("--seconds", type=int, default=5, help="how long each target runs")
    ap.add_argument("--work", default=str(HERE.parents[1] / "build" / "fuzz" / "work"))
    ap.add_argument("--timeout", type=int, default=10,
                    help="seconds one input may take before it counts as a hang; libFuzzer measures wall time, so "
                    "a run under nice -n 19 on a busy machine needs more (120)")
    ap.add_argument("--junit")
    ap.add_argument("targets", nargs="*", help="which targets (default: all)")
    args = ap.parse_args()
    targets = args.targets or TARGETS
    report = Report("fuzz", args.junit)
    for name in targets:
        if name not in TARGETS:
            report.add(f"fuzz_{name}", False, f"no such target; there are {', '.join(TARGETS)}")
            continue
        if not shutil.which(str(Path(args.fuzzers) / f"fuzz_{name}")):
            report.add(f"fuzz_{name}", False, f"{args.fuzzers}/fuzz_{name} is not built (cmake --preset fuzz)")
            continue
        ok, detail, took = run_target(name, args.fuzzers, args.work, args.seconds, args.timeout)
        report.add(f"fuzz_{name} runs {args.seconds} s without a finding", ok, detail, took)
    return report.finish()


if __name__ == "__main__":
    sys.exit(main())
