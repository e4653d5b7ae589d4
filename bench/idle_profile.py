#!/usr/bin/env python3
"""Where the idle Tappero.exe spends its wake-ups: per thread, under Wine in Xvfb.

Starts the logging game window and Tappero.exe (Key F, Key2 G, hotkey F6), gives the game the
focus and, with no key held, samples every thread of Tappero's process (wake-ups per second from
the kernel's context switch counts, CPU in % of one core) and the wineserver's CPU, with the
automation off and on, several rounds each; prints the medians and whether the main window
was showing (a hidden one draws no banner and costs far less). Then times hotkey release to the
first click (F held, F6 tapped), as the benchmark does, and the wineserver alone.

    idle_profile.py --tappero Tappero.exe --target GameTarget.exe --query WinQuery.exe --workdir DIR
                    [--rounds 5] [--seconds 5] [--display 70] [--reuse-prefix] [--shots DIR]

CPU comes from schedstat (nanoseconds); the clock ticks of /proc/<pid>/stat are 10 ms coarse.

Threads are named by what the kernel knows: the Windows main thread is the process's first
task; the others are listed by their order of creation (Wine's own threads among them).
"""

import argparse
import os
import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))
from run_bench import Bench  # noqa: E402
from e2e_session import E2ESession, median  # noqa: E402
from wine_session import exe_arch, linux_pids  # noqa: E402


def task_sample(pid):
    """tid -> (comm, CPU nanoseconds, context switches) for every thread of a process. The CPU
    time comes from schedstat, exact where the clock ticks of stat are 10 ms coarse."""
    result = {}
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            stat = (task / "stat").read_text()
            comm = stat[stat.index("(") + 1:stat.rindex(")")]
            cpu_ns = int((task / "schedstat").read_text().split()[0])
            switches = 0
            for line in (task / "status").read_text().splitlines():
                if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                    switches += int(line.split()[1])
            result[int(task.name)] = (comm, cpu_ns, switches)
        except (OSError, ValueError):
            continue
    return result


def process_cpu_ns(pid):
    return sum(sample[1] for sample in task_sample(pid).values())


def measure(session, seconds):
    """One sample: per-thread wake-ups/s and CPU %, the process's totals and the wineserver's CPU %."""
    pids = linux_pids("Tappero.exe", session.prefix)
    # The exe runs in the Wine process that has most threads.
    pid = max(pids, key=lambda p: len(list(Path(f"/proc/{p}/task").iterdir())))
    server = session.wineserver_pid()
    before, server_before, t0 = task_sample(pid), process_cpu_ns(server), time.monotonic()
    time.sleep(seconds)
    after, server_after, elapsed = task_sample(pid), process_cpu_ns(server), time.monotonic() - t0
    threads = {}
    for tid, (comm, cpu, switches) in after.items():
        if tid in before:
            threads[tid] = (comm, (switches - before[tid][2]) / elapsed, 1e-7 * (cpu - before[tid][1]) / elapsed)
    total_wakes = sum(t[1] for t in threads.values())
    total_cpu = sum(t[2] for t in threads.values())
    return pid, threads, total_wakes, total_cpu, 1e-7 * (server_after - server_before) / elapsed


def shown(session):
    """Which of Tappero's windows are visible: a hidden main window draws no banner."""
    return {cls: (session.find(cls) or {}).get("visible") for cls in ("TZelmarTappero1", "TForm2")}


def report(label, samples):
    pid = samples[0][0]
    tids = sorted(samples[0][1])
    print(f"\n## Automation {label}: medians of {len(samples)} samples")
    print("| thread (Linux tid) | wake-ups/s | CPU % of one core |")
    print("|---|---|---|")
    for tid in tids:
        wakes = [s[1][tid][1] for s in samples if tid in s[1]]
        cpu = [s[1][tid][2] for s in samples if tid in s[1]]
        name = "main (GUI)" if tid == pid else f"+{tid - pid}"
        print(f"| {name} ({samples[0][1][tid][0]}) | {median(wakes):.0f} | {median(cpu):.2f} |")
    print(f"| **process** | {median([s[2] for s in samples]):.0f} | {median([s[3] for s in samples]):.2f} |")
    print(f"| **wineserver** | | {median([s[4] for s in samples]):.2f} |")
    print(f"(process CPU per sample: {', '.join(f'{s[3]:.2f}' for s in samples)})")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tappero", required=True)
    parser.add_argument("--target", required=True)
    parser.add_argument("--query", required=True)
    parser.add_argument("--workdir", required=True)
    parser.add_argument("--display", type=int, default=70)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=5.0)
    parser.add_argument("--latency-rounds", type=int, default=10)
    parser.add_argument("--reuse-prefix", action="store_true")
    parser.add_argument("--shots", help="folder for screenshots of the window taken after the samples")
    args = parser.parse_args()
    with E2ESession(args.workdir, exe_arch(args.tappero), query_exe=args.query, target_exe=args.target,
                    display=args.display, fresh=not args.reuse_prefix) as session:
        bench = Bench(session, args)
        bench.target = session.start_target((20, 150, 440, 500))
        app = bench.start_tappero(10)
        bench.focus_target()
        time.sleep(2.0)
        results = {}
        for label in ("off", "on"):
            if label == "on":
                bench.tap_f6()
            time.sleep(1.0)
            results[label] = [measure(session, args.seconds) for _ in range(args.rounds)]
            print(f"windows after the samples with the automation {label}:", shown(session))
            if label == "on":
                bench.tap_f6()
        if args.shots:
            # The banner must be seen moving while the figures are taken.
            for i in range(3):
                session.screenshot(Path(args.shots) / f"idle-{i}.png", box=(520, 240, 240, 380))
                time.sleep(0.3)
        for label, samples in results.items():
            report(label, samples)
        if args.latency_rounds:
            latencies = bench.release_to_first_click(rounds=args.latency_rounds)
            print("windows after the latency rounds:", shown(session))
            if args.shots:
                session.screenshot(Path(args.shots) / "after-latency.png")
            if latencies:
                print(f"\nHotkey release to first click: median {statistics.median(latencies):.2f} ms, "
                      f"max {max(latencies):.2f} ms of {len(latencies)}")
            else:
                print("\nHotkey release to first click: no click seen")
        print(f"Load average (1 min) at the end: {os.getloadavg()[0]:.2f}")
        bench.stop_tappero(app)
        # What the wineserver costs anyway, with only the game window running.
        time.sleep(1.0)
        server = session.wineserver_pid()
        alone = []
        for _ in range(args.rounds):
            before, t0 = process_cpu_ns(server), time.monotonic()
            time.sleep(args.seconds)
            alone.append(1e-7 * (process_cpu_ns(server) - before) / (time.monotonic() - t0))
        print(f"Wineserver alone, Tappero closed: {median(alone):.2f} % (median of {len(alone)})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
