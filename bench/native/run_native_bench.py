#!/usr/bin/env python3
"""Measures the native Linux build under Xvfb and prints one Markdown table, with xdotool as the
reference in the same run.

- the intervals between the clicks that an observer window receives while a trigger key is held
  physically (through Xvfb's own keyboard) at Delay 1, 10 and 50: median and 99th percentile of
  the error against Delay, and the share of intervals shorter than Delay and than Delay - 0.1 ms;
  the same for `xdotool click --repeat N --delay D`;
- the time from the on/off hotkey's release to the first click of a held trigger, both as the
  observer window receives them;
- the CPU that clicking at Delay 10 costs, and the idle CPU (switched on, nothing held) with the
  window visible and covered by a full-screen window, of the process and of the X server, and the
  process's wake-ups; and, over the same seconds beside it, the floor: what a bare window that
  animates a banner strip 60 times a second costs on the same machine (tappero_idle_floor).

The subject is the native `tappero` (--tappero) or, with --subject probe, the platform's click
probe: a window of the same host whose input timer clicks and waits as the program's does, which
tells the platform's share of the figures.

    run_native_bench.py --probe tappero_click_probe --floor tappero_idle_floor --observer tappero_observer --hands tappero_hands
                        [--tappero tappero] [--subject probe|tappero] --workdir DIR
"""

import argparse
import contextlib
import os
import resource
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools" / "harness"))
from busy import BusyLoops, CpuSteal, RealtimeKit, granted  # noqa: E402
from x_session import Hands, Observer, XSession  # noqa: E402

DELAYS = (1, 10, 50)
HOLD_SECONDS = {1: 2.0, 10: 3.0, 50: 5.0}
CPU_DELAY = 10
IDLE_SECONDS = 10.0
LATENCY_ROUNDS = 30
BUSY_DELAY = 10
BUSY_LOOPS_PER_CORE = 4
VK_F = 70
CLK_TCK = os.sysconf("SC_CLK_TCK")


def percentile(values, q):
    if not values:
        return float("nan")
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(q * len(ordered)))]


def interval_stats(times, delay):
    """(intervals, median error, p99 error, % shorter than Delay, % shorter than Delay - 0.1), ms."""
    gaps = [(b - a) * 1000 for a, b in zip(times, times[1:])]
    if not gaps:
        return 0, float("nan"), float("nan"), float("nan"), float("nan")
    errors = [gap - delay for gap in gaps]
    short = 100.0 * sum(1 for gap in gaps if gap < delay) / len(gaps)
    too_short = 100.0 * sum(1 for gap in gaps if gap < delay - 0.1) / len(gaps)
    return len(gaps), statistics.median(errors), percentile(errors, 0.99), short, too_short


def fmt(stats):
    n, med, p99, _, _ = stats
    return "no clicks" if n == 0 else f"{med:+.3f} / {p99:+.2f} ms ({n} intervals)"


def cpu_seconds(pid):
    """CPU time of all the process's threads, to the nanosecond (/proc's tick counts are too coarse for
    an idle program)."""
    total = 0
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            total += int((task / "schedstat").read_text().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass  # a thread that ended meanwhile
    return total / 1e9


def wakeups(pid):
    """How often the process's threads went to sleep and woke again."""
    total = 0
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            for line in (task / "status").read_text().splitlines():
                if line.startswith("voluntary_ctxt_switches:"):
                    total += int(line.split()[1])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total


class Bench:
    def __init__(self, session, args):
        self.s = session
        self.args = args
        self.observer = Observer(args.observer, session.env)
        self.hands = Hands(args.hands, session.env)
        self.app = None

    def start_subject(self, delay, on, player=False, log=subprocess.DEVNULL):
        self.stop_subject()
        if self.args.subject == "probe":
            command = [self.args.probe, "--key", str(VK_F), "--delay", str(delay)] + (["--on"] if on else [])
            window_class = "TTapperoClickProbe"
        else:
            text = ("[Settings]\r\nDelay={0}\r\nDelay2={0}\r\nSkin=Autumn\r\nCheckBox1=1\r\nCheckBox2=0\r\n"
                    "CheckBox4=1\r\nKey=70\r\nKey2=71\r\nfastawpkey=0\r\nglobalkey=117\r\n").format(delay)
            self.s.write_settings(text)
            command = [self.args.tappero]
            window_class = "TZelmarTappero1"
        start = self.s.start_program_as_player if player else self.s.start_program
        self.app = start(command, stdout=subprocess.DEVNULL, stderr=log)
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            if self.s.xdotool("search", "--onlyvisible", "--classname", window_class, check=False).strip():
                break
            time.sleep(0.05)
        else:
            raise RuntimeError("the subject's window did not show")
        # The pointer over the observer, away from the subject's window.
        self.s.xdotool("mousemove", 5, 5)
        time.sleep(0.5)
        if on and self.args.subject == "tappero":  # the program starts switched off
            self.hands.do("key F6 down")
            self.hands.do("key F6 up")
            time.sleep(0.2)

    def stop_subject(self):
        if self.app is not None:
            self.app.terminate()
            self.app.wait(10)
            self.app = None

    def held_clicks(self, delay, measure_cpu=False):
        down = self.hands.do("key f down")
        if measure_cpu:
            time.sleep(0.5)
            before, t0 = cpu_seconds(self.app.pid), time.monotonic()
            server0 = cpu_seconds(self.s.xvfb.pid)
            time.sleep(HOLD_SECONDS[delay] - 1.0)
            elapsed = time.monotonic() - t0
            self.hold_cpu = (100 * (cpu_seconds(self.app.pid) - before) / elapsed,
                             100 * (cpu_seconds(self.s.xvfb.pid) - server0) / elapsed)
            time.sleep(0.5)
        else:
            time.sleep(HOLD_SECONDS[delay])
        up = self.hands.do("key f up")
        time.sleep(0.3)
        presses = self.observer.presses(after=down, before=up)
        self.after_release = len(self.observer.presses(after=up + (delay + 2) / 1000))
        return presses

    def xdotool_clicks(self, delay, measure_cpu=False):
        count = min(400, max(20, int(HOLD_SECONDS[delay] * 1000 / (delay + 1))))
        start = time.monotonic()
        children = resource.getrusage(resource.RUSAGE_CHILDREN)
        server0 = cpu_seconds(self.s.xvfb.pid)
        self.s.xdotool("click", "--repeat", count, "--delay", delay, 1)
        elapsed = time.monotonic() - start
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        if measure_cpu:
            used = (after.ru_utime - children.ru_utime) + (after.ru_stime - children.ru_stime)
            self.xdotool_cpu = (100 * used / elapsed, 100 * (cpu_seconds(self.s.xvfb.pid) - server0) / elapsed)
        time.sleep(0.3)
        return self.observer.presses(after=start)

    def hotkey_answers(self):
        answers = []
        for _ in range(LATENCY_ROUNDS):
            self.hands.do("key f down")
            time.sleep(0.1)
            self.hands.do("key F6 down")
            time.sleep(0.05)
            self.hands.do("key F6 up")
            sent = self.hands.sent
            time.sleep(0.15)
            self.hands.do("key f up")
            self.hands.do("key F6 down")
            time.sleep(0.05)
            self.hands.do("key F6 up")
            time.sleep(0.1)
            # The release as the game window saw it, on the same path as the clicks after it; read
            # once the window has logged it (a round it did not see is left out, as on Windows).
            seen = [t for kind, what, t in self.observer.events(after=sent) if kind == "keyup" and what == "F6"]
            if not seen:
                continue
            clicks = self.observer.presses(after=seen[0])
            if clicks:
                answers.append((clicks[0] - seen[0]) * 1000)
        return answers

    def idle_cpu(self, *pids):
        """For each process: its CPU and its wake-ups a second; and the X server's CPU, all over the
        same IDLE_SECONDS."""
        time.sleep(1.0)
        before = [(cpu_seconds(pid), wakeups(pid)) for pid in pids]
        server0, t0 = cpu_seconds(self.s.xvfb.pid), time.monotonic()
        time.sleep(IDLE_SECONDS)
        elapsed = time.monotonic() - t0
        server = 100 * (cpu_seconds(self.s.xvfb.pid) - server0) / elapsed
        return [(100 * (cpu_seconds(pid) - cpu) / elapsed, server, (wakeups(pid) - woke) / elapsed)
                for pid, (cpu, woke) in zip(pids, before)]

    def idle_figures(self):
        """The subject idle with its window visible, alone and beside a bare window that animates a
        banner strip (the least any such window costs here; measured over the same seconds, since
        this machine's costs move from minute to minute), and covered by a full-screen window."""
        [visible] = self.idle_cpu(self.app.pid)
        floor = self.s.start_program([self.args.floor])
        try:
            beside, strip = self.idle_cpu(self.app.pid, floor.pid)
        finally:
            floor.terminate()
            floor.wait(10)
        cover = self.s.start_program([self.args.floor, "--cover"])
        try:
            [covered] = self.idle_cpu(self.app.pid)
        finally:
            cover.terminate()
            cover.wait(10)
        self.stop_subject()
        return visible, beside, strip, covered

    def busy_rows(self):
        """Every core busy, as a game keeps it: the program's clicks at Delay 10 and xdotool's under
        the same busy loops, as this user, and where this is root as an ordinary user (with no grant,
        then with the desktop's RealtimeKit where it can be started here); each with the scheduling
        the program said it got."""
        if self.args.subject != "tappero":
            return []
        runs = [("this user", False, None)]
        if os.geteuid() == 0:
            runs += [("an ordinary user (nobody)", True, None), ("an ordinary user with RealtimeKit", True, "rtkit")]
        rows = []
        for who, player, service in runs:
            log_path = self.s.workdir / f"stderr-busy-{len(rows)}.txt"
            with RealtimeKit() if service else contextlib.nullcontext() as rtkit:
                if service and not rtkit.running:
                    rows.append((who, f"not run: RealtimeKit could not start ({rtkit.why})", None, None, 0))
                    continue
                with open(log_path, "wb") as log:
                    self.start_subject(BUSY_DELAY, on=True, player=player, log=log)
                    with BusyLoops(BUSY_LOOPS_PER_CORE * os.cpu_count()), CpuSteal() as stolen:
                        time.sleep(0.5)
                        presses = self.held_clicks(BUSY_DELAY)
                        reference_start = time.monotonic()
                        reference = self.xdotool_clicks(BUSY_DELAY)
                        reference_seconds = time.monotonic() - reference_start - 0.3  # less its own pause
                        load = os.getloadavg()[0]
                    self.stop_subject()
            subject = (len(presses) / HOLD_SECONDS[BUSY_DELAY], interval_stats(presses, BUSY_DELAY))
            xdotool = (len(reference) / reference_seconds, interval_stats(reference, BUSY_DELAY))
            rung = granted(log_path).removeprefix("tappero: clicks run at ") or "(said nothing)"
            rows.append((who, rung, subject, xdotool, (load, stolen.percent)))
        return rows

    def run(self):
        self.busy = self.busy_rows()
        if self.args.busy_only:
            self.print_busy()
            return
        results = {}
        for delay in DELAYS:
            self.start_subject(delay, on=True)
            subject = interval_stats(self.held_clicks(delay, measure_cpu=delay == CPU_DELAY), delay)
            late = self.after_release
            reference = interval_stats(self.xdotool_clicks(delay, measure_cpu=delay == CPU_DELAY), delay)
            results[delay] = (subject, reference, late)
        self.start_subject(10, on=False)
        self.answers = self.hotkey_answers()
        self.hands.do("key F6 down")
        self.hands.do("key F6 up")
        time.sleep(0.2)
        self.idle = self.idle_figures()
        self.print_table(results)

    def print_table(self, results):
        def short(stats):
            return f"{stats[3]:.0f} % / {stats[4]:.0f} %"

        name = "tappero (native)" if self.args.subject == "tappero" else "click probe (native platform)"
        print()
        print(f"| Measure (Xvfb, shared 2-core machine) | {name} | xdotool |")
        print("|---|---|---|")
        for delay, (subject, reference, late) in results.items():
            print(f"| Click interval error at Delay {delay} ms, median / p99 | {fmt(subject)} | {fmt(reference)} |")
            print(f"| Intervals shorter than Delay / than Delay - 0.1 ms, at Delay {delay} ms | {short(subject)} "
                  f"| {short(reference)} |")
            print(f"| Clicks after the release, at Delay {delay} ms | {late} | |")
        if self.answers:
            print(f"| Hotkey release to first click, median / max of {len(self.answers)} | "
                  f"{statistics.median(self.answers):.2f} / {max(self.answers):.2f} ms | |")
        else:
            print("| Hotkey release to first click | no click seen | |")
        print(f"| CPU while holding the key at Delay {CPU_DELAY}: process + X server, % of one core | "
              f"{self.hold_cpu[0]:.2f} % + {self.hold_cpu[1]:.2f} % | {self.xdotool_cpu[0]:.2f} % + "
              f"{self.xdotool_cpu[1]:.2f} % |")
        visible, beside, strip, covered = self.idle

        def idle(figures, server=True):
            cpu = f"{figures[0]:.2f} %" + (f" + {figures[1]:.2f} %" if server else "")
            return f"{cpu}, {figures[2]:.0f} wake-ups/s"

        print(f"| Idle over {IDLE_SECONDS:.0f} s, switched on, window visible: CPU process + X server | "
              f"{idle(visible)} | |")
        print(f"| Same, beside a bare window animating a 217 x 25 strip 60 times a second, over the same seconds: "
              f"CPU of each process | {idle(beside, False)} | bare window: {idle(strip, False)} |")
        print(f"| Idle, window covered by a full-screen window (a game) | {idle(covered)} | |")
        self.print_busy()
        print(f"| Machine load average at the end (1 min) | {os.getloadavg()[0]:.2f} | |")

    def print_busy(self):
        if self.args.busy_only:
            print()
            print("| Measure (Xvfb, shared 2-core machine) | tappero (native) | xdotool |")
            print("|---|---|---|")
        for who, rung, subject, xdotool, load in self.busy:
            label = (f"Every core busy: {BUSY_LOOPS_PER_CORE} busy loops per core, Delay {BUSY_DELAY} ms, as {who}: "
                     f"clicks/s, interval error median / p99")
            if subject is None:
                print(f"| {label} | {rung} | |")
                continue

            def busy(figures):
                per_second, stats = figures
                return f"{per_second:.1f} clicks/s, {fmt(stats)}"

            print(f"| {label} (load {load[0]:.1f}, host's steal {load[1]:.0f} %) | {busy(subject)}; {rung} "
                  f"| {busy(xdotool)} |")

    def close(self):
        self.stop_subject()
        self.observer.close()
        self.hands.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--floor", required=True, help="tappero_idle_floor")
    parser.add_argument("--observer", required=True)
    parser.add_argument("--hands", required=True)
    parser.add_argument("--tappero")
    parser.add_argument("--subject", choices=("probe", "tappero"), help="the program itself where --tappero is given")
    parser.add_argument("--workdir", required=True)
    parser.add_argument("--busy-only", action="store_true", help="only the rows with every core busy")
    args = parser.parse_args()
    for name in ("probe", "floor", "observer", "hands", "tappero"):
        if getattr(args, name):
            setattr(args, name, str(Path(getattr(args, name)).resolve()))
    args.subject = args.subject or ("tappero" if args.tappero else "probe")
    if args.subject == "tappero" and not args.tappero:
        parser.error("--subject tappero needs --tappero")
    with XSession(args.workdir) as session:
        bench = Bench(session, args)
        try:
            bench.run()
        finally:
            bench.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
