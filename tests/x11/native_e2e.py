#!/usr/bin/env python3
"""End-to-end tests of the native Linux program in a private Xvfb display started with -noreset.

The physical user is played through Xvfb's own keyboard and mouse devices (tests/x11/tools/hands),
which the program counts as hands; xdotool plays synthetic input, which it must never count. An
observer window (tests/x11/tools/observer.c) stands in for the game under the pointer and logs the
clicks and keys it receives with their times.

    native_e2e.py --tappero tappero --observer tappero_observer --hands tappero_hands --workdir DIR
                  [--junit FILE] [--shots DIR] [-k NAME-PART]
"""

import argparse
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools" / "harness"))
from busy import BusyLoops, CpuSteal, RealtimeKit, granted  # noqa: E402
from pictures import differing_pixels  # noqa: E402
from report import Report, check  # noqa: E402
from x_session import Hands, Observer, XSession, wait_for  # noqa: E402

MAIN_CLASS, CHOOSER_CLASS = "TZelmarTappero1", "TForm2"
FRAME_LEFT, FRAME_TOP = 4, 25
GAME_POINT = (100, 100)  # on the observer, away from the program's window
# Client boxes (x, y, width, height) of the main page and the key chooser.
LEFT_KEY_BUTTON = (5, 112, 145, 21)
SETTINGS_BUTTON = (5, 202, 205, 25)
SAVE_AND_EXIT_OPEN = (6, 181, 205, 25)  # the panel's button once it has slid in
CHOOSER_EDIT = (16, 96, 153, 21)
CHOOSER_ACCEPT = (16, 128, 153, 21)
RIGHT_CHECK_BOX = (132, 134, 80, 15)
# The main window down to the right channel's box, above the banner (which scrolls on its own) and
# the hint that shows under a resting pointer.
STILL_PART = (223, FRAME_TOP + 152)
CUES = {"On.wav": 11056, "Off.wav": 69800, "On2.wav": 11056, "Off2.wav": 69800}
CUE_SAMPLES = {name: size - 44 for name, size in CUES.items()}  # past the 44-byte header
SKINS = ["Autumn", "LikeOpera", "Pulsar", "Black"]
DELAY = 20
BUSY_DELAY, BUSY_SECONDS = 10, 2.0


def settings(delay=DELAY, on_box=1, skin="Autumn", key=70, fast_awp=0):
    return (f"[Settings]\r\nDelay={delay}\r\nDelay2={delay}\r\nSkin={skin}\r\nCheckBox1={on_box}\r\nCheckBox2=0\r\n"
            f"CheckBox4=1\r\nKey={key}\r\nKey2=71\r\nfastawpkey={fast_awp}\r\nglobalkey=117\r\n")


class Suite:
    def __init__(self, session, args):
        self.s = session
        self.args = args
        self.observer = Observer(args.observer, session.env)
        self.hands = Hands(args.hands, session.env)
        self.app = None

    def data_file(self, name):
        return self.s.data_file(name)

    def setting(self, name):
        path = self.data_file("Settings.ini")
        if not path.exists():
            return None
        for line in path.read_text(errors="replace").splitlines():
            key, _, value = line.partition("=")
            if key.strip() == name:
                return value.strip()
        return None

    # ---- the program ----
    def window(self, window_class):
        found = self.s.xdotool("search", "--onlyvisible", "--classname", window_class, check=False).split()
        return found[0] if found else None

    def start(self, text=None):
        self.stop()
        if text is not None:
            self.s.write_settings(text)
        self.app = self.s.start_program(self.args.tappero, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        check(wait_for(lambda: self.window(MAIN_CLASS), 15), "the main window did not show")
        self.s.xdotool("mousemove", *GAME_POINT)
        time.sleep(0.3)

    def stop(self):
        if self.app is not None and self.app.poll() is None:
            self.app.terminate()
            self.app.wait(10)
        self.app = None

    def geometry(self, window_class):
        out = self.s.xdotool("getwindowgeometry", "--shell", self.window(window_class))
        values = dict(line.split("=") for line in out.split())
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def click_client(self, window_class, box, stay=False):
        """A click on a control; the pointer goes back to the game unless it is to `stay` (without a
        window manager the keyboard goes to the window under the pointer)."""
        x, y, _, _ = self.geometry(window_class)
        self.s.xdotool("mousemove", x + FRAME_LEFT + box[0] + box[2] // 2, y + FRAME_TOP + box[1] + box[3] // 2,
                       "click", 1)
        time.sleep(0.2)
        if not stay:
            self.s.xdotool("mousemove", *GAME_POINT)

    # ---- cases ----
    def case_start_up_writes_the_cue_files(self):
        self.start()
        sizes = {name: self.data_file(name).stat().st_size if self.data_file(name).exists() else None for name in CUES}
        check(sizes == CUES, f"cue files {sizes}")
        return f"main window shown, cue files {', '.join(CUES)}"

    def case_start_up_clears_only_its_own_stale_temporary_files(self):
        """What saves cut off by a kill leave behind goes at the next start; nothing else does."""
        self.stop()
        folder = self.data_file("Settings.ini").parent
        folder.mkdir(parents=True, exist_ok=True)
        ours = [".tappero-a1B2c3", ".tappero-Zz0099"]  # a minute old, and just now with no writer left
        foreign = [".tappero-abc12", ".tappero-abc1234", ".tappero-abc123.ini", "tappero-abc123", "x.tappero-abc123",
                   "Settings.ini.tmp"]
        for name in ours + foreign:
            (folder / name).write_text("partial")
        old = time.time() - 60
        for name in [ours[0]] + foreign:
            os.utime(folder / name, (old, old))
        self.start(settings())
        left = sorted(p.name for p in folder.iterdir() if p.name in ours + foreign)
        check(left == sorted(foreign), f"left in the settings folder: {left}")
        return f"{len(ours)} leftovers removed, {len(foreign)} look-alikes kept"

    def case_a_second_instance_is_refused(self):
        self.start()
        second = self.s.start_program(self.args.tappero, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            box = wait_for(lambda: self.window("TMessageForm"), 10)
            check(box, "the second instance said nothing")
            title = self.s.xdotool("getwindowname", box).strip()
            check(title == "Ошибка!", f"the box is titled {title!r}")
            windows = self.s.xdotool("search", "--onlyvisible", "--classname", MAIN_CLASS, check=False).split()
            check(len(windows) == 1, f"{len(windows)} main windows")
            self.s.xdotool("mousemove", *GAME_POINT)
            self.hands.tap("Return")  # the box has the keyboard
            second.wait(10)
        finally:
            if second.poll() is None:
                second.kill()
        return f"the second one said so in a box titled {title!r} and ended; one main window"

    def case_a_held_key_clicks_every_delay_and_nothing_else(self):
        self.start(settings())
        self.hands.tap("F6")  # on
        time.sleep(0.2)
        with CpuSteal() as stolen:
            down, up = self.hands.hold("f", 1.0)
        clicks = self.observer.presses(after=down, before=up)
        late = self.observer.presses(after=up + (DELAY + 5) / 1000 if stolen.judged else up + 0.1)
        gaps = [(b - a) * 1000 for a, b in zip(clicks, clicks[1:])]
        check(len(clicks) >= (40 if stolen.judged else 10), f"{len(clicks)} clicks while F was held 1 s at Delay "
              f"{DELAY} (host's steal {stolen.percent:.0f} %)")
        if stolen.judged:
            # Times as the observer receives the clicks: a late wake-up of its own makes one interval
            # longer and the next shorter, so the short end is judged by a percentile.
            check(abs(statistics.median(gaps) - DELAY) < 1, f"median interval {statistics.median(gaps):.2f} ms")
            check(sorted(gaps)[len(gaps) // 10] > DELAY - 2, f"intervals {sorted(gaps)[:5]} ms")
        check(not late, f"{len(late)} clicks after the release")
        # The same key held by a program (XTest, as xdotool plays it) is no hand on the keyboard.
        before = time.monotonic()
        self.s.xdotool("keydown", "f")
        time.sleep(0.5)
        self.s.xdotool("keyup", "f")
        time.sleep(0.2)
        synthetic = self.observer.presses(after=before)
        check(not synthetic, f"{len(synthetic)} clicks while xdotool held F")
        self.hands.tap("F6")  # off
        time.sleep(0.1)
        down, up = self.hands.hold("f", 0.3)
        off = self.observer.presses(after=down)
        check(not off, f"{len(off)} clicks while switched off")
        timing = "" if stolen.judged else f" (not judged: the host kept {stolen.percent:.0f} % of the CPU)"
        return (f"{len(clicks)} clicks in 1 s, median interval {statistics.median(gaps):.2f} ms{timing}, none "
                f"after the release, none for xdotool's hold, none while off")

    def busy_round(self, who, log_path):
        """One player's round with every core busy: the grant the program reported, and how its
        clicks kept the beat while F was held."""
        with open(log_path, "wb") as log:
            self.stop()
            self.s.write_settings(settings(delay=BUSY_DELAY))
            start = self.s.start_program_as_player if who == "player" else self.s.start_program
            self.app = start(self.args.tappero, stdout=subprocess.DEVNULL, stderr=log)
            check(wait_for(lambda: self.window(MAIN_CLASS), 15), "the main window did not show")
            self.s.xdotool("mousemove", *GAME_POINT)
            time.sleep(0.3)
            self.hands.tap("F6")  # on
            time.sleep(0.2)
            with BusyLoops(4 * os.cpu_count()):
                time.sleep(0.5)  # the loops settle on every core
                with CpuSteal() as stolen:
                    down, up = self.hands.hold("f", BUSY_SECONDS)
                time.sleep(0.2)
            self.stop()
        grant = granted(log_path)
        clicks = self.observer.presses(after=down, before=up)
        late = self.observer.presses(after=up + 0.1)
        gaps = [(b - a) * 1000 for a, b in zip(clicks, clicks[1:])]
        return {"who": who, "grant": grant, "per_second": len(clicks) / BUSY_SECONDS,
                "median": statistics.median(gaps) - BUSY_DELAY if gaps else float("inf"),
                "p99": sorted(gaps)[int(len(gaps) * 0.99)] - BUSY_DELAY if gaps else float("inf"),
                "late": len(late), "load": os.getloadavg()[0], "stolen": stolen}

    def case_every_core_busy(self):
        """Four busy loops per core, as a game keeps a machine: at real-time priority the beat holds;
        an ordinary player with no grant is told why and still gets clicks that stop on release."""
        rounds = [self.busy_round("this user", self.s.workdir / "stderr-this-user.txt")]
        if os.geteuid() == 0:
            check("real-time priority (SCHED_FIFO 15)" in rounds[0]["grant"], f"as root: {rounds[0]['grant']!r}")
            system_bus = RealtimeKit.SOCKET.exists()
            rounds.append(self.busy_round("player", self.s.workdir / "stderr-player.txt"))
            if not system_bus:
                # Started without a terminal, as from a desktop's menu: its own scheduling group.
                check("normal priority, in a scheduling group of their own" in rounds[-1]["grant"] and
                      "RealtimeKit: no system bus" in rounds[-1]["grant"],
                      f"as a player with no bus: {rounds[-1]['grant']!r}")
            with RealtimeKit() as rtkit:
                if rtkit.running:
                    rounds.append(self.busy_round("player", self.s.workdir / "stderr-player-rtkit.txt"))
                    check("real-time priority (SCHED_RR 15, from RealtimeKit)" in rounds[-1]["grant"],
                          f"as a player with RealtimeKit: {rounds[-1]['grant']!r}")
                else:
                    print(f"  (RealtimeKit not started: {rtkit.why})")
        summary = []
        for r in rounds:
            check(r["grant"], f"{r['who']}: no line on standard error says what was granted")
            # At real time the beat is judged as on a quiet machine, with room for a CI machine's
            # other jobs; without a grant, or when the host kept the CPU, only that the clicks go on
            # and end with the key.
            realtime = "real-time priority" in r["grant"] and r["stolen"].judged
            wanted = 0.9 if realtime else 0.3
            check(r["per_second"] >= wanted * 1000 / BUSY_DELAY,
                  f"{r['who']}: {r['per_second']:.1f} clicks/s ({r['grant']})")
            if realtime:
                check(abs(r["median"]) < 0.5, f"{r['who']}: median interval error {r['median']:+.2f} ms")
            check(r["late"] == 0, f"{r['who']}: {r['late']} clicks later than 100 ms after the release")
            summary.append(f"{r['who']}: {r['grant'].removeprefix('tappero: clicks run at ')} -> "
                           f"{r['per_second']:.1f} clicks/s, median {r['median']:+.2f} / p99 {r['p99']:+.2f} ms "
                           f"(load {r['load']:.1f}, host's steal {r['stolen'].percent:.0f} %)")
        return "; ".join(summary)

    def case_a_pointer_resting_on_the_main_window_gets_no_clicks(self):
        self.start(settings(delay=1))
        self.hands.tap("F6")  # on
        time.sleep(0.2)
        path = self.data_file("Settings.ini")
        saved, saved_time = path.read_bytes(), path.stat().st_mtime_ns
        # Over the right channel's box: each click there would tick or untick it and save the file.
        x, y, _, _ = self.geometry(MAIN_CLASS)
        self.s.xdotool("mousemove", x + FRAME_LEFT + RIGHT_CHECK_BOX[0] + 8, y + FRAME_TOP + RIGHT_CHECK_BOX[1] + 7)
        time.sleep(0.3)
        before = self.shot(MAIN_CLASS, "own-window-before.png")
        down, up = self.hands.hold("f", 1.0)
        after = self.shot(MAIN_CLASS, "own-window-after.png")
        crop = f"[{STILL_PART[0]}x{STILL_PART[1]}+0+0]"
        differ = subprocess.run(["compare", "-metric", "AE", f"{before}{crop}", f"{after}{crop}", "null:"],
                                capture_output=True, text=True).stderr.strip()
        check(differ == "0", f"{differ} pixels of the main window changed while F was held over it")
        check(path.read_bytes() == saved and path.stat().st_mtime_ns == saved_time, "the settings file was written")
        # Off the window, the same hold clicks at once.
        self.s.xdotool("mousemove", *GAME_POINT)
        time.sleep(0.2)
        down, up = self.hands.hold("f", 0.5)
        clicks = self.observer.presses(after=down, before=up)
        self.hands.tap("F6")  # off
        check(len(clicks) >= 50, f"{len(clicks)} clicks in 0.5 s at Delay 1 once the pointer was on the game")
        return (f"F held 1 s over a check box: the window and the settings file unchanged; on the game: "
                f"{len(clicks)} clicks in 0.5 s")

    def case_the_hotkey_plays_its_cues(self):
        self.start(settings())
        # The sound device's file is written as the device plays: each cue reaches it whole within
        # its length and 50 ms more, its tail included, without waiting for the next sound. The
        # device stays open in one format, 44.1 kHz 16-bit stereo, to which the 22.05 kHz On cue is
        # converted (twice its bytes).
        results = []
        for name, samples, seconds in (("On", CUE_SAMPLES["On.wav"] * 2, 0.125),
                                       ("Off", CUE_SAMPLES["Off.wav"], 0.395)):
            before = self.s.played_bytes()
            up = self.hands.tap("F6")  # the release switches
            whole = wait_for(lambda: self.s.played_bytes() - before >= samples, 3, step=0.002)
            took = time.monotonic() - up
            time.sleep(0.3)
            played = self.s.played_bytes() - before
            check(whole and played == samples, f"cue {name}: {played} of {samples} bytes played")
            check(took <= seconds + 0.05, f"cue {name} ({seconds * 1000:.0f} ms) whole only {took * 1000:.0f} ms "
                                          f"after the key")
            results.append(f"{name}: {played} bytes whole {took * 1000:.0f} ms after the key "
                           f"(length {seconds * 1000:.0f} ms)")
        return "; ".join(results)

    def case_fast_awp_follows_a_manual_click_with_3_then_1(self):
        self.start(settings(on_box=0, fast_awp=119))
        self.hands.tap("F8")  # the feature on
        self.hands.tap("F6")  # the automation on
        time.sleep(0.3)
        pauses = []
        for _ in range(3):
            self.hands.do("button 1 down")
            released = self.hands.do("button 1 up")
            time.sleep(0.6)
            keys = [(kind, what, t) for kind, what, t in self.observer.events(after=released)
                    if kind in ("key", "keyup") and what in ("3", "1")]
            order = [(kind, what) for kind, what, _ in keys]
            check(order == [("key", "3"), ("keyup", "3"), ("key", "1"), ("keyup", "1")], f"after a click: {order}")
            pauses.append((keys[2][2] - keys[1][2]) * 1000)
        check(all(45 <= p <= 360 for p in pauses), f"pauses {pauses} ms, wanted 50-299")
        self.hands.tap("F6")
        return f"3 then 1 after each click, pauses {', '.join(f'{p:.0f}' for p in pauses)} ms"

    def case_the_key_chooser_takes_f7_for_the_left_key_and_it_is_saved(self):
        self.start(settings(key=0))
        main = self.geometry(MAIN_CLASS)
        self.click_client(MAIN_CLASS, LEFT_KEY_BUTTON)
        check(wait_for(lambda: self.window(CHOOSER_CLASS), 5), "the key chooser did not show")
        # Centred over the main window, halves rounded to the even neighbour (Python's round does so).
        chooser = self.geometry(CHOOSER_CLASS)
        wanted = (main[0] - round((chooser[2] - main[2]) / 2), main[1] - round((chooser[3] - main[3]) / 2))
        check(chooser[:2] == wanted, f"the key chooser opened at {chooser[:2]} over a main window at {main}, "
                                     f"wanted {wanted}")
        self.click_client(CHOOSER_CLASS, CHOOSER_EDIT, stay=True)
        self.hands.tap("F7")
        time.sleep(0.2)
        self.click_client(CHOOSER_CLASS, CHOOSER_ACCEPT)
        check(wait_for(lambda: self.setting("Key") == "118", 5), f"Key={self.setting('Key')} after choosing F7")
        check(wait_for(lambda: self.window(MAIN_CLASS), 5), "the main window did not come back")
        # Loaded at the next start: F7 clicks.
        self.start()
        self.hands.tap("F6")
        down, up = self.hands.hold("F7", 0.3)
        clicks = self.observer.presses(after=down, before=up)
        self.hands.tap("F6")
        check(len(clicks) >= 8, f"{len(clicks)} clicks while F7 was held after a restart")
        return (f"opened {chooser[0] - main[0]:+d}, {chooser[1] - main[1]:+d} from the main window; Key=118 saved; "
                f"after a restart F7 held 0.3 s gave {len(clicks)} clicks")

    def shot(self, window_class, name):
        path = Path(self.args.shots) / name
        path.parent.mkdir(parents=True, exist_ok=True)
        self.s.screenshot(path, window=self.window(window_class))
        return path

    def case_each_skin_restyles_the_windows(self):
        """Each skin's main window, settings panel and key chooser, side by side in one picture."""
        colours, rows = {}, []
        for skin in SKINS:
            self.start(settings(skin=skin, key=0))
            time.sleep(0.3)
            main = self.shot(MAIN_CLASS, f"{skin}-main.png")
            mean = subprocess.run(["convert", str(main), "-resize", "1x1!", "-format",
                                   "%[fx:r*255],%[fx:g*255],%[fx:b*255]", "info:"],
                                  capture_output=True, text=True, check=True).stdout
            colours[skin] = [float(v) for v in mean.split(",")]
            self.click_client(MAIN_CLASS, SETTINGS_BUTTON)
            # With the settings loaded at start the window is 302 high, and 250 with the panel in.
            check(wait_for(lambda: self.geometry(MAIN_CLASS)[3] == 250, 5),
                  f"the settings panel did not slide in: the window is {self.geometry(MAIN_CLASS)[2:]}")
            time.sleep(0.3)
            panel = self.shot(MAIN_CLASS, f"{skin}-panel.png")
            self.click_client(MAIN_CLASS, SAVE_AND_EXIT_OPEN)
            check(wait_for(lambda: self.geometry(MAIN_CLASS)[3] == 302, 5), "the settings panel did not slide out")
            self.click_client(MAIN_CLASS, LEFT_KEY_BUTTON)
            check(wait_for(lambda: self.window(CHOOSER_CLASS), 5), "the key chooser did not show")
            time.sleep(0.3)
            chooser = self.shot(CHOOSER_CLASS, f"{skin}-chooser.png")
            rows.append([main, chooser, panel])
        nearest = min(sum((p - q) ** 2 for p, q in zip(colours[a], colours[b])) ** 0.5
                      for i, a in enumerate(SKINS) for b in SKINS[i + 1:])
        check(nearest > 10, f"two skins look alike: mean colours {colours}")
        together = Path(self.args.shots) / "skins-linux.png"
        command = ["convert", "-background", "black"]
        for row in rows:
            command += ["(", *map(str, row), "-gravity", "north", "+append", ")"]
        subprocess.run(command + ["-append", str(together)], check=True)
        # The main windows and the panels as the committed picture shows them, to the pixel; the
        # scrolling banner and the key chooser (its keys depend on the machine's mouse) left out.
        committed = Path(__file__).resolve().parents[2] / "docs" / "skins-linux.png"
        masks = [(223, 0, 332, 302 * len(SKINS))] + [(4, 302 * row + 201, 215, 25) for row in range(len(SKINS))]
        differ = differing_pixels(together, committed, masks)
        check(differ == 0, f"{differ} pixels of the main windows and panels differ from {committed.name}")
        return f"{together}; the nearest two skins' mean colours {nearest:.0f} apart; as {committed.name} to the pixel"

    def case_the_x_server_going_away_ends_the_program_cleanly(self):
        """Runs last: it ends the X server."""
        self.stop()
        self.s.write_settings(settings())
        said = Path(self.args.workdir) / "tappero.stderr"
        with open(said, "w") as stderr:
            self.app = self.s.start_program(self.args.tappero, stdout=subprocess.DEVNULL, stderr=stderr)
            check(wait_for(lambda: self.window(MAIN_CLASS), 15), "the main window did not show")
            self.s.xdotool("mousemove", *GAME_POINT)
            before = self.data_file("Settings.ini").read_bytes()
            self.hands.tap("F6")
            time.sleep(0.2)
            self.hands.do("key f down")
            time.sleep(0.3)
            check(self.observer.presses(), "no clicks before the X server went away")
            self.s.close()
            try:
                code = self.app.wait(10)
            except subprocess.TimeoutExpired:
                code = None
            check(code is not None, "the program still runs 10 s after its X server went away")
            self.app = None
        text = said.read_text(errors="replace")
        check(code == 1, f"exit code {code}")
        check("lost the connection to the X display" in text, f"standard error says: {text.strip()!r}")
        check(self.data_file("Settings.ini").read_bytes() == before, "the settings file changed")
        return f"ended with code {code}, saying {text.strip().splitlines()[-1]!r}; settings untouched"

    def close(self):
        self.stop()
        for part in (self.observer, self.hands):
            part.close()


CASES = [
    ("start-up writes the cue files", Suite.case_start_up_writes_the_cue_files),
    ("start-up clears only its own stale temporary files",
     Suite.case_start_up_clears_only_its_own_stale_temporary_files),
    ("a second instance is refused", Suite.case_a_second_instance_is_refused),
    ("a held key clicks every Delay, and nothing else does", Suite.case_a_held_key_clicks_every_delay_and_nothing_else),
    ("with every core busy, clicks keep the beat at the priority granted", Suite.case_every_core_busy),
    ("a pointer resting on the main window gets no clicks",
     Suite.case_a_pointer_resting_on_the_main_window_gets_no_clicks),
    ("the hotkey plays its cues", Suite.case_the_hotkey_plays_its_cues),
    ("Fast AWP follows a manual click with 3 then 1", Suite.case_fast_awp_follows_a_manual_click_with_3_then_1),
    ("the key chooser takes F7 for the left key, and it is saved",
     Suite.case_the_key_chooser_takes_f7_for_the_left_key_and_it_is_saved),
    ("each skin restyles the main window, the settings panel and the key chooser",
     Suite.case_each_skin_restyles_the_windows),
    ("the X server going away ends the program cleanly", Suite.case_the_x_server_going_away_ends_the_program_cleanly),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    for name in ("--tappero", "--observer", "--hands", "--workdir"):
        parser.add_argument(name, required=True)
    parser.add_argument("--junit")
    parser.add_argument("--shots")
    parser.add_argument("-k", action="append", default=[])
    args = parser.parse_args()
    for name in ("tappero", "observer", "hands"):
        setattr(args, name, str(Path(getattr(args, name)).resolve()))
    args.shots = args.shots or str(Path(args.workdir) / "shots")
    report = Report("native e2e", args.junit)
    with report.guard("starting Xvfb, the observer and the hands"):
        with XSession(args.workdir) as session:
            suite = Suite(session, args)
            try:
                for name, case in CASES:
                    if args.k and not any(part in name for part in args.k):
                        continue
                    report.run(name, case, suite)
            finally:
                suite.close()
    return report.finish()


if __name__ == "__main__":
    sys.exit(main())
