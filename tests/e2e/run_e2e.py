#!/usr/bin/env python3
"""End-to-end tests of the real Tappero.exe under Wine in a private Xvfb display.

A logging "game" window of the test suite stands where the player's game would be: the test
holds keys with xdotool while it has the focus and judges Tappero by the clicks that window
receives (their times come from its low-level mouse hook, and only synthesized clicks count).
Each case prints one line; the run ends with "N passed, N failed" and a non-zero exit code on
any failure. Timing checks use medians with margins: the machine is shared and has stalls.

    run_e2e.py --tappero Tappero.exe --target GameTarget.exe --query WinQuery.exe --workdir DIR
               [--screenshot docs/main-window.png] [--reuse-prefix] [-k NAME-PART]

ctest runs it (test tappero_e2e_under_wine) in every mingw build; it takes about a minute, most
of it for a fresh Wine prefix (--reuse-prefix skips that while working on the tests).
"""

import argparse
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from e2e_session import E2ESession, hook_events, intervals, median  # noqa: E402
from busy import CpuSteal  # noqa: E402
from pictures import differing_pixels  # noqa: E402
from report import CaseFailed, Report, check  # noqa: E402  (e2e_session puts tools/harness on the path)
from wine_session import exe_arch  # noqa: E402

MAIN_CLASS = "TZelmarTappero1"
CAPTION = "Tappero v1.10"
FRAME_LEFT, FRAME_TOP = 4, 25
# Tappero centres its 223 x 352 window on the 1280 x 800 screen (x 528..751); the game stays left.
TARGET_BOX = (20, 150, 440, 500)
VK_F, VK_G, VK_F6 = 70, 71, 117
SETTLE = 0.4  # seconds to wait after a release for late clicks

# Client positions (x, y, width, height) of the main page's buttons.
ON_BUTTON = (9, 64, 91, 25)
OFF_BUTTON = (115, 64, 91, 25)
EXIT_BUTTON = (5, 233, 205, 35)
RIGHT_CHECK_BOX = (132, 134, 80, 15)
LEFT_KEY_BUTTON = (5, 112, 145, 21)
BANNER = (0, 176, 215, 25)
LEFT_DELAY_LIST = (155, 112, 55, 21)
LIME, RED = "#00FF00", "#FF0000"

# What the program writes from the initial state with the right channel's box ticked.
SAVED_AFTER_TICK = ["[Settings]", "Delay=50", "Delay2=50", "Skin=Autumn", "CheckBox1=1", "CheckBox2=1",
                    "CheckBox4=0", "Key=0", "Key2=0", "fastawpkey=0", "globalkey=117"]

# Written by hand: another key order and spaces around one "=" than the program itself writes.
HAND_WRITTEN_SETTINGS = (
    "[Settings]\r\n"
    "Key=70\r\n"
    "Key2=71\r\n"
    "Delay=50\r\n"
    "Delay2 = 100\r\n"
    "CheckBox1=1\r\n"
    "CheckBox2=1\r\n"
    "CheckBox4=1\r\n"
    "globalkey=117\r\n"
)
LEFT_DELAY, RIGHT_DELAY = 50, 100


class Suite:
    def __init__(self, session, args):
        self.s = session
        self.args = args
        self.app = None  # the running Tappero (a Spawned)
        self.target = None
        self.presses = {}  # key -> presses so far; a key's toggle bit outlives program runs

    # ---- helpers -----------------------------------------------------------------------------
    def settings_path(self):
        return self.s.appdata() / "Tappeero" / "Settings.ini"

    def start_tappero(self):
        app = self.s.spawn(self.args.tappero, wait_class=MAIN_CLASS)
        window = app.wait_event("window", 30)
        check(window is not None, f"no visible {MAIN_CLASS} window within 30 s (events: {app.events})")
        self.app = app
        info = self.s.find(MAIN_CLASS)
        check(info and info.get("found"), f"FindWindowW does not find {MAIN_CLASS}")
        return info

    def require_app(self):
        check(self.app is not None and self.app.exited() is None, "Tappero is not running (earlier case failed)")
        info = self.s.find(MAIN_CLASS)
        check(info and info.get("found"), f"no {MAIN_CLASS} window")
        return info

    def click_client(self, info, box):
        x, y, w, h = box
        ox, oy = info["client_origin"]
        self.s.xdotool("mousemove", ox + x + w // 2, oy + y + h // 2, "click", 1)

    def banner_colour(self):
        """The colour of the status banner's text ("lime", "red" or "none"), from the best of a few
        pictures, since the scrolling text leaves the banner empty for over a second of each
        3.6 s pass: the pictures span more than a whole pass."""
        info = self.require_app()
        ox, oy = info["client_origin"]
        x, y, w, h = BANNER
        shot = Path(self.args.workdir) / "banner.png"
        deadline = time.monotonic() + 4.5
        while time.monotonic() < deadline:
            self.s.screenshot(shot, (ox + x, oy + y, w, h))
            shares = {}
            for name, colour in (("lime", LIME), ("red", RED)):
                out = subprocess.run(["convert", str(shot), "-fuzz", "20%", "-fill", "black", "+opaque", colour,
                                      "-fill", "white", "-opaque", colour, "-format", "%[fx:mean]", "info:-"],
                                     capture_output=True, text=True).stdout
                shares[name] = float(out or 0)
            top = max(shares, key=shares.get)
            if shares[top] > 0.005:
                return top
            time.sleep(0.3)
        return "none"

    def focus_target(self):
        # Clicking a window is what activates it without a window manager; the test's own clicks
        # are not synthesized and so never count as Tappero's.
        cx, cy = self.target.centre
        self.s.xdotool("mousemove", cx, cy, "click", 1)
        time.sleep(0.3)

    def tap(self, key):
        self.s.xdotool("keydown", key)
        time.sleep(0.05)
        self.s.xdotool("keyup", key)
        self.presses[key] = self.presses.get(key, 0) + 1
        time.sleep(0.2)

    def hold(self, key, vk, seconds):
        """Holds a key over the focused game and returns what the game saw in that time."""
        start = self.target.last_time()
        self.s.xdotool("keydown", key)
        time.sleep(seconds)
        self.s.xdotool("keyup", key)
        self.presses[key] = self.presses.get(key, 0) + 1
        time.sleep(SETTLE)
        events = self.target.events()
        downs = hook_events(events, "KEYDOWN", injected=False, code=vk, after=start)
        ups = hook_events(events, "KEYUP", injected=False, code=vk, after=start)
        check(downs and ups, f"the game did not see key {vk} go down and up (is it focused?)")
        return Hold(events, downs[0], ups[-1])

    # ---- cases -------------------------------------------------------------------------------
    def case_start_up(self):
        check(not self.settings_path().exists(), "a settings file exists before the first start")
        info = self.start_tappero()
        check(info["visible"], "the main window is hidden")
        check(info["pid"] == self.app.pid, "the window found belongs to another process")
        check(info["caption"] == CAPTION, f"caption is {info['caption']!r}")
        check(info["window"][2:] == [223, 352], f"window size is {info['window'][2:]}, wanted 223 x 352")
        check(info["client"] == [215, 323], f"client size is {info['client']}, wanted 215 x 323")
        origin = [info["client_origin"][0] - info["window"][0], info["client_origin"][1] - info["window"][1]]
        check(origin == [FRAME_LEFT, FRAME_TOP], f"client area starts at {origin} in the window, wanted [4, 25]")
        centred = [(1280 - 223) // 2, (800 - 352) // 2]
        check(all(abs(a - b) <= 2 for a, b in zip(info["window"][:2], centred)),
              f"window at {info['window'][:2]}, not centred at {centred}")
        shot = Path(self.args.workdir) / "main-window.png"
        x, y, w, h = info["window"]
        if self.args.screenshot:
            self.picture_with_banner_centred(shot, info)
            shutil.copyfile(shot, self.args.screenshot)
            return f"window {w} x {h}, client {info['client'][0]} x {info['client'][1]}, screenshot {shot.name}"
        self.s.screenshot(shot, (x, y, w, h))
        # The whole window as the committed picture (of the shipped i686 exe) shows it, to the pixel,
        # but for the scrolling banner; the x86_64 exe's lettering of the header rounds its floats
        # otherwise, a level here and there, so there the header is left out too.
        committed = Path(__file__).resolve().parents[2] / "docs" / "main-window.png"
        masks = [(FRAME_LEFT, FRAME_TOP + 176, 215, 25)]
        if exe_arch(self.args.tappero) == "x86_64":
            masks.append((FRAME_LEFT, FRAME_TOP, 215, 64))
        differ = differing_pixels(shot, committed, masks)
        check(differ == 0, f"{differ} pixels of the main window differ from {committed.name} (see {shot})")
        return f"window {w} x {h}, client {info['client'][0]} x {info['client'][1]}, as {committed.name} to the pixel"

    def picture_with_banner_centred(self, shot, info):
        """Takes pictures for one pass of the scrolling banner and keeps the one whose text
        stands nearest the middle, so that the picture shows the whole text."""
        x, y, w, h = info["window"]
        bx, by = info["client_origin"][0] - x, info["client_origin"][1] - y + 176
        best = None
        deadline = time.monotonic() + 4.5
        for n in range(60):
            if time.monotonic() > deadline:
                break
            candidate = shot.with_name(f"banner-{n}.png")
            self.s.screenshot(candidate, (x, y, w, h))
            out = subprocess.run(["convert", str(candidate), "-crop", f"215x25+{bx}+{by}", "+repage", "-fill",
                                  "black", "-fuzz", "25%", "+opaque", "yellow", "-trim", "-format", "%w %X",
                                  "info:-"], capture_output=True, text=True).stdout.split()
            if len(out) == 2:
                width, left = int(out[0]), int(out[1])
                score = width - abs(left + width / 2 - 107.5)
                if best is None or score > best[0]:
                    best = (score, candidate)
        if best is not None:
            shutil.copyfile(best[1], shot)
        for candidate in shot.parent.glob("banner-*.png"):
            candidate.unlink()

    def refuse_second_instance(self):
        """Starts Tappero again: it must show the box, create no main window, and end with exit
        code 0 once OK is pressed, while the first instance runs on untouched."""
        second = self.s.spawn(self.args.tappero)
        check(second.pid is not None, "the second process did not start")
        box = None
        deadline = time.monotonic() + 30
        while box is None and time.monotonic() < deadline:
            boxes = [w for w in self.s.windows() if w["caption"] == "Ошибка!" and w["visible"]]
            if boxes:
                box = boxes
            else:
                time.sleep(0.2)
        check(box is not None, "no visible box with caption \"Ошибка!\" within 30 s")
        check(len(box) == 1, f"{len(box)} boxes \"Ошибка!\" shown")
        texts = [c["text"] for c in box[0]["children"]]
        check("Приложение уже запущенно!" in texts, f"the box says {texts}")
        check(box[0]["pid"] == second.pid, "the box belongs to another process")
        others = [w for w in self.s.windows() if w["class"] == MAIN_CLASS and w["pid"] == second.pid]
        check(not others, "the second process created a main window")
        check(self.s.query("press", "Ошибка!", "OK").get("pressed"), "could not press OK")
        ended = second.wait_event("exit", 30)
        check(ended is not None, "the second process did not end within 30 s of OK")
        check(ended["code"] == 0, f"the second process ended with exit code {ended['code']}")
        info = self.s.find(MAIN_CLASS)
        check(info.get("found") and info["pid"] == self.app.pid, "the first instance's window is gone")
        check(self.app.exited() is None, "the first instance ended")
        return ended, info

    def case_second_instance_is_refused(self):
        self.require_app()
        ended, info = self.refuse_second_instance()
        check(info["visible"], "the first instance's window was hidden")
        return f"box shown, second process exit code 0 after {ended['ms'] / 1000:.1f} s, first runs on"

    def case_second_instance_is_refused_while_main_window_hidden(self):
        info = self.require_app()
        # The key button opens the key chooser, which hides the main window.
        self.click_client(info, LEFT_KEY_BUTTON)
        deadline = time.monotonic() + 15
        while info["visible"] and time.monotonic() < deadline:
            time.sleep(0.3)
            info = self.require_app()
        check(not info["visible"], "the main window is still visible 15 s after the key button")
        ended, info = self.refuse_second_instance()
        check(not info["visible"], "the first instance's hidden window was shown")
        return f"box shown, second process exit code 0 after {ended['ms'] / 1000:.1f} s"

    def case_ticking_a_channel_box_saves_the_file(self):
        info = self.require_app()
        path = self.settings_path()
        check(not path.exists(), "a settings file was written at start-up")
        self.click_client(info, RIGHT_CHECK_BOX)
        deadline = time.monotonic() + 5
        while not path.exists() and time.monotonic() < deadline:
            time.sleep(0.1)
        check(path.exists(), "no settings file 5 s after the right channel's box was clicked")
        time.sleep(0.3)
        raw = path.read_bytes()
        lines = raw.decode("latin-1").splitlines()
        check(lines == SAVED_AFTER_TICK, f"the file reads {lines}")
        self.saved = raw
        ends = "CR LF" if b"\r\n" in raw else "LF"
        return f"{len(lines)} lines as expected, {ends} line ends"

    def case_exit_button_ends_the_program(self):
        info = self.require_app()
        self.click_client(info, EXIT_BUTTON)
        ended = self.app.wait_event("exit", 30)
        check(ended is not None, "the process still runs 30 s after the exit button was clicked")
        check(ended["code"] == 0, f"exit code {ended['code']}")
        check(not self.s.find(MAIN_CLASS).get("found"), "the main window still exists")
        saved = getattr(self, "saved", None)
        now = self.settings_path().read_bytes() if self.settings_path().exists() else None
        check(now == saved, "the settings file changed at exit")
        self.app = None
        return "process ended with exit code 0, settings file untouched"

    def case_hand_written_settings_load_at_start(self):
        path = self.settings_path()
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(HAND_WRITTEN_SETTINGS.encode("ascii"))
        info = self.start_tappero()
        # Loading hides the credits panel and takes 50 px off the window.
        check(info["window"][2:] == [223, 302], f"window is {info['window'][2:]} after auto-load, wanted 223 x 302")
        self.target = self.s.start_target(TARGET_BOX)
        self.focus_target()
        check(path.read_bytes() == HAND_WRITTEN_SETTINGS.encode("ascii"), "loading rewrote the settings file")
        return "auto-loaded: window 223 x 302, file untouched"

    def case_held_keys_do_nothing_while_off(self):
        self.require_app()
        check(self.target is not None, "no game target")
        f = self.hold("f", VK_F, 0.6)
        g = self.hold("g", VK_G, 0.6)
        check(not f.clicks("LDOWN") and not f.clicks("RDOWN"), f"{len(f.clicks('LDOWN'))} clicks while off")
        check(not g.clicks("LDOWN") and not g.clicks("RDOWN"), f"{len(g.clicks('RDOWN'))} clicks while off")
        return "no clicks"

    def case_f6_press_and_release_switches_on(self):
        self.require_app()
        colour = self.banner_colour()
        check(colour == "red", f"the banner's text is {colour} while off, wanted red")
        # F held all along: nothing while F6 is down; the release switches on and F clicks at once.
        start = self.target.last_time()
        self.s.xdotool("keydown", "F6")
        time.sleep(0.2)
        self.s.xdotool("keydown", "f")
        time.sleep(0.4)
        self.s.xdotool("keyup", "F6")
        self.presses["F6"] = self.presses.get("F6", 0) + 1
        time.sleep(0.6)
        self.s.xdotool("keyup", "f")
        self.presses["f"] = self.presses.get("f", 0) + 1
        time.sleep(SETTLE)
        events = self.target.events()
        f6_up = hook_events(events, "KEYUP", injected=False, code=VK_F6, after=start)
        f_up = hook_events(events, "KEYUP", injected=False, code=VK_F, after=start)
        check(f6_up and f_up, "the game did not see F6 and F go up (is it focused?)")
        early = hook_events(events, "LDOWN", injected=True, after=start, before=f6_up[0])
        check(not early, f"{len(early)} clicks while F6 was still held")
        clicks = hook_events(events, "LDOWN", injected=True, after=f6_up[0], before=f_up[-1])
        check(len(clicks) >= 5, f"{len(clicks)} left clicks in the {f_up[-1] - f6_up[0]:.0f} ms after F6's release")
        # The switch itself takes a tick or two, but the first cue of a run opens Wine's sound
        # device on the way (30-70 ms here); the benchmark reports the exact figures.
        latency = clicks[0] - f6_up[0]
        check(latency < 250, f"the first click came {latency:.0f} ms after F6's release")
        colour = self.banner_colour()
        check(colour == "lime", f"the banner's text is {colour} once on, wanted lime")
        return (f"none while held, first click {latency:.1f} ms after the release, {len(clicks)} in "
                f"{f_up[-1] - f6_up[0]:.0f} ms, banner lime (F6 presses: {self.presses['F6']})")

    def case_held_left_key_clicks_every_delay(self):
        self.require_app()
        return self.check_channel("f", VK_F, "LDOWN", "LUP", LEFT_DELAY, "RDOWN")

    def case_held_right_key_right_clicks_every_delay2(self):
        self.require_app()
        return self.check_channel("g", VK_G, "RDOWN", "RUP", RIGHT_DELAY, "LDOWN")

    def check_channel(self, key, vk, down, up, delay, other):
        """Holds the channel's key and judges the clicks. What must hold every time is checked at
        once; the timing is judged on medians and, since a stall of the shared machine can spoil
        one hold, gets up to three holds."""
        timing_faults = []
        for attempt in range(1, 4):
            with CpuSteal() as stolen:
                h = self.hold(key, vk, 1.2)
            clicks = h.clicks(down)
            check(len(clicks) >= 4, f"only {len(clicks)} clicks in {h.held_ms:.0f} ms")
            late = h.clicks(down, after_release=True)
            check(len(late) <= 1, f"{len(late)} clicks after the release")
            releases = h.clicks(up) + h.clicks(up, after_release=True)
            pair_gaps = [min((r - c for r in releases if r >= c), default=1e9) for c in clicks]
            # 3 ms on a quiet machine; a machine with more running jobs than cores stretches it.
            pair_limit = 3 * max(1.0, os.getloadavg()[0] / os.cpu_count())
            check(median(pair_gaps) < pair_limit or not stolen.judged,
                  f"press to release takes {median(pair_gaps):.1f} ms (median; limit {pair_limit:.1f} ms)")
            check(not h.clicks(other), f"{len(h.clicks(other))} clicks of the other button")
            first = clicks[0] - h.down
            check(first < 150, f"the first click came {first:.0f} ms after the key went down")

            gaps = intervals(clicks)
            mid = median(gaps)
            expected = h.held_ms / (delay + 1.5)
            fault = None
            # A wait plus one tick of about a millisecond; a busy machine wakes threads a few ms
            # late, and a 10-15 ms timer would still stand out at these delays.
            if not delay - 0.5 <= mid <= delay + 4 + 0.06 * delay:
                fault = f"median interval {mid:.2f} ms, wanted {delay} ms + a tick"
            elif not 0.6 * expected <= len(clicks) <= expected + 2:
                fault = f"{len(clicks)} clicks in {h.held_ms:.0f} ms, about {expected:.0f} expected"
            if fault is not None and not stolen.judged:
                return (f"{len(clicks)} clicks in {h.held_ms:.0f} ms, median interval {mid:.2f} ms: timing not "
                        f"judged, the host kept {stolen.percent:.0f} % of the CPU ({fault})")
            if fault is None:
                return (f"{len(clicks)} clicks in {h.held_ms:.0f} ms, median interval {mid:.2f} ms "
                        f"(min {min(gaps):.2f}, max {max(gaps):.2f}), first after {first:.1f} ms, "
                        f"{len(late)} after release" + (f", hold {attempt} of 3" if attempt > 1 else ""))
            timing_faults.append(f"{fault} (load {os.getloadavg()[0]:.1f})")
        raise CaseFailed("; ".join(timing_faults))

    def case_pointer_resting_on_the_main_window_gets_no_clicks(self):
        """The game keeps the focus, the pointer rests on Tappero's delay list, F is held: a click
        there would open the list and the next ones pick a delay and save it. The game's low-level
        hook sees every synthesized click, wherever it lands."""
        info = self.require_app()
        path = self.settings_path()
        saved, saved_time = path.read_bytes(), path.stat().st_mtime_ns
        ox, oy = info["client_origin"]
        x, y, w, h = LEFT_DELAY_LIST
        self.s.xdotool("mousemove", ox + x + 15, oy + y + h // 2)
        time.sleep(0.3)
        on_window = self.hold("f", VK_F, 1.0)
        sent = on_window.clicks("LDOWN") + on_window.clicks("LUP")
        check(not sent, f"{len(sent)} clicks sent with the pointer on Tappero's window")
        check(path.read_bytes() == saved and path.stat().st_mtime_ns == saved_time, "the settings file was written")
        cx, cy = self.target.centre
        self.s.xdotool("mousemove", cx, cy)
        time.sleep(0.3)
        on_game = self.hold("f", VK_F, 0.6)
        check(len(on_game.clicks("LDOWN")) >= 4, f"{len(on_game.clicks('LDOWN'))} clicks once the pointer was back")
        return (f"none in {on_window.held_ms:.0f} ms on the delay list, the settings file unchanged; "
                f"{len(on_game.clicks('LDOWN'))} in {on_game.held_ms:.0f} ms on the game")

    def case_another_f6_switches_off(self):
        self.require_app()
        self.tap("F6")
        f = self.hold("f", VK_F, 0.6)
        g = self.hold("g", VK_G, 0.6)
        n = len(f.clicks("LDOWN")) + len(g.clicks("RDOWN"))
        check(n == 0, f"{n} clicks after the second F6")
        colour = self.banner_colour()
        check(colour == "red", f"the banner's text is {colour} once off, wanted red")
        return f"no clicks, banner red (F6 presses: {self.presses['F6']})"

    def case_on_and_off_buttons_switch(self):
        info = self.require_app()
        self.click_client(info, ON_BUTTON)
        time.sleep(0.2)
        self.focus_target()
        on = self.hold("f", VK_F, 0.6)
        info = self.require_app()
        self.click_client(info, OFF_BUTTON)
        time.sleep(0.2)
        self.focus_target()
        off = self.hold("f", VK_F, 0.6)
        check(len(on.clicks("LDOWN")) >= 4, f"{len(on.clicks('LDOWN'))} clicks after the on button")
        check(not off.clicks("LDOWN"), f"{len(off.clicks('LDOWN'))} clicks after the off button")
        return f"on: {len(on.clicks('LDOWN'))} clicks in {on.held_ms:.0f} ms; off: none"

    def finish(self):
        """Ends the running Tappero through its exit button (the case above checked that path)."""
        if self.app is not None and self.app.exited() is None:
            info = self.s.find(MAIN_CLASS)
            if info and info.get("found") and info["visible"]:
                self.click_client(info, EXIT_BUTTON)
                self.app.wait_event("exit", 10)


class Hold:
    def __init__(self, events, down, up):
        self.events = events
        self.down = down
        self.up = up
        self.held_ms = up - down

    def clicks(self, name, after_release=False):
        """Synthesized mouse events of one kind while the key was held, or after its release."""
        if after_release:
            return hook_events(self.events, name, injected=True, after=self.up)
        return hook_events(self.events, name, injected=True, after=self.down, before=self.up)


CASES = [
    ("start-up shows the main window", Suite.case_start_up),
    ("a second instance is refused", Suite.case_second_instance_is_refused),
    ("ticking a channel box saves the file", Suite.case_ticking_a_channel_box_saves_the_file),
    ("the exit button ends the program", Suite.case_exit_button_ends_the_program),
    ("hand-written settings load at start", Suite.case_hand_written_settings_load_at_start),
    ("held keys do nothing while off", Suite.case_held_keys_do_nothing_while_off),
    ("F6 press and release switches on", Suite.case_f6_press_and_release_switches_on),
    ("held left key clicks every Delay", Suite.case_held_left_key_clicks_every_delay),
    ("held right key right-clicks every Delay2", Suite.case_held_right_key_right_clicks_every_delay2),
    ("a pointer resting on the main window gets no clicks",
     Suite.case_pointer_resting_on_the_main_window_gets_no_clicks),
    ("another F6 switches off", Suite.case_another_f6_switches_off),
    ("on and off buttons switch", Suite.case_on_and_off_buttons_switch),
    ("a second instance is refused while the main window is hidden",
     Suite.case_second_instance_is_refused_while_main_window_hidden),
]


def run(description, cases, make_suite, default_display=80, name="e2e"):
    """Parses the common options, prepares one Wine session for the exe's architecture and runs the
    cases in order: one line per case, then "N passed, N failed". Returns the process exit code."""
    parser = argparse.ArgumentParser(description=description, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tappero", required=True)
    parser.add_argument("--target", required=True)
    parser.add_argument("--query", required=True)
    parser.add_argument("--workdir", required=True)
    parser.add_argument("--display", type=int, default=default_display,
                        help="first X display to try; the next free one is taken")
    parser.add_argument("--screenshot", help="also save the main window's picture here")
    parser.add_argument("--reuse-prefix", action="store_true", help="keep an existing Wine prefix (faster)")
    parser.add_argument("--junit", help="also write the cases' results to this JUnit file")
    parser.add_argument("-k", dest="only", action="append",
                        help="run only the cases whose name contains this (may be given more than once)")
    args = parser.parse_args()
    report = Report(name, args.junit)
    missing = [exe for exe in (args.tappero, args.target, args.query) if not Path(exe).is_file()]
    if missing:
        report.add("the programs under test exist", False, f"missing {missing}")
        return report.finish()

    started = time.monotonic()
    with report.guard("setting up Wine"):
        arch = exe_arch(args.tappero)
        with E2ESession(args.workdir, arch, query_exe=args.query, target_exe=args.target,
                        display=args.display, fresh=not args.reuse_prefix) as session:
            data = session.appdata() / "Tappeero"
            if data.exists():
                shutil.rmtree(data)
            print(f"{arch} Wine prefix ready in {time.monotonic() - started:.1f} s on display :{session.display}",
                  flush=True)
            suite = make_suite(session, args)
            for case_name, case in cases:
                if args.only and not any(part in case_name for part in args.only):
                    continue
                report.run(case_name, case, suite)
            suite.finish()
    return report.finish()


def main():
    return run(__doc__, CASES, Suite)


if __name__ == "__main__":
    sys.exit(main())
