#!/usr/bin/env python3
"""Measures the real Tappero.exe under Wine in Xvfb and prints one Markdown table.

Side by side in one run, on the exe's own architecture:
- the interval between the clicks that the logging game window sees at Delay 1, 10 and 50: the
  median and 99th percentile of its error against Delay, and the share of intervals shorter than
  Delay and than Delay - 0.1 ms; the same for `xdotool click --repeat N --delay D` as the
  reference;
- the time from a hotkey's release to the first click;
- the CPU that holding the key at Delay 10 costs (Tappero's process and the wineserver, % of one
  core), beside what xdotool and the wineserver cost for the same clicks;
- the idle program, automation on and nothing held: CPU (process + wineserver) and wake-ups of the
  process with the main window visible and minimised, and with the automation off;
- the floors that Wine itself sets (WineFloor.exe): the intervals of clicks sent on an exact beat
  (a busy wait) by a program with a low-level mouse hook, as Tappero has one; an empty program
  whose window timer ticks at the banner's pace, and the same drawing a scrolling strip at each
  tick (also beside the idle Tappero, over the same seconds); how late a high-resolution timer
  wakes; what one synthesized mouse event costs with such a hook;
- the start-up time to a visible window, and the exe's size.

    run_bench.py --tappero Tappero.exe --target GameTarget.exe --query WinQuery.exe
                 --floor WineFloor.exe --workdir DIR

The figures are Wine-on-Linux figures from a shared machine; Windows' own timing differs.
"""

import argparse
import json
import os
import resource
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))
from e2e_session import E2ESession, hook_events, intervals, median, percentile  # noqa: E402
from wine_session import context_switches, cpu_ns, exe_arch, linux_pids  # noqa: E402
from busy import BusyLoops, CpuSteal  # noqa: E402  (e2e_session puts tools/harness on the path)

MAIN_CLASS = "TZelmarTappero1"
TARGET_BOX = (20, 150, 440, 500)
VK_F, VK_F6 = 70, 117
DELAYS = (1, 10, 50)
# Long enough for some 400 intervals at each delay: a p99 of 80 intervals is their worst one or two,
# which says more about one stall of the machine than about the program.
HOLD_SECONDS = {1: 2.0, 10: 5.0, 50: 20.0}
CPU_DELAY = 10
BUSY_DELAY, BUSY_LOOPS_PER_CORE = 10, 4
CPU_SECONDS = 10.0
LATENCY_ROUNDS = 10
STARTUP_ROUNDS = 5
# The banner's window timer: 15 ms, which Windows' 15.6 ms clock makes 64 ticks a second.
DISPLAY_TIMER_MS = 15


def settings(delay):
    return ("[Settings]\r\nDelay={0}\r\nDelay2={0}\r\nSkin=Autumn\r\nCheckBox1=1\r\nCheckBox2=0\r\n"
            "CheckBox4=1\r\nKey=70\r\nKey2=71\r\nfastawpkey=0\r\nglobalkey=117\r\n").format(delay)


def rate(times):
    """Clicks a second over their own span (times in ms)."""
    return 1000.0 * (len(times) - 1) / (times[-1] - times[0]) if len(times) > 1 else 0.0


def interval_stats(times, delay):
    """(clicks, median error, p99 error, % shorter than Delay, % shorter than Delay - 0.1 ms)."""
    gaps = intervals(times)
    errors = [gap - delay for gap in gaps]
    short = 100.0 * sum(1 for gap in gaps if gap < delay) / len(gaps) if gaps else float("nan")
    too_short = 100.0 * sum(1 for gap in gaps if gap < delay - 0.1) / len(gaps) if gaps else float("nan")
    return len(times), median(errors), percentile(errors, 0.99), short, too_short


class Span:
    """CPU (% of one core) of some Linux processes and of the wineserver, and the processes'
    wake-ups per second, over the time between start() and stop()."""

    def __init__(self, pids, server):
        self.pids, self.server = pids, server

    def sample(self):
        return (sum(cpu_ns(p) for p in self.pids), cpu_ns(self.server) if self.server else 0,
                sum(context_switches(p) for p in self.pids), time.monotonic())

    def start(self):
        self.before = self.sample()
        return self

    def stop(self):
        after = self.sample()
        elapsed = after[3] - self.before[3]
        return (1e-7 * (after[0] - self.before[0]) / elapsed, 1e-7 * (after[1] - self.before[1]) / elapsed,
                (after[2] - self.before[2]) / elapsed)


class Bench:
    def __init__(self, session, args):
        self.s = session
        self.args = args
        self.target = None
        self.startups = []
        self.first_switches = []
        self.latencies = []
        self.idle_beside = None
        self.hold_cpu = self.xdotool_cpu = None
        self.idle = {}
        self.floor = {}
        self.cpu_without = None
        self.idle_window_hidden = False
        self.busy = None

    def start_tappero(self, delay):
        path = self.s.appdata() / "Tappeero" / "Settings.ini"
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(settings(delay), newline="")
        app = self.s.spawn(self.args.tappero, wait_class=MAIN_CLASS)
        window = app.wait_event("window", 30)
        if window is None:
            raise RuntimeError(f"Tappero showed no window: {app.events}")
        self.startups.append(window["ms"])
        return app

    def stop_tappero(self, app):
        self.s.query("close", MAIN_CLASS)
        if app.wait_event("exit", 15) is None:
            print("Tappero did not close within 15 s; killed", flush=True)
            self.s.query("kill", str(app.pid))
            app.wait_event("exit", 10)

    def focus_target(self):
        cx, cy = self.target.centre
        self.s.xdotool("mousemove", cx, cy, "click", 1)
        time.sleep(0.3)

    def tap_f6(self):
        self.s.xdotool("keydown", "F6")
        time.sleep(0.03)
        self.s.xdotool("keyup", "F6")
        time.sleep(0.1)

    def tappero_span(self):
        return Span(linux_pids("Tappero.exe", self.s.prefix), self.s.wineserver_pid())

    def tappero_clicks(self, delay, measure_cpu=False):
        start = self.target.last_time()
        self.s.xdotool("keydown", "f")
        if measure_cpu:
            # The middle of the hold: clicking and nothing else.
            time.sleep(0.5)
            span = self.tappero_span().start()
            time.sleep(HOLD_SECONDS[delay] - 1.0)
            self.hold_cpu = span.stop()
            time.sleep(0.5)
        else:
            time.sleep(HOLD_SECONDS[delay])
        self.s.xdotool("keyup", "f")
        time.sleep(0.3)
        events = self.target.events()
        down = hook_events(events, "KEYDOWN", injected=False, code=VK_F, after=start)[0]
        up = hook_events(events, "KEYUP", injected=False, code=VK_F, after=start)[-1]
        return hook_events(events, "LDOWN", injected=True, after=down, before=up)

    def xdotool_clicks(self, delay, measure_cpu=False):
        start = self.target.last_time()
        count = max(20, int(HOLD_SECONDS[delay] * 1000 / (delay + 1)))
        count = min(count, 400)
        cx, cy = self.target.centre
        self.s.xdotool("mousemove", cx, cy)
        children = resource.getrusage(resource.RUSAGE_CHILDREN)
        span = Span([], self.s.wineserver_pid()).start()
        self.s.xdotool("click", "--repeat", count, "--delay", delay, 1)
        _, server, _ = span.stop()
        elapsed = time.monotonic() - span.before[3]
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        if measure_cpu:
            used = (after.ru_utime - children.ru_utime) + (after.ru_stime - children.ru_stime)
            self.xdotool_cpu = (100.0 * used / elapsed, server)
        time.sleep(0.3)
        return hook_events(self.target.events(), "LDOWN", injected=False, after=start)

    def release_to_first_click(self, rounds=LATENCY_ROUNDS, back_off=True):
        """F held while off, then F6 pressed and released: the release switches on, and the held
        key's first click follows at the next tick."""
        latencies = []
        for _ in range(rounds):
            start = self.target.last_time()
            self.s.xdotool("keydown", "f")
            time.sleep(0.1)
            self.tap_f6()
            time.sleep(0.15)
            self.s.xdotool("keyup", "f")
            if back_off:
                self.tap_f6()
            time.sleep(0.1)
            events = self.target.events()
            release = hook_events(events, "KEYUP", injected=False, code=VK_F6, after=start)
            if not release:
                continue
            clicks = hook_events(events, "LDOWN", injected=True, after=release[0])
            if clicks:
                latencies.append(clicks[0] - release[0])
        return latencies

    def idle_cpu(self, expect_iconic=False):
        """CPU of Tappero's process and of the prefix's wineserver (% of one core), and Tappero's
        wake-ups per second, with nothing held."""
        if self.s.wineserver_pid() is None:
            return None
        # A hidden main window (the key chooser in front) draws no banner: such figures would
        # flatter the program.
        main = self.s.find(MAIN_CLASS) or {}
        if not main.get("visible", False) or main.get("iconic", False) != expect_iconic:
            self.idle_window_hidden = True
        span = self.tappero_span().start()
        time.sleep(CPU_SECONDS)
        return span.stop()

    def idle_beside_strip(self):
        """Tappero idle with its window visible, and Wine's window that draws a scrolling strip at
        each display tick, over the same seconds: this machine's costs move from minute to minute.
        The wineserver serves both, so only the processes are told apart."""
        if self.s.wineserver_pid() is None:
            return None
        floor = self.s.popen(self.args.floor, "strip", DISPLAY_TIMER_MS, CPU_SECONDS + 4)
        time.sleep(2.0)
        tappero = self.tappero_span().start()
        strip = Span(linux_pids("WineFloor.exe", self.s.prefix), None).start()
        time.sleep(CPU_SECONDS)
        figures = tappero.stop(), strip.stop()
        floor.wait(30)
        return figures

    def busy_row(self):
        """Every core busy, as a game keeps it: Tappero's clicks at Delay 10, then xdotool's and the
        exact-beat floor's, all under the same busy loops."""
        app = self.start_tappero(BUSY_DELAY)
        self.focus_target()
        self.release_to_first_click(rounds=1, back_off=False)  # switches on
        time.sleep(2.5)
        with BusyLoops(BUSY_LOOPS_PER_CORE * os.cpu_count()), CpuSteal() as stolen:
            time.sleep(0.5)
            tappero = self.tappero_clicks(BUSY_DELAY)
            reference = self.xdotool_clicks(BUSY_DELAY)
            floor = self.floor_times(BUSY_DELAY)
            load = os.getloadavg()[0]
        self.stop_tappero(app)
        return (load, stolen.percent), [(rate(times), interval_stats(times, BUSY_DELAY)) for times in (tappero, reference, floor)]

    def floor_times(self, delay):
        start = self.target.last_time()
        self.s.run(self.args.floor, "beat", delay, HOLD_SECONDS[delay], timeout=60)
        time.sleep(0.3)
        return hook_events(self.target.events(), "LDOWN", injected=True, after=start)

    def floor_beat(self, delay):
        """The clicks of a program that sends them on an exact beat, as the game window sees them."""
        return interval_stats(self.floor_times(delay), delay)

    def read_floor(self, out):
        for line in out.splitlines():
            try:
                self.floor.update(json.loads(line))
            except ValueError:
                continue

    def measure_floor(self):
        """What Wine costs any program: clicks on an exact beat, waits, a synthesized event, an idle
        window timer. Tappero is not running meanwhile: its hook would lengthen every event's way."""
        self.floor["beats"] = {delay: self.floor_beat(delay) for delay in DELAYS}
        _, out = self.s.run(self.args.floor, "waits", timeout=120)
        self.read_floor(out)
        # Clicks at the same pace as Tappero's at CPU_DELAY, measured in the middle as Tappero's are.
        clicks = self.s.popen(self.args.floor, "sendinput", CPU_DELAY, HOLD_SECONDS[CPU_DELAY], stdout=subprocess.PIPE)
        time.sleep(0.5)
        span = Span(linux_pids("WineFloor.exe", self.s.prefix), self.s.wineserver_pid()).start()
        time.sleep(HOLD_SECONDS[CPU_DELAY] - 1.0)
        self.floor["clicks_cpu"] = span.stop()
        out, _ = clicks.communicate(timeout=60)
        self.read_floor(out.decode("utf-8", "replace"))
        # A window with the display timer alone, and one that also draws a scrolling strip at each tick.
        for mode in ("timer", "strip"):
            floor = self.s.popen(self.args.floor, mode, DISPLAY_TIMER_MS, CPU_SECONDS + 4)
            time.sleep(2.0)
            span = Span(linux_pids("WineFloor.exe", self.s.prefix), self.s.wineserver_pid()).start()
            time.sleep(CPU_SECONDS)
            self.floor[f"{mode}_idle"] = span.stop()
            floor.wait(30)

    def run(self):
        self.target = self.s.start_target(TARGET_BOX)
        for _ in range(STARTUP_ROUNDS):
            # Closed, not killed: a killed process leaves the other programs' low-level hooks
            # deaf under Wine, and the game window times clicks with one.
            self.stop_tappero(self.start_tappero(50))
        self.focus_target()
        self.measure_floor()
        results = {}
        for delay in DELAYS:
            app = self.start_tappero(delay)
            self.focus_target()
            # A fresh process starts off; its first F6 switches on (the first cue is the slow one).
            self.first_switches += self.release_to_first_click(rounds=1, back_off=False)
            # Under Wine the first clicks of a session into a window that was there before
            # Tappero stall for about 2 s; that short hold above takes the stall, not the figures.
            time.sleep(2.5)
            tappero = self.tappero_clicks(delay, measure_cpu=delay == CPU_DELAY)
            reference = self.xdotool_clicks(delay, measure_cpu=delay == CPU_DELAY)
            results[delay] = (interval_stats(tappero, delay), interval_stats(reference, delay))
            if delay == CPU_DELAY:
                self.tap_f6()  # off again: the latency rounds switch on and off themselves
                self.latencies = self.release_to_first_click()
                self.tap_f6()  # on, for the idle measurements
                time.sleep(1.0)
                self.idle["on, window visible"] = self.idle_cpu()
                self.idle_beside = self.idle_beside_strip()
                self.s.query("show", MAIN_CLASS, "minimize")
                time.sleep(1.0)
                self.idle["on, window minimised"] = self.idle_cpu(expect_iconic=True)
                self.s.query("show", MAIN_CLASS, "restore")
                self.tap_f6()  # off
                time.sleep(1.0)
                self.idle["off, window visible"] = self.idle_cpu()
            self.stop_tappero(app)
        self.busy = self.busy_row()
        # What the wineserver costs anyway, with only the idle game window running.
        time.sleep(1.0)
        span = Span([], self.s.wineserver_pid()).start()
        time.sleep(CPU_SECONDS)
        self.cpu_without = span.stop()
        self.print_table(results)

    def print_table(self, results):
        def fmt(stats):
            n, med, p99, _, _ = stats
            if n < 3:
                return f"{n} clicks seen"
            return f"{med:+.2f} / {p99:+.2f} ms ({n} clicks)"

        def fmt_short(stats):
            n, _, _, short, too_short = stats
            return "" if n < 3 else f"{short:.0f} % / {too_short:.0f} %"

        def fmt_cpu(cpu):
            return "not measured" if cpu is None else f"{cpu[0]:.2f} % + {cpu[1]:.2f} %"

        def fmt_stat(name):
            value = self.floor.get(name)
            return "not measured" if not value else f"{value['median']:+.3f} / {value['p99']:+.3f} ms"

        size = Path(self.args.tappero).stat().st_size
        print()
        print(f"| Measure ({self.s.arch} exe, Wine 8 in Xvfb, shared 2-core machine) | Tappero.exe "
              "| Reference: xdotool click, or what Wine costs any program |")
        print("|---|---|---|")
        for delay in DELAYS:
            tappero, reference = results[delay]
            print(f"| Click interval error at Delay {delay} ms, median / p99 | {fmt(tappero)} | {fmt(reference)} |")
            print(f"| Intervals shorter than Delay / than Delay - 0.1 ms, at Delay {delay} ms "
                  f"| {fmt_short(tappero)} | {fmt_short(reference)} |")
            beat = self.floor.get("beats", {}).get(delay)
            if beat:
                print(f"| Wine's floor at Delay {delay} ms: clicks sent on an exact beat by a program with a low-level "
                      f"mouse hook: error median / p99; shorter than Delay / than Delay - 0.1 ms "
                      f"| | {fmt(beat)}; {fmt_short(beat)} |")
        if self.latencies:
            print(f"| Hotkey release to first click, median / max of {len(self.latencies)} | "
                  f"{median(self.latencies):.2f} / {max(self.latencies):.2f} ms | |")
        else:
            print("| Hotkey release to first click | no click seen | |")
        if self.first_switches:
            print(f"| Same, first switch after start (first cue), median / max of {len(self.first_switches)} | "
                  f"{median(self.first_switches):.2f} / {max(self.first_switches):.2f} ms | |")
        xdotool = ("not measured" if self.xdotool_cpu is None
                   else f"xdotool {self.xdotool_cpu[0]:.2f} % + wineserver {self.xdotool_cpu[1]:.2f} %")
        print(f"| CPU while holding the key at Delay {CPU_DELAY}: process + wineserver, % of one core "
              f"| {fmt_cpu(self.hold_cpu)} | {xdotool} |")
        if self.floor.get("clicks_cpu"):
            print(f"| Wine's floor: a program with a low-level mouse hook that only clicks every {CPU_DELAY} ms "
                  f"(SendInput, then Sleep): process + wineserver | | {fmt_cpu(self.floor['clicks_cpu'])} |")
        if self.busy:
            (load, stolen), ((ours, ours_stats), (xdo, xdo_stats), (beat, beat_stats)) = self.busy
            print(f"| Every core busy: {BUSY_LOOPS_PER_CORE} busy loops per core, Delay {BUSY_DELAY} ms (load {load:.1f}, "
                  f"host's steal {stolen:.0f} %): "
                  f"clicks/s, interval error median / p99 | {ours:.1f} clicks/s, {fmt(ours_stats)} "
                  f"| xdotool {xdo:.1f} clicks/s, {fmt(xdo_stats)}; exact-beat floor {beat:.1f} clicks/s, "
                  f"{fmt(beat_stats)} |")
        timer_idle = self.floor.get("timer_idle")
        for label, cpu in self.idle.items():
            reference = ""
            if label == "on, window visible" and timer_idle:
                reference = (f"empty program with a {DISPLAY_TIMER_MS} ms window timer: {fmt_cpu(timer_idle)}, "
                             f"{timer_idle[2]:.0f} wake-ups/s")
                strip_idle = self.floor.get("strip_idle")
                if strip_idle:
                    reference += (f"; the same drawing a 217 x 25 scrolling strip at each tick: {fmt_cpu(strip_idle)}, "
                                  f"{strip_idle[2]:.0f} wake-ups/s")
            if cpu is None:
                print(f"| Idle, automation {label} | not measured | {reference} |")
                continue
            print(f"| Idle over {CPU_SECONDS:.0f} s, automation {label}: CPU, process + wineserver; "
                  f"wake-ups of the process | {fmt_cpu(cpu)}; {cpu[2]:.0f} /s | {reference} |")
        if self.idle_beside:
            ours, strip = self.idle_beside
            print(f"| Same, beside Wine's window that draws a scrolling strip, over the same seconds: CPU of each "
                  f"process; wake-ups | {ours[0]:.2f} %; {ours[2]:.0f} /s | strip window {strip[0]:.2f} %; "
                  f"{strip[2]:.0f} /s |")
        if self.idle_window_hidden:
            print("| (The main window was not as the idle measurement wanted it: hidden, or not minimised.) | | |")
        if self.cpu_without is not None:
            print(f"| Same, Tappero not running: wineserver alone | {self.cpu_without[1]:.2f} % | |")
        print(f"| Wine's floor: a high-resolution waitable timer wakes late by, median / p99, for 1 ms "
              f"| | {fmt_stat('timer_1ms_late')} |")
        print(f"| Same, for 10 ms | | {fmt_stat('timer_10ms_late')} |")
        print(f"| Wine's floor: one synthesized mouse event (SendInput) with a low-level mouse hook in the "
              f"process, median / p99 | | {fmt_stat('sendinput')} |")
        print(f"| Start-up to visible window, median of {len(self.startups)} (warm prefix) | "
              f"{median(self.startups):.0f} ms | |")
        print(f"| Machine load average at the end (1 min) | {os.getloadavg()[0]:.2f} | |")
        print(f"| Tappero.exe size ({self.s.arch}, static, stripped) | {size:,} bytes ({size / 1024:.0f} KiB) | |")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tappero", required=True)
    parser.add_argument("--target", required=True)
    parser.add_argument("--query", required=True)
    parser.add_argument("--floor", required=True)
    parser.add_argument("--workdir", required=True)
    parser.add_argument("--display", type=int, default=99)
    parser.add_argument("--reuse-prefix", action="store_true", help="keep an existing Wine prefix (faster)")
    args = parser.parse_args()
    with E2ESession(args.workdir, exe_arch(args.tappero), query_exe=args.query, target_exe=args.target,
                    display=args.display, fresh=not args.reuse_prefix) as session:
        Bench(session, args).run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
