#!/usr/bin/env python3
"""End-to-end tests of Tappero's settings panel, skins, key chooser, sound cues and "Fast AWP"
follow-up, run on the real Tappero.exe under Wine in a private Xvfb display.

The harness is run_e2e.py's: the same logging game window, the same helpers, one line per case and
"N passed, N failed" at the end. Played sound is recorded through an ALSA "file" device over the
null device, so that the test hears which cue was played.

    features_e2e.py --tappero Tappero.exe --target GameTarget.exe --query WinQuery.exe --workdir DIR
                    [--reuse-prefix] [-k NAME-PART]

ctest runs it as tappero_features_e2e_under_wine; it takes about two minutes with a fresh prefix.
"""

import functools
import os
import struct
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import run_e2e  # noqa: E402
import x_session  # noqa: E402  (run_e2e puts tools/harness on the path)
from run_e2e import EXIT_BUTTON, LEFT_KEY_BUTTON, MAIN_CLASS, TARGET_BOX, CaseFailed, check  # noqa: E402

CHOOSER_CLASS = "TForm2"
DROP_DOWN_CLASS = "TapperoDropDown"
VK_F, VK_G, VK_F7 = 70, 71, 118
VK_1, VK_3 = 49, 51

# Client boxes (x, y, width, height). The settings panel rests at Left -3, Top 64 once open, and its
# "Сохранить и выйти" has moved up with the panel's bottom edge by the 52 px the window shrank.
SETTINGS_BUTTON = (5, 202, 205, 25)
SAVE_AND_EXIT_OPEN = (6, 181, 205, 25)
SKIN_ARROW = (198, 129, 14, 21)
SKINS = ["Autumn", "LikeOpera", "Pulsar", "Black"]
# Key chooser: the edit box and Accept sit in the group box at 8, 72.
CHOOSER_EDIT = (16, 96, 153, 21)
CHOOSER_ACCEPT = (16, 128, 153, 21)
CHOOSER_RESET = (8, 168, 75, 25)
CHOOSER_CANCEL = (240, 168, 75, 25)
AWAY = (1270, 790)  # a corner of the bare X root: no Wine window, no hover effects

# The two embedded sounds: file size, sample rate.
CUES = {"On.wav": (11056, 22050), "Off.wav": (69800, 44100), "On2.wav": (11056, 22050), "Off2.wav": (69800, 44100)}

# Loaded at start: left key F, right key G, both channels unticked so that holding a key makes no
# clicks of its own, "Fast AWP" on F8.
FAST_AWP_SETTINGS = (
    "[Settings]\r\n"
    "Key=70\r\n"
    "Key2=71\r\n"
    "Delay=50\r\n"
    "Delay2=50\r\n"
    "CheckBox1=0\r\n"
    "CheckBox2=0\r\n"
    "CheckBox4=1\r\n"
    "fastawpkey=119\r\n"
    "globalkey=117\r\n"
)


# Each probe here starts a Windows process under Wine: asked five times a second, not twenty.
wait_for = functools.partial(x_session.wait_for, step=0.2)


def wav_data(raw):
    """The data chunk of a canonical 44-byte-header WAV file."""
    return raw[44:44 + struct.unpack_from("<I", raw, 40)[0]]


class FeatureSuite(run_e2e.Suite):
    def __init__(self, session, args):
        super().__init__(session, args)
        self.seen = {}  # hotkey -> the toggle bit the running program last acted on
        self.recordings = Path(args.workdir) / "recorded"

    # ---- helpers -----------------------------------------------------------------------------
    def start_tappero(self, env=None):
        if self.app is not None and self.app.exited() is None:
            self.stop_tappero()  # one instance at a time
        self.seen = {}  # a new program starts from a stored state of 0 for both hotkeys
        saved = self.s.env
        if env is not None:
            self.s.env = env
        try:
            return super().start_tappero()
        finally:
            self.s.env = saved

    def stop_tappero(self):
        info = self.require_app()
        if not info["visible"]:
            self.s.query("close", CHOOSER_CLASS)  # an open chooser hides the exit button
            info = wait_for(lambda: self.visible(MAIN_CLASS), 10) or info
        self.click_client(info, EXIT_BUTTON)
        check(self.app.wait_event("exit", 30) is not None, "Tappero did not end within 30 s of its exit button")
        self.app = None

    def toggle(self, key):
        """Presses and releases a hotkey so that the program switches once. The program acts when
        the key's toggle bit differs from the one it saw last (0 at its start), and that bit lives
        in the wineserver across program runs, so one press may not be enough."""
        for _ in range(2):
            self.tap(key)
            bit = self.presses[key] % 2
            if bit != self.seen.get(key, 0):
                self.seen[key] = bit
                time.sleep(0.1)
                return
        raise CaseFailed(f"{key} cannot switch")  # not reached: two presses always flip the bit

    def window(self, window_class):
        info = self.s.find(window_class)
        return info if info and info.get("found") else None

    def visible(self, window_class):
        info = self.window(window_class)
        return info if info and info["visible"] else None

    def main_height_becomes(self, height, timeout=5):
        def at_height():
            info = self.window(MAIN_CLASS)
            return info if info and info["window"][3] == height else None

        info = wait_for(at_height, timeout)
        if not info:
            info = self.window(MAIN_CLASS)
            raise CaseFailed(f"the window is {info['window'][2:] if info else 'gone'}, wanted height {height}")
        return info

    def mean_colour(self, box, name):
        shot = Path(self.args.workdir) / name
        self.s.screenshot(shot, box)
        out = subprocess.run(["convert", str(shot), "-format", "%[fx:255*mean.r] %[fx:255*mean.g] %[fx:255*mean.b]",
                              "info:-"], capture_output=True, text=True, check=True).stdout
        return tuple(float(v) for v in out.split())

    def settings_lines(self):
        return self.settings_path().read_bytes().decode("latin-1").splitlines()

    def setting(self, name):
        values = [line.split("=", 1)[1] for line in self.settings_lines() if line.split("=", 1)[0] == name]
        return values[0] if values else None

    def open_chooser(self):
        """Clicks the main page's left key button and waits for the chooser in its place."""
        main = self.require_app()
        self.click_client(main, LEFT_KEY_BUTTON)
        # Hiding a window takes Wine about 2 s without a window manager.
        chooser = wait_for(lambda: self.visible(CHOOSER_CLASS), 10)
        check(chooser, "the key chooser did not appear within 10 s of the key button")
        check(wait_for(lambda: not self.visible(MAIN_CLASS), 10), "the main window stays visible with the chooser")
        check(chooser["caption"] == "Выберите клавишу", f"the chooser's caption is {chooser['caption']!r}")
        check(chooser["window"][2:] == [332, 230], f"the chooser is {chooser['window'][2:]}, wanted 332 x 230")
        # Over the main window's centre: the halves of the size differences, rounded half to even.
        x, y, w, h = main["window"]
        centred = [x - round(332 / 2 - w / 2), y - round(230 / 2 - h / 2)]
        check(all(abs(a - b) <= 1 for a, b in zip(chooser["window"][:2], centred)),
              f"the chooser is at {chooser['window'][:2]}, wanted {centred} over the main window")
        return chooser

    def main_window_returns(self):
        info = wait_for(lambda: self.visible(MAIN_CLASS), 10)
        check(info, "the main window did not come back within 10 s")
        check(wait_for(lambda: not self.visible(CHOOSER_CLASS), 10), "the chooser stays visible")
        return info

    def left_key_button_picture(self):
        info = self.require_app()
        self.s.xdotool("mousemove", *AWAY)
        time.sleep(0.3)
        ox, oy = info["client_origin"]
        x, y, w, h = LEFT_KEY_BUTTON
        shot = Path(self.args.workdir) / "left-key-button.png"
        self.s.screenshot(shot, (ox + x, oy + y, w, h))
        return subprocess.run(["convert", str(shot), "rgb:-"], capture_output=True, check=True).stdout

    def recorded_streams(self):
        return sorted(p for p in self.recordings.iterdir() if p.stat().st_size > 0) if self.recordings.exists() \
            else []

    # ---- sound cues --------------------------------------------------------------------------
    def cue_files(self):
        data = self.s.appdata() / "Tappeero"
        return {name: data / name for name in CUES}

    def check_cue_files(self):
        for name, path in self.cue_files().items():
            size, rate = CUES[name]
            check(path.exists(), f"{name} is missing")
            raw = path.read_bytes()
            check(len(raw) == size, f"{name} has {len(raw)} bytes, wanted {size}")
            riff, riff_size, form, fmt, channels, file_rate, bits = struct.unpack_from("<4sI4s4s6xHI6xH", raw)
            check((riff, form, fmt, riff_size) == (b"RIFF", b"WAVE", b"fmt ", size - 8), f"{name}: bad header")
            check((channels, file_rate, bits) == (2, rate, 16),
                  f"{name}: {channels} channels, {file_rate} Hz, {bits} bits; wanted 2, {rate}, 16")
        files = self.cue_files()
        check(files["On.wav"].read_bytes() == files["On2.wav"].read_bytes(), "On.wav and On2.wav differ")
        check(files["Off.wav"].read_bytes() == files["Off2.wav"].read_bytes(), "Off.wav and Off2.wav differ")

    def case_first_start_writes_the_cue_files(self):
        check(not (self.s.appdata() / "Tappeero").exists(), "the data folder exists before the first start")
        self.start_tappero()
        self.check_cue_files()
        check(not self.settings_path().exists(), "the first start wrote a settings file")
        self.stop_tappero()
        return "On/Off/On2/Off2.wav: 11056, 69800, 11056, 69800 bytes, 22050 and 44100 Hz"

    def case_valid_cue_files_are_kept_and_a_damaged_one_rewrites_all(self):
        files = self.cue_files()
        good = {name: path.read_bytes() for name, path in files.items()}
        old = time.time() - 3600
        results = []
        # Right sizes with other content pass the test; one byte short fails it and all four are rewritten.
        for damage, rewritten in (("On.wav", False), ("Off2.wav", True)):
            for path in files.values():
                os.utime(path, (old, old))
            raw = good[damage]
            # Silence under the same header still opens as a sound; a short file does not pass.
            files[damage].write_bytes(raw[:44] + bytes(len(raw) - 44) if not rewritten else raw[:-1])
            os.utime(files[damage], (old, old))
            self.start_tappero()
            time.sleep(0.5)
            touched = sorted(name for name, path in files.items() if path.stat().st_mtime > old + 1)
            if rewritten:
                check(touched == sorted(files), f"only {touched} were rewritten after {damage} lost a byte")
                for name, path in files.items():
                    check(path.read_bytes() == good[name], f"{name} was rewritten with other content")
            else:
                check(not touched, f"{touched} were written although all four had their sizes")
                check(files[damage].read_bytes()[44:] == bytes(len(good[damage]) - 44), f"{damage} was rewritten")
            results.append(f"{damage} {'one byte short: all four rewritten' if rewritten else 'silenced: kept'}")
            if not rewritten:
                self.stop_tappero()
        return "; ".join(results)

    # ---- settings panel ----------------------------------------------------------------------
    def slide(self, button, height):
        """Clicks a panel button and follows the window's height until it reaches the wanted one;
        returns the heights seen on the way and the time it took."""
        info = self.require_app()
        t0 = time.monotonic()
        self.click_client(info, button)
        seen = []
        deadline = t0 + 5
        while time.monotonic() < deadline:
            info = self.window(MAIN_CLASS)
            if not seen or seen[-1] != info["window"][3]:
                seen.append(info["window"][3])
            if seen[-1] == height:
                break
            time.sleep(0.02)
        check(seen[-1] == height, f"the window's height went {seen}, wanted {height} at the end")
        check(seen == sorted(seen, reverse=seen[0] > height), f"the window's height went {seen}")
        time.sleep(0.3)  # the slide's last tick, then the other button is enabled
        return seen, time.monotonic() - t0 - 0.3

    def check_panel_slides(self, closed, open_):
        info = self.require_app()
        check(info["window"][3] == closed, f"the window is {info['window'][2:]} before the panel opens")
        before = self.settings_path().read_bytes() if self.settings_path().exists() else None
        went_in, t_in = self.slide(SETTINGS_BUTTON, open_)
        went_out, t_out = self.slide(SAVE_AND_EXIT_OPEN, closed)
        after = self.settings_path().read_bytes() if self.settings_path().exists() else None
        check(after == before, "opening and closing an unchanged panel wrote the settings file")
        return f"{closed} -> {open_} in {t_in:.1f} s (seen {went_in}), back in {t_out:.1f} s (seen {went_out})"

    def case_settings_panel_slides_in_and_out(self):
        return self.check_panel_slides(352, 300) + ", no file written"

    def choose_skin(self, info, index):
        self.click_client(info, SKIN_ARROW)
        drop = wait_for(lambda: self.visible(DROP_DOWN_CLASS), 5)
        check(drop, "the skin list's drop-down did not open")
        x, y, w, _ = drop["window"]
        self.s.xdotool("mousemove", x + w // 2, y + 1 + 16 * index + 8, "click", 1)
        check(wait_for(lambda: not self.visible(DROP_DOWN_CLASS), 5), "the drop-down stays open")

    def case_each_skin_restyles_the_window_and_is_saved(self):
        info = self.require_app()
        self.click_client(info, SETTINGS_BUTTON)
        info = self.main_height_becomes(300)
        time.sleep(0.3)
        colours = {}
        for index, name in list(enumerate(SKINS)) + [(0, "Autumn again")]:
            self.choose_skin(info, index)
            self.s.xdotool("mousemove", *AWAY)
            time.sleep(0.5)
            check(self.setting("Skin") == SKINS[index], f"Skin={self.setting('Skin')} after choosing {name}")
            colours[name] = self.mean_colour(info["window"], f"skin-{index}-{len(colours)}.png")

        def distance(a, b):
            return sum((p - q) ** 2 for p, q in zip(colours[a], colours[b])) ** 0.5

        closest = min((distance(a, b), a, b) for i, a in enumerate(SKINS) for b in SKINS[i + 1:])
        check(closest[0] > 10, f"{closest[1]} and {closest[2]} look alike (mean colours {closest[0]:.1f} apart)")
        check(distance("Autumn", "Autumn again") < 3, "choosing Autumn again does not bring its look back")
        self.click_client(info, SAVE_AND_EXIT_OPEN)
        self.main_height_becomes(352)
        means = ", ".join(f"{n} ({', '.join(f'{v:.0f}' for v in colours[n])})" for n in SKINS)
        return f"mean colours {means}; nearest two {closest[0]:.0f} apart; Skin= saved each time"

    # ---- key chooser -------------------------------------------------------------------------
    def case_key_chooser_takes_f7_for_the_left_key(self):
        self.require_app()
        self.unassigned_picture = self.left_key_button_picture()
        chooser = self.open_chooser()
        before = self.settings_path().stat().st_mtime_ns
        # Accept is disabled until a free key is pressed: clicking it now posts nothing. A post
        # would be saved only after Wine's 2 s hide of the chooser, so the wait is longer.
        self.click_client(chooser, CHOOSER_ACCEPT)
        time.sleep(3)
        check(self.visible(CHOOSER_CLASS) and not self.visible(MAIN_CLASS), "Accept worked before any key press")
        check(self.settings_path().stat().st_mtime_ns == before, "Accept wrote the file before any key press")
        self.click_client(chooser, CHOOSER_EDIT)
        time.sleep(0.3)
        self.s.xdotool("key", "F7")
        self.presses["F7"] = self.presses.get("F7", 0) + 1
        time.sleep(0.3)
        t0 = time.monotonic()
        self.click_client(chooser, CHOOSER_ACCEPT)
        self.main_window_returns()
        back = time.monotonic() - t0
        check(wait_for(lambda: self.setting("Key") == "118", 5), f"Key={self.setting('Key')} after accepting F7")
        check(self.left_key_button_picture() != self.unassigned_picture, "the left key button still reads the same")
        # The new key clicks in the game once the automation is on.
        if self.target is None:
            self.target = self.s.start_target(TARGET_BOX)
        self.focus_target()
        self.toggle("F6")
        held = self.hold("F7", VK_F7, 0.8)
        self.toggle("F6")
        clicks = held.clicks("LDOWN")
        check(len(clicks) >= 4, f"{len(clicks)} left clicks while F7 was held {held.held_ms:.0f} ms")
        return (f"Accept disabled before a key, main window back {back:.1f} s after Accept, Key=118, "
                f"F7 held {held.held_ms:.0f} ms gave {len(clicks)} clicks")

    def case_reset_writes_key_0(self):
        chooser = self.open_chooser()
        self.click_client(chooser, CHOOSER_RESET)
        self.main_window_returns()
        check(wait_for(lambda: self.setting("Key") == "0", 5), f"Key={self.setting('Key')} after Reset")
        check(self.left_key_button_picture() == self.unassigned_picture,
              "the left key button does not look as it did with no key (\"Выберите клавишу\")")
        return "Key=0, the button reads as unassigned again"

    def case_cancel_writes_nothing(self):
        path = self.settings_path()
        before, mtime = path.read_bytes(), path.stat().st_mtime_ns
        chooser = self.open_chooser()
        self.click_client(chooser, CHOOSER_EDIT)
        time.sleep(0.3)
        self.s.xdotool("key", "F9")
        self.presses["F9"] = self.presses.get("F9", 0) + 1
        time.sleep(0.3)
        self.click_client(chooser, CHOOSER_CANCEL)
        self.main_window_returns()
        time.sleep(0.5)
        check(path.read_bytes() == before, "Cancel changed the settings file")
        check(path.stat().st_mtime_ns == mtime, "Cancel rewrote the settings file")
        return "file and its time unchanged"

    # ---- sound -------------------------------------------------------------------------------
    def recording_env(self):
        """The session's environment with ALSA's default device writing what it plays to files
        here, one file per opened stream (numbered after the first)."""
        self.recordings.mkdir(parents=True, exist_ok=True)
        for old in self.recordings.iterdir():
            old.unlink()
        conf = Path(self.args.workdir) / "alsa-record.conf"
        conf.write_text("</usr/share/alsa/alsa.conf>\n"
                        "pcm.!default { type file slave.pcm \"null\" "
                        f"file \"{self.recordings}/stream-%r-%c-%b.raw\" format \"raw\" truncate false }}\n"
                        "ctl.!default { type hw card 0 }\n")
        env = dict(self.s.env)
        env["ALSA_CONFIG_PATH"] = str(conf)
        return env

    def switch_and_listen(self, key, cue):
        """Switches by a hotkey and waits for the cue's sound among the streams recorded since;
        returns the stream's name and size."""
        known = set(self.recorded_streams())
        self.toggle(key)
        want = wav_data(self.cue_files()[cue].read_bytes()).rstrip(b"\0")

        def new_streams():
            return [p for p in self.recorded_streams() if p not in known]

        match = wait_for(lambda: [p for p in new_streams() if want in p.read_bytes()], 5)
        check(match, f"{key} recorded {[(p.name, p.stat().st_size) for p in new_streams()]}, "
                     f"none holding {cue}'s sound")
        check(f"-{CUES[cue][1]}-2-16" in match[0].name, f"{cue} played as {match[0].name}")
        return f"{match[0].name} ({match[0].stat().st_size} bytes)"

    def case_switching_plays_the_on_and_off_sounds(self):
        self.stop_tappero()
        self.start_tappero(env=self.recording_env())
        self.focus_target()
        on = self.switch_and_listen("F6", "On.wav")
        off = self.switch_and_listen("F6", "Off.wav")
        self.stop_tappero()
        return f"on: {on}, off: {off}"

    # ---- "Fast AWP" --------------------------------------------------------------------------
    def manual_click(self):
        """A click by hand in the game; returns the time of its release as the game saw it."""
        start = self.target.last_time()
        cx, cy = self.target.centre
        self.s.xdotool("mousemove", cx, cy, "click", 1)
        ups = wait_for(lambda: run_e2e.hook_events(self.target.events(), "LUP", injected=False, after=start), 3, step=0.05)
        check(ups, "the game did not see the manual click")
        return ups[0]

    def follow_up_keys(self, after, before=None):
        return [(e[0], e[2], e[3]) for e in self.target.events()
                if e[1] == "HOOK" and e[4] and e[2] in ("KEYDOWN", "KEYUP") and e[3] in (VK_1, VK_3)
                and e[0] > after and (before is None or e[0] <= before)]

    def case_after_a_load_the_panel_slides_between_302_and_250(self):
        self.settings_path().write_bytes(FAST_AWP_SETTINGS.encode("ascii"))
        info = self.start_tappero(env=self.recording_env())  # the next case listens to "Fast AWP"'s cues
        check(info["window"][3] == 302, f"the window is {info['window'][2:]}: the settings were not loaded")
        return self.check_panel_slides(302, 250)

    def case_fast_awp_follows_a_manual_click_with_3_then_1(self):
        info = self.require_app()
        check(info["window"][3] == 302, f"the window is {info['window'][2:]}: the settings were not loaded")
        if self.target is None:
            self.target = self.s.start_target(TARGET_BOX)
        self.focus_target()
        # The feature's hotkey works while the automation is off, with its cue. Automation off: a
        # manual click gives nothing, even with the feature ticked.
        ticked = self.switch_and_listen("F8", "On2.wav")
        release = self.manual_click()
        time.sleep(0.6)
        check(not self.follow_up_keys(release), f"keys {self.follow_up_keys(release)} while the automation is off")
        self.toggle("F6")
        time.sleep(0.6)  # switching on may answer a click from before: that is not judged here
        pauses, latencies = [], []
        for _ in range(3):
            release = self.manual_click()
            time.sleep(0.6)
            keys = self.follow_up_keys(release - 1)
            order = [(name, code) for _, name, code in keys]
            check(order == [("KEYDOWN", VK_3), ("KEYUP", VK_3), ("KEYDOWN", VK_1), ("KEYUP", VK_1)],
                  f"after a click the game got {order}")
            check(keys[0][0] > release, f"\"3\" came {release - keys[0][0]:.1f} ms before the click's release")
            latencies.append(keys[0][0] - release)
            pauses.append(keys[2][0] - keys[1][0])
        check(all(48 <= p <= 299 + 60 for p in pauses), f"pauses {pauses} ms, wanted 50-299")
        check(max(pauses) - min(pauses) > 2, f"the pauses {pauses} do not vary")
        check(run_e2e.median(latencies) < 100, f"\"3\" came {latencies} ms after the releases")
        # A held click key suppresses the follow-up, also after the key's release.
        for key, vk in (("f", VK_F), ("g", VK_G)):
            start = self.target.last_time()
            self.s.xdotool("keydown", key)
            time.sleep(0.2)
            self.manual_click()
            time.sleep(0.3)
            self.s.xdotool("keyup", key)
            self.presses[key] = self.presses.get(key, 0) + 1
            time.sleep(0.6)
            check(not self.follow_up_keys(start), f"keys {self.follow_up_keys(start)} with {key} held")
        # Automation off again: nothing.
        self.toggle("F6")
        release = self.manual_click()
        time.sleep(0.6)
        check(not self.follow_up_keys(release), f"keys {self.follow_up_keys(release)} once switched off")
        # Unticked by its hotkey: the Off2 cue, and no more follow-ups once on again.
        unticked = self.switch_and_listen("F8", "Off2.wav")
        self.toggle("F6")
        release = self.manual_click()
        time.sleep(0.6)
        check(not self.follow_up_keys(release), f"keys {self.follow_up_keys(release)} with the feature unticked")
        self.toggle("F6")
        return (f"pauses {', '.join(f'{p:.0f}' for p in pauses)} ms, \"3\" {run_e2e.median(latencies):.1f} ms "
                f"after the release (median); none with F or G held, while off "
                f"or unticked; cues: ticked {ticked}, unticked {unticked} "
                f"(F6 presses {self.presses['F6']}, F8 {self.presses['F8']})")


CASES = [
    ("the first start writes the cue files", FeatureSuite.case_first_start_writes_the_cue_files),
    ("valid cue files are kept and a damaged one rewrites all",
     FeatureSuite.case_valid_cue_files_are_kept_and_a_damaged_one_rewrites_all),
    ("the settings panel slides in and out", FeatureSuite.case_settings_panel_slides_in_and_out),
    ("each skin restyles the window and is saved", FeatureSuite.case_each_skin_restyles_the_window_and_is_saved),
    ("the key chooser takes F7 for the left key", FeatureSuite.case_key_chooser_takes_f7_for_the_left_key),
    ("Reset writes Key=0", FeatureSuite.case_reset_writes_key_0),
    ("Cancel writes nothing", FeatureSuite.case_cancel_writes_nothing),
    ("switching plays the On and Off sounds", FeatureSuite.case_switching_plays_the_on_and_off_sounds),
    ("after a load the panel slides between 302 and 250",
     FeatureSuite.case_after_a_load_the_panel_slides_between_302_and_250),
    ("Fast AWP follows a manual click with 3 then 1", FeatureSuite.case_fast_awp_follows_a_manual_click_with_3_then_1),
]

if __name__ == "__main__":
    sys.exit(run_e2e.run(__doc__, CASES, FeatureSuite, name="features"))
