#!/usr/bin/env python3
"""End-to-end tests of the native program at a Wayland desktop: sway (headless) with Xwayland,
started and ended by this suite (tools/harness/sway_session.py). Tappero and the game are X11
programs in Xwayland: the game an ordinary managed window (tests/x11/tools/observer.c --managed)
that logs the clicks it receives; a person's keys and pointer come from a client on the
compositor's seat (tests/wayland/tools/seat_hands.c); foot, a native Wayland terminal, is the
window that Alt+Tab leads to.

Where sway or Xwayland cannot start, the suite skips; under CI (CI=true) it fails.

    wayland_e2e.py --tappero tappero --observer tappero_observer --hands seat_hands --workdir DIR
                   [--junit FILE] [-k NAME-PART]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools" / "harness"))
from busy import CpuSteal  # noqa: E402
from report import Report, check  # noqa: E402
from sway_session import CompositorMissing, SwaySession  # noqa: E402
from x_session import Hands, Observer, wait_for  # noqa: E402

DELAY = 20
MAIN_TITLE = "Tappero v1.10"
# The right channel's check box on the main page, in the window's own coordinates (the skin's
# frame is 4 pixels wide, its caption 25 high): a click there would switch the channel and save
# the settings.
RIGHT_CHANNEL_BOX = (4 + 132 + 8, 25 + 134 + 7)
# A click that leaves later than this after the keyboard went to another window is a stuck trigger.
LEAVE_LIMIT = 0.100
# foot's app id here: the window that Alt+Tab leads to.
NATIVE_APP = "tappero-native"


def settings(delay=DELAY):
    return (f"[Settings]\r\nDelay={delay}\r\nDelay2={delay}\r\nSkin=Autumn\r\nCheckBox1=1\r\nCheckBox2=0\r\n"
            f"CheckBox4=1\r\nKey=70\r\nKey2=71\r\nfastawpkey=0\r\nglobalkey=117\r\n")


class SeatHands(Hands):
    """The seat's keyboard and pointer: the same commands as Xvfb's hands, and `move X Y`."""

    def __init__(self, path, env):
        super().__init__(path, env)
        line = self.proc.stdout.readline().strip()
        if line != "ready":
            raise RuntimeError(f"the seat's hands did not start: {line!r}")


class Suite:
    def __init__(self, session, args):
        self.s = session
        self.args = args
        self.hands = SeatHands(args.hands, session.env)
        self.game = Observer(args.observer, session.env, ["--managed"])
        # A native Wayland window: where Alt+Tab leads and the keyboard leaves Xwayland.
        self.foot = subprocess.Popen(["foot", "--app-id", NATIVE_APP, "sleep", "600"], env=session.env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        check(wait_for(lambda: self.window(app_id=NATIVE_APP), 15), "foot's window did not show")
        check(wait_for(lambda: self.window(name="game"), 15), "the game's window did not show")
        self.app = None
        self.stderr_path = Path(args.workdir) / "tappero.stderr"

    # ---- windows as the compositor sees them ----
    def window(self, name=None, app_id=None):
        for w in self.s.windows():
            if (name is None or w["name"] == name) and (app_id is None or w["app_id"] == app_id):
                return w
        return None

    def game_point(self):
        """A point on the game away from anything else, where the seat's pointer rests."""
        rect = self.window(name="game")["rect"]
        return rect["x"] + 30, rect["y"] + rect["height"] // 2

    def focus_game(self):
        self.s.focus('[title="^game$"]')
        x, y = self.game_point()
        # Xwayland 22 takes no click after the pointer came back to the very point where it left
        # its windows, until the pointer moves there: a hand never rests that still.
        self.hands.do(f"move {x + 1} {y + 1}")
        self.hands.do(f"move {x} {y}")
        check(wait_for(lambda: (self.s.focused() or {}).get("name") == "game", 5), "the game did not get the focus")
        time.sleep(0.2)

    # ---- the program ----
    def start(self, text=None, options=("--input=x11",), extra_env=None):
        """The cases here are of X11 input at a Wayland desktop (the hands are a client of the
        compositor's seat, which the kernel's devices never hear of): asked for, unless a case
        leaves the choice to the program."""
        self.stop()
        if text is not None:
            self.s.write_settings(text)
        self.stderr = open(self.stderr_path, "w")
        self.app = self.s.start_program([self.args.tappero, *options], extra_env=extra_env,
                                        stdout=subprocess.DEVNULL, stderr=self.stderr)
        check(wait_for(lambda: self.window(name=MAIN_TITLE), 20), "the main window did not show")
        self.focus_game()

    def stop(self):
        if self.app is not None and self.app.poll() is None:
            self.app.terminate()
            self.app.wait(10)
        self.app = None

    def setting_file(self):
        """The settings file's bytes, inode and time of change: a file saved over again with the
        same bytes (a box switched twice) still counts as a change."""
        path = self.s.data_file("Settings.ini")
        if not path.exists():
            return None
        info = path.stat()
        return path.read_bytes(), info.st_ino, info.st_mtime_ns

    def switch_on(self):
        self.hands.tap("F6")
        time.sleep(0.2)

    # ---- cases ----
    def case_a_held_key_clicks_every_delay_in_the_focused_game(self):
        self.start(settings())
        self.switch_on()
        with CpuSteal() as stolen:
            down, up = self.hands.hold("f", 1.5)
        clicks = self.game.presses(after=down, before=up)
        late = self.game.presses(after=up + LEAVE_LIMIT)
        gaps = [(b - a) * 1000 for a, b in zip(clicks, clicks[1:])]
        # A busy 2-core machine and a compositor in between: counts and the median, generously; only
        # that the clicks go on where the host kept the CPU.
        check(len(clicks) >= (40 if stolen.judged else 10), f"{len(clicks)} clicks while F was held 1.5 s at Delay "
              f"{DELAY} (host's steal {stolen.percent:.0f} %)")
        median = statistics.median(gaps)
        spread = f"median interval {median:.2f} ms, 10th-90th percentile {sorted(gaps)[len(gaps) // 10]:.1f}-" \
                 f"{sorted(gaps)[len(gaps) * 9 // 10]:.1f} ms"
        if stolen.judged:
            check(abs(median - DELAY) <= 5, spread)
        else:
            spread += f" (not judged: the host kept {stolen.percent:.0f} % of the CPU)"
        check(not late, f"{len(late)} clicks later than {LEAVE_LIMIT * 1000:.0f} ms after the release")
        return f"{len(clicks)} clicks in 1.5 s, {spread}, none after the release"

    def case_alt_tab_to_a_wayland_window_ends_a_held_trigger(self):
        self.start(settings())
        self.switch_on()
        down = self.hands.do("key f down")
        time.sleep(0.5)
        before = self.game.presses(after=down)
        check(len(before) >= 10, f"only {len(before)} clicks before the focus left")
        # A click on the native window (as Alt+Tab would) gives it the keyboard, and the trigger's
        # release goes there too, where no X client hears it.
        foot = self.window(app_id=NATIVE_APP)["rect"]
        self.hands.do(f"move {foot['x'] + foot['width'] // 2} {foot['y'] + foot['height'] // 2}")
        left = self.hands.do("button 1 down")
        self.hands.do("button 1 up")
        check(wait_for(lambda: (self.s.focused() or {}).get("app_id") == NATIVE_APP, 5),
              f"the click did not give foot the focus: the focus is on {self.s.focused()}")
        time.sleep(0.2)
        self.hands.do("key f up")
        time.sleep(1.0)
        late = self.game.presses(after=left + LEAVE_LIMIT)
        last = max(self.game.presses(after=down), default=left)
        check(not late, f"{len(late)} clicks later than {LEAVE_LIMIT * 1000:.0f} ms after the keyboard left "
                        f"(the last {(last - left) * 1000:.0f} ms after)")
        # Back in the game, the key works again.
        self.focus_game()
        again_down, again_up = self.hands.hold("f", 0.5)
        again = self.game.presses(after=again_down, before=again_up)
        check(len(again) >= 10, f"only {len(again)} clicks when F was held again in the game")
        return (f"{len(before)} clicks before the focus went to foot, the last {(last - left) * 1000:.0f} ms after the keyboard "
                f"left; {len(again)} when held again in the game")

    def case_without_the_kernels_input_it_says_so_and_clicks_through_x11(self):
        try:
            os.close(os.open("/dev/uinput", os.O_WRONLY))
            return "not tried: this host lets /dev/uinput be opened, so the program takes evdev"
        except OSError:
            pass
        # The program learns that it is at a Wayland desktop as any program does.
        self.start(settings(), options=(), extra_env={"WAYLAND_DISPLAY": self.s.wayland_env["WAYLAND_DISPLAY"]})
        self.switch_on()
        down, up = self.hands.hold("f", 0.5)
        clicks = self.game.presses(after=down, before=up)
        said = self.stderr_path.read_text(errors="replace")
        line = next((l for l in said.splitlines() if "input from" in l), "")
        check(line.startswith("tappero: input from X11 (Xwayland): native Wayland games get no clicks")
              and "/dev/uinput" in line and "udev rule" in line, f"standard error says: {said.strip()!r}")
        check(len(clicks) >= 10, f"{len(clicks)} clicks while F was held 0.5 s through X11")
        return f"said {line!r}; {len(clicks)} clicks in 0.5 s through X11"

    def case_the_on_off_hotkey_works_in_the_focused_game(self):
        self.start(settings())
        down, up = self.hands.hold("f", 0.4)
        off = self.game.presses(after=down)
        check(not off, f"{len(off)} clicks before the hotkey switched the automation on")
        self.switch_on()
        down, up = self.hands.hold("f", 0.5)
        on = self.game.presses(after=down, before=up)
        check(len(on) >= 10, f"{len(on)} clicks after F6 switched on")
        self.hands.tap("F6")
        time.sleep(0.2)
        down, up = self.hands.hold("f", 0.4)
        off_again = self.game.presses(after=down)
        check(not off_again, f"{len(off_again)} clicks after F6 switched off")
        return f"F held: none while off, {len(on)} clicks in 0.5 s once F6 switched on, none after F6 again"

    def case_no_click_lands_in_the_programs_own_window(self):
        """Expected to fail where the program has no guard against its own windows yet."""
        self.start(settings())
        self.switch_on()
        before = self.setting_file()
        main = self.window(name=MAIN_TITLE)["rect"]
        # The game keeps the keyboard; the pointer rests on the program's right-channel box (moved
        # there after the focus, which may move the pointer, and nudged: see focus_game).
        x, y = main["x"] + RIGHT_CHANNEL_BOX[0], main["y"] + RIGHT_CHANNEL_BOX[1]
        self.hands.do(f"move {x + 1} {y + 1}")
        self.hands.do(f"move {x} {y}")
        time.sleep(0.3)
        under = self.s.xdotool("getmouselocation", "--shell")
        ours = self.s.xdotool("search", "--classname", "TZelmarTappero1", check=False).split()
        check(any(f"WINDOW={w}" in under.split() for w in ours),
              f"the pointer is not on the program's window in Xwayland: {under.split()}")
        down, up = self.hands.hold("f", 0.6)
        after = self.setting_file()
        in_game = self.game.presses(after=down)
        check(after == before, "the settings file changed while the pointer rested on the program's window")
        check(not in_game, f"{len(in_game)} clicks reached the game from under the program's window")
        return "settings file unchanged, no click anywhere while the pointer rested on the program's window"

    def case_the_desktop_going_away_ends_the_program(self):
        """Runs last: it ends the compositor."""
        self.start(settings())
        self.switch_on()
        before = self.setting_file()
        self.hands.do("key f down")
        time.sleep(0.3)
        check(len(self.game.presses()) > 0, "no clicks before the desktop went away")
        gone = time.monotonic()
        self.s.end_compositor()
        code = None
        try:
            code = self.app.wait(10)
        except subprocess.TimeoutExpired:
            pass
        took = time.monotonic() - gone
        self.stderr.close()
        said = self.stderr_path.read_text(errors="replace")
        check(code is not None, "the program still runs 10 s after its display went away")
        self.app = None
        check(code != 0 and code < 128, f"exit code {code}: wanted a failure exit, not a crash or a success")
        check("display" in said.lower() and "lost" in said.lower(), f"standard error says: {said.strip()!r}")
        check(self.setting_file() == before, "the settings file changed")
        leftovers = [p.name for p in self.s.data_file("").iterdir() if p.name.startswith(".tappero-")]
        check(not leftovers, f"temporary files left: {leftovers}")
        last_line = [line for line in said.splitlines() if line.strip()][-1]
        return f"ended {took:.1f} s after the compositor, code {code}, saying {last_line!r}; settings untouched"

    def close(self):
        self.stop()
        for part in (self.game, self.hands):
            part.close()
        if self.foot.poll() is None:
            self.foot.terminate()
            try:
                self.foot.wait(5)
            except subprocess.TimeoutExpired:
                self.foot.kill()
                self.foot.wait()


CASES = [
    ("a held key clicks every Delay in the focused game", Suite.case_a_held_key_clicks_every_delay_in_the_focused_game),
    ("the on/off hotkey works while the game has the focus", Suite.case_the_on_off_hotkey_works_in_the_focused_game),
    ("without the kernel's input devices it says so and clicks through X11",
     Suite.case_without_the_kernels_input_it_says_so_and_clicks_through_x11),
    ("the focus going to a Wayland window ends a held trigger within 100 ms",
     Suite.case_alt_tab_to_a_wayland_window_ends_a_held_trigger),
    ("no click lands in the program's own window", Suite.case_no_click_lands_in_the_programs_own_window),
    ("the desktop going away ends the program cleanly", Suite.case_the_desktop_going_away_ends_the_program),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    for name in ("--tappero", "--observer", "--hands", "--workdir"):
        parser.add_argument(name, required=True)
    parser.add_argument("--junit")
    parser.add_argument("-k", action="append", default=[])
    args = parser.parse_args()
    report = Report("wayland e2e", args.junit)
    in_ci = os.environ.get("CI", "").lower() == "true"
    missing = [tool for tool in ("foot",) if not shutil.which(tool)]
    missing += [name for name in ("tappero", "observer", "hands") if not Path(getattr(args, name)).is_file()]
    if missing:
        why = f"cannot run: {', '.join(missing)} missing (scripts/setup.sh installs and builds them)"
        report.add("the compositor suite starts", False, why) if in_ci else report.skip("the compositor suite", why)
        return report.finish()
    for name in ("tappero", "observer", "hands"):
        setattr(args, name, str(Path(getattr(args, name)).resolve()))
    Path(args.workdir).mkdir(parents=True, exist_ok=True)
    try:
        session = SwaySession(args.workdir)
        session.start()
    except CompositorMissing as e:
        session.close()
        if in_ci:
            report.add("the compositor suite starts", False, str(e))
        else:
            report.skip("the compositor suite", str(e))
        return report.finish()
    try:
        with report.guard("starting the game, foot and the seat's hands"):
            suite = Suite(session, args)
            try:
                for name, case in CASES:
                    if args.k and not any(part in name for part in args.k):
                        continue
                    report.run(name, case, suite)
            finally:
                suite.close()
    finally:
        session.close()
    return report.finish()


if __name__ == "__main__":
    sys.exit(main())
