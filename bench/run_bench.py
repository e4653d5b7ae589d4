#!/usr/bin/env python3
"""Measures the real Tappero.exe under Wine in Xvfb and prints one Markdown table.

Side by side in one run: the interval between the clicks that the logging game window sees at
Delay 1, 10 and 50 (median and 99th percentile of the error against Delay), the same for
`xdotool click --repeat N --delay D` as the reference, the time from a hotkey's release to the
first click, the CPU that the idle program costs with the automation on (Tappero's process and
the wineserver, % of one core), the start-up time to a visible window, and the exe's size.

    run_bench.py --tappero Tappero.exe --target GameTarget.exe --query WinQuery.exe --workdir DIR

The figures are Wine-on-Linux figures from a shared machine; Windows' own timing differs.
"""

import argparse
import os
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))
from e2e_session import E2ESession, hook_events, intervals, median, percentile  # noqa: E402
from wine_session import context_switches, cpu_ticks, exe_arch, linux_pids  # noqa: E402

MAIN_CLASS = "TZelmarTappero1"
TARGET_BOX = (20, 150, 440, 500)
VK_F, VK_F6 = 70, 117
DELAYS = (1, 10, 50)
HOLD_SECONDS = {1: 2.0, 10: 3.0, 50: 4.0}
CPU_SECONDS = 10.0
LATENCY_ROUNDS = 10
STARTUP_ROUNDS = 5


def settings(delay):
    return ("[Settings]\r\nDelay={0}\r\nDelay2={0}\r\nSkin=Autumn\r\nCheckBox1=1\r\nCheckBox2=0\r\n"
            "CheckBox4=1\r\nKey=70\r\nKey2=71\r\nfastawpkey=0\r\nglobalkey=117\r\n").format(delay)


def error_stats(times, delay):
    errors = [gap - delay for gap in intervals(times)]
    return len(times), median(errors), percentile(errors, 0.99)


class Bench:
    def __init__(self, session, args):
        self.s = session
        self.args = args
        self.target = None
        self.startups = []
        self.first_switches = []
        self.idle_window_hidden = False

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

    def tappero_clicks(self, delay):
        start = self.target.last_time()
        self.s.xdotool("keydown", "f")
        time.sleep(HOLD_SECONDS[delay])
        self.s.xdotool("keyup", "f")
        time.sleep(0.3)
        events = self.target.events()
        down = hook_events(events, "KEYDOWN", injected=False, code=VK_F, after=start)[0]
        up = hook_events(events, "KEYUP", injected=False, code=VK_F, after=start)[-1]
        return hook_events(events, "LDOWN", injected=True, after=down, before=up)

    def xdotool_clicks(self, delay):
        start = self.target.last_time()
        count = max(20, int(HOLD_SECONDS[delay] * 1000 / (delay + 1)))
        count = min(count, 400)
        cx, cy = self.target.centre
        self.s.xdotool("mousemove", cx, cy)
        self.s.xdotool("click", "--repeat", count, "--delay", delay, 1)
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

    def idle_cpu(self):
        """CPU of Tappero's process and of the prefix's wineserver (% of one core), and Tappero's
        wake-ups per second (context switches of all its threads)."""
        pids = linux_pids("Tappero.exe", self.s.prefix)
        server = self.s.wineserver_pid()
        if server is None:
            return None

        def sample():
            return (sum(cpu_ticks(p) for p in pids), cpu_ticks(server), sum(context_switches(p) for p in pids))

        hz = os.sysconf("SC_CLK_TCK")
        # A hidden main window (the key chooser in front) draws no banner: such figures would
        # flatter the program.
        if pids:
            main = self.s.find(MAIN_CLASS) or {}
            self.idle_window_hidden = self.idle_window_hidden or not main.get("visible", False)
        before = sample()
        t0 = time.monotonic()
        time.sleep(CPU_SECONDS)
        elapsed = time.monotonic() - t0
        after = sample()
        return (100.0 * (after[0] - before[0]) / hz / elapsed, 100.0 * (after[1] - before[1]) / hz / elapsed,
                (after[2] - before[2]) / elapsed)

    def run(self):
        self.target = self.s.start_target(TARGET_BOX)
        for _ in range(STARTUP_ROUNDS):
            # Closed, not killed: a killed process leaves the other programs' low-level hooks
            # deaf under Wine, and the game window times clicks with one.
            self.stop_tappero(self.start_tappero(50))
        results = {}
        for delay in DELAYS:
            app = self.start_tappero(delay)
            self.focus_target()
            # A fresh process starts off; its first F6 switches on (the first cue is the slow one).
            self.first_switches += self.release_to_first_click(rounds=1, back_off=False)
            # Under Wine the first clicks of a session into a window that was there before
            # Tappero stall for about 2 s; that short hold above takes the stall, not the figures.
            time.sleep(2.5)
            tappero = self.tappero_clicks(delay)
            reference = self.xdotool_clicks(delay)
            results[delay] = (error_stats(tappero, delay), error_stats(reference, delay))
            if delay == 10:
                self.tap_f6()  # off again: the latency rounds switch on and off themselves
                self.latencies = self.release_to_first_click()
                self.tap_f6()  # on, for the idle measurement
                time.sleep(1.0)
                self.cpu_on = self.idle_cpu()
                self.tap_f6()  # off
                time.sleep(1.0)
                self.cpu_off = self.idle_cpu()
            self.stop_tappero(app)
        # What the wineserver costs anyway, with only the idle game window running.
        time.sleep(1.0)
        self.cpu_without = self.idle_cpu()
        self.print_table(results)

    def print_table(self, results):
        def fmt(stats):
            n, med, p99 = stats
            if n < 3:
                return f"{n} clicks seen"
            return f"{med:+.2f} / {p99:+.2f} ms ({n} clicks)"

        size = Path(self.args.tappero).stat().st_size
        print()
        print(f"| Measure ({self.s.arch} exe, Wine 8 in Xvfb, shared 2-core machine) | Tappero.exe "
              "| xdotool click (reference) |")
        print("|---|---|---|")
        for delay in DELAYS:
            tappero, reference = results[delay]
            print(f"| Click interval error at Delay {delay} ms, median / p99 | {fmt(tappero)} | {fmt(reference)} |")
        if self.latencies:
            print(f"| Hotkey release to first click, median / max of {len(self.latencies)} | "
                  f"{median(self.latencies):.2f} / {max(self.latencies):.2f} ms | |")
        else:
            print("| Hotkey release to first click | no click seen | |")
        if self.first_switches:
            print(f"| Same, first switch after start (first cue), median / max of {len(self.first_switches)} | "
                  f"{median(self.first_switches):.2f} / {max(self.first_switches):.2f} ms | |")
        for label, cpu in (("on", self.cpu_on), ("off", self.cpu_off)):
            if cpu is None:
                print(f"| Idle CPU, automation {label} | not measured | |")
            else:
                print(f"| Idle CPU over {CPU_SECONDS:.0f} s, automation {label}: process + wineserver, % of one core"
                      f" | {cpu[0]:.2f} % + {cpu[1]:.2f} % | |")
                print(f"| Idle wake-ups of the process, automation {label} (context switches per second)"
                      f" | {cpu[2]:.0f} /s | |")
        if self.idle_window_hidden:
            print("| (The main window was hidden during an idle measurement: the figures above miss the banner.) | | |")
        if self.cpu_without is not None:
            print(f"| Same, Tappero not running: wineserver alone | {self.cpu_without[1]:.2f} % | |")
        print(f"| Start-up to visible window, median of {len(self.startups)} (warm prefix) | "
              f"{median(self.startups):.0f} ms | |")
        print(f"| Machine load average at the end (1 min) | {os.getloadavg()[0]:.2f} | |")
        print(f"| Tappero.exe size ({self.s.arch}, static, stripped) | {size:,} bytes ({size / 1024:.0f} KiB) | |")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tappero", required=True)
    parser.add_argument("--target", required=True)
    parser.add_argument("--query", required=True)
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
