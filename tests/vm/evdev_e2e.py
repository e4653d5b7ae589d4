#!/usr/bin/env python3
"""End-to-end tests of the native program's evdev input (physical keys read from /dev/input, clicks
and keys sent through a uinput device of its own), inside a small virtual machine: this machine's
kernel has neither uinput nor input devices, Debian's kernel booted under QEMU has both
(tools/harness/vm_session.py). One boot runs every case.

In the guest, a uinput device of the test, "Tappero test hands", is the person's keyboard and mouse;
a reader of the program's own device, "Tappero virtual input", counts what the program sends, by the
kernel's times; the program runs with `--input=evdev` and its window on an Xvfb of the guest, with a
Settings.ini that the case writes. The first cases check the bed itself without the program.

Where the virtual machine cannot start here (no QEMU, no kernel package to be had), the suite
skips; under CI (CI=true) it fails. A program built without evdev input (its --help names no
--input=evdev) has its cases skipped, saying so, and failed under CI.

    evdev_e2e.py --tappero PROGRAM --workdir DIR [--junit FILE] [--cache DIR] [-k NAME-PART]
    evdev_e2e.py guest ...      (what runs inside the virtual machine)
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import threading
import time
import traceback
from pathlib import Path

HARNESS = Path(__file__).resolve().parents[2] / "tools" / "harness"
sys.path.insert(0, str(HARNESS))
from input_devices import BTN_LEFT, BTN_RIGHT, KEY, EventReader, UinputDevice, dropped_since, find_device  # noqa: E402
from report import Report, check  # noqa: E402
from x_session import XSession  # noqa: E402

OWN_NAME, OWN_PHYS = "Tappero virtual input", "tappero/virtual-input"
HANDS_NAME = "Tappero test hands"
DELAY = 10
MAIN_CLASS = "TZelmarTappero1"
GAME_POINT = (100, 100)  # away from the program's window
HOLD_SECONDS = 2.0
# TCG's clock is coarse and the guest's two CPUs are emulated: the clicks must stop this soon after
# the release or the unplugging, and their median interval keep this close to Delay.
LEAVE_LIMIT = 0.150
MEDIAN_SLACK = 0.5
# Pointer motions around a key's release: far more than an evdev reader's buffer holds.
FLOOD = 20000
VM_TIMEOUT = 115  # the whole job: boot, every case, power-off


def settings(key2=71, right_box=0):
    """F (70) the left channel's key, G (71) or a mouse button the right one's, F8 (119) Fast AWP's
    hotkey, F6 (117) on and off. One start of the program serves every case but the last (a start
    under emulation takes many seconds)."""
    return (f"[Settings]\r\nDelay={DELAY}\r\nDelay2={DELAY}\r\nSkin=Autumn\r\nCheckBox1=1\r\n"
            f"CheckBox2={right_box}\r\nCheckBox4=1\r\nKey=70\r\nKey2={key2}\r\nfastawpkey=119\r\nglobalkey=117\r\n")


def log(text):
    """A line on the guest's console with the guest's uptime: where a slow start spends its time."""
    with open("/proc/uptime") as f:
        print(f"vm: {f.read().split()[0]} s: {text}", flush=True)


def gaps_ms(times):
    return [(b - a) * 1000 for a, b in zip(times, times[1:])]


def spread(gaps):
    ordered = sorted(gaps)
    return (f"median {statistics.median(gaps):.2f} ms, 10th-90th percentile {ordered[len(ordered) // 10]:.2f}-"
            f"{ordered[len(ordered) * 9 // 10]:.2f} ms, max {ordered[-1]:.1f} ms")


# ==== inside the virtual machine ================================================================


class GuestClock:
    """How well the guest kept time over a block: a thread of the test sleeps 2 ms again and again
    and counts how often it woke more than 2 ms late. Under TCG a host that keeps its CPUs busy
    starves the guest's, and then no deadline in it is met whatever the program does: counts and
    medians are judged only where the guest was left its time."""

    STEP, LATE, SHARE, MEAN_LATE = 0.002, 0.002, 0.25, 0.001

    def __enter__(self):
        self.sleeps = self.late = 0
        self.stopping = False
        self.began = time.monotonic()
        self.thread = threading.Thread(target=self._watch, daemon=True)
        self.thread.start()
        return self

    def _watch(self):
        while not self.stopping:
            before = time.monotonic()
            time.sleep(self.STEP)
            self.sleeps += 1
            self.late += time.monotonic() - before > self.STEP + self.LATE

    def __exit__(self, *exc):
        self.stopping = True
        self.thread.join(1)
        self.ended = time.monotonic()
        return False

    @property
    def oversleep_ms(self):
        return ((self.ended - self.began) / self.sleeps - self.STEP) * 1000 if self.sleeps else float("inf")

    @property
    def kept(self):
        return self.late <= self.SHARE * self.sleeps and self.oversleep_ms <= self.MEAN_LATE * 1000

    def __str__(self):
        return (f"the guest's own 2 ms sleeps: {self.sleeps}, {self.oversleep_ms:.2f} ms late on average, "
                f"{self.late} over 2 ms late")



class Guest:
    def __init__(self, args):
        self.args = args
        self.out = Path(args.out)
        self.figures = {}
        self.hands = None
        # Xvfb starts while the bed's cases run: under emulation it takes seconds.
        self.session = XSession("/tmp/tappero-vm", display=5)
        self.session_start = threading.Thread(target=self._start_session, daemon=True)
        if not args.no_program:
            self.session_start.start()
        self.app = None
        self.stderr = None
        self.own = None

    # ---- the bed, without the program ----

    def case_bed_hands_reach_a_reader(self):
        hands = UinputDevice(HANDS_NAME)
        reader = EventReader(hands.node)
        try:
            sent = [hands.key(KEY["f"], 1), hands.key(KEY["f"], 0),
                    hands.key(BTN_LEFT, 1), hands.key(BTN_LEFT, 0)]
            time.sleep(0.3)
            got = reader.keys()
            check([(c, v) for _, c, v in got] == [(KEY["f"], 1), (KEY["f"], 0), (BTN_LEFT, 1),
                                                  (BTN_LEFT, 0)], f"the reader got {got}")
            lags = [(t_got - t_sent) * 1000 for (t_got, _, _), t_sent in zip(got, sent)]
            check(all(-50 < lag <= 0.5 for lag in lags), f"kernel times against the writes' returns: {lags} ms")
            hands.destroy()
            time.sleep(0.5)
            check(reader.gone is not None, "the reader was not told that the device went")
            check(find_device(HANDS_NAME) is None, "the destroyed device is still listed")
            return "F and the left button in order, on the kernel's clock; the reader told when the device went"
        finally:
            reader.close()
            hands.close()

    def case_bed_a_clicker_on_a_beat(self):
        """A uinput clicker of the test's own on a 10 ms beat of absolute deadlines, with a phys of
        its own: what this guest's timing allows, and that the reader counts what a device sends."""
        clicker = UinputDevice("Tappero bed clicker", keys=[BTN_LEFT], phys="tappero-test/bed-clicker")
        reader = EventReader(clicker.node)
        try:
            check(reader.phys == "tappero-test/bed-clicker", f"the phys read back is {reader.phys!r}")
            count = 150
            beat = time.monotonic() + 0.05
            for _ in range(count):
                delay = beat - time.monotonic()
                if delay > 0:
                    time.sleep(delay)
                clicker.key(BTN_LEFT, 1)
                clicker.key(BTN_LEFT, 0)
                beat += DELAY / 1000
            time.sleep(0.3)
            presses = reader.presses(BTN_LEFT)
            order = [v for _, c, v in reader.keys()]
            check(len(presses) == count, f"{len(presses)} of {count} presses counted")
            check(order == [1, 0] * count, "presses and releases out of order")
            gaps = gaps_ms(presses)
            median = statistics.median(gaps)
            self.figures["bed clicker"] = {"clicks": len(presses), "median_ms": median, "spread": spread(gaps)}
            return f"{count} clicks at {DELAY} ms: {spread(gaps)}"
        finally:
            reader.close()
            clicker.close()

    # ---- the program ----

    def start(self, text):
        self.stop()
        if self.session_start.is_alive():
            self.session_start.join()
        check(self.session.env is not None, f"Xvfb did not start: {getattr(self, 'session_fault', '')}")
        if self.hands is None:
            self.hands = UinputDevice(HANDS_NAME)
        self.session.write_settings(text)
        self.stderr_path = self.out / "tappero.stderr"
        self.stderr = open(self.stderr_path, "a")
        self.app = self.session.start_program([self.args.tappero, "--input=evdev"], stdout=subprocess.DEVNULL,
                                              stderr=self.stderr)
        deadline = time.monotonic() + 30
        node = None
        while time.monotonic() < deadline and self.app.poll() is None and node is None:
            node = find_device(OWN_NAME)
            time.sleep(0.05)
        check(node is not None, f"the program's device {OWN_NAME!r} did not appear (the program "
                                f"{'ended with ' + str(self.app.poll()) if self.app.poll() is not None else 'runs'}; "
                                f"it said: {self.said()!r})")
        self.own = EventReader(node)
        log("the program's device is there")
        check(self.own.phys == OWN_PHYS, f"the program's device has phys {self.own.phys!r}")
        self.wait_until_reading_the_hands()
        # The program sends nothing into its own window: the X pointer, which starts at the middle
        # of the screen, rests away from it, where a game would be.
        deadline = time.monotonic() + 20
        while not self.session.xdotool("search", "--onlyvisible", "--classname", MAIN_CLASS, check=False).strip():
            check(time.monotonic() < deadline, "the program's main window did not show")
            time.sleep(0.1)
        self.session.xdotool("mousemove", *GAME_POINT)
        log("the program reads the hands and its window shows")
        time.sleep(0.2)

    def wait_until_reading_the_hands(self):
        """Until the program holds the hands' device node open (and a little more, for its reading to
        start): under emulation a start or a hotplug takes a while."""
        def reading():
            try:
                return any(os.readlink(fd) == self.hands.node for fd in Path(f"/proc/{self.app.pid}/fd").iterdir())
            except OSError:
                return False
        deadline = time.monotonic() + 20
        while not reading():
            check(time.monotonic() < deadline and self.app.poll() is None,
                  f"the program did not open the hands' device {self.hands.node} (it said: {self.said()!r})")
            time.sleep(0.05)
        time.sleep(0.2)

    def _start_session(self):
        try:
            self.session.start()
            log("Xvfb is up")
        except Exception as e:
            self.session_fault = str(e)

    def said(self):
        try:
            return self.stderr_path.read_text(errors="replace").strip()[-500:]
        except OSError:
            return ""

    def stop(self):
        if self.own is not None:
            self.own.close()
            self.own = None
        if self.app is not None and self.app.poll() is None:
            self.app.terminate()
            self.app.wait(10)
        self.app = None
        if self.stderr is not None:
            self.stderr.close()
            self.stderr = None

    def tap(self, name):
        # A hand's tap, long enough for a guest that the host slows down.
        return self.hands.tap(KEY[name], hold=0.1)

    def hold(self, name, seconds):
        return self.hands.hold(KEY[name], seconds)

    def press_until(self, code, clicks=10, button=BTN_LEFT, timeout=5.0):
        """Presses a key until the program has sent `clicks` clicks of a button (or the time is
        up): the time it went down and the clicks so far. A host that slows the guest down makes
        the clicks late, not wrong."""
        down = self.hands.key(code, 1)
        deadline = down + timeout
        while len(self.own.presses(button, after=down)) < clicks and time.monotonic() < deadline:
            time.sleep(0.02)
        return down, self.own.presses(button, after=down)

    def hold_for_clicks(self, code, clicks=10, button=BTN_LEFT, timeout=5.0):
        """Holds a key for `clicks` clicks of a button (at most `timeout` s); the clicks while it was
        down."""
        down, _ = self.press_until(code, clicks, button, timeout)
        up = self.hands.key(code, 0)
        time.sleep(0.3)
        return self.own.presses(button, after=down, before=up)

    def switch(self):
        switched = self.tap("F6")
        time.sleep(0.3)
        return switched

    def need_program(self, text=None):
        """The program as the cases before left it, running and switched on; started anew with
        these settings (or the usual ones when a case before ended it or was not run), and
        switched on."""
        if text is None and self.app is not None and self.app.poll() is None:
            return
        self.start(text or settings())
        self.switch()
        first = self.hold_for_clicks(KEY["f"], timeout=20)
        check(len(first) >= 10, f"{len(first)} clicks in 20 s once F6 switched on")

    def feature_switch(self):
        """Taps Fast AWP's hotkey and waits for its cue to play: the sign that the program took it."""
        before = self.session.played_bytes()
        self.tap("F8")
        deadline = time.monotonic() + 5
        while self.session.played_bytes() == before and time.monotonic() < deadline:
            time.sleep(0.05)
        time.sleep(0.1)

    def case_the_hotkey_switches_the_clicking(self):
        self.start(settings())
        down, up = self.hold("f", 0.5)
        off = self.own.presses(BTN_LEFT, after=down)
        check(not off, f"{len(off)} clicks before F6 switched the automation on")
        switched = self.switch()
        # The first answer of a program just started under emulation may take seconds (its first
        # paint, its fonts): the key is held until it clicks.
        first = self.hold_for_clicks(KEY["f"], timeout=20)
        check(len(first) >= 10, f"{len(first)} clicks in 20 s once F6 switched on")
        self.switch()
        down, up = self.hold("f", 0.5)
        off_again = self.own.presses(BTN_LEFT, after=down)
        check(not off_again, f"{len(off_again)} clicks after F6 switched off")
        self.switch()
        on_again = self.hold_for_clicks(KEY["f"])
        check(len(on_again) >= 10, f"{len(on_again)} clicks in 5 s once F6 switched on again")
        return (f"F held: no click while off, clicks once F6 switched on (the first "
                f"{(first[0] - switched) * 1000:.0f} ms after F6), none after F6 again, clicks after F6 once more")

    def case_a_held_key_clicks_every_delay(self):
        self.need_program()
        watch = EventReader(self.hands.node)  # a second reader of the hands: the program grabs nothing
        try:
            with GuestClock() as clock:
                down, up = self.hold("f", HOLD_SECONDS)
            seen = watch.keys(codes={KEY["f"]})
        finally:
            watch.close()
        check([v for _, _, v in seen] == [1, 0], f"another reader of the hands saw {seen} (a grab?)")
        clicks = self.own.presses(BTN_LEFT, after=down, before=up)
        late = self.own.presses(BTN_LEFT, after=up + LEAVE_LIMIT)
        # From the first click on: the release of a click that began before the key went down, in a
        # guest that the host slows, belongs to the case before.
        sent = self.own.keys(after=clicks[0] - 0.001 if clicks else down)
        order = [(c, v) for _, c, v in sent]
        check(order == [(BTN_LEFT, 1), (BTN_LEFT, 0)] * (len(order) // 2) and len(order) % 2 == 0,
              f"not press and release of the left button only, in turn: {order[:8]}... ({len(order)} events)")
        expected = HOLD_SECONDS * 1000 / DELAY
        check(len(clicks) >= (expected / 2 if clock.kept else 10),
              f"{len(clicks)} clicks while F was held {HOLD_SECONDS} s at Delay {DELAY} (about {expected:.0f} wanted; "
              f"{clock})")
        check(not late, f"{len(late)} clicks later than {LEAVE_LIMIT * 1000:.0f} ms after the release")
        gaps = gaps_ms(clicks)
        median = statistics.median(gaps)
        self.figures["program hold"] = {"clicks": len(clicks), "seconds": HOLD_SECONDS, "median_ms": median,
                                        "spread": spread(gaps), "guest clock": str(clock)}
        detail = (f"{len(clicks)} clicks in {HOLD_SECONDS:.0f} s at Delay {DELAY}: {spread(gaps)}; none after the "
                  f"release; {clock}")
        if not clock.kept:
            return detail + " (count and median not judged: the host did not leave the guest its CPU)"
        check(abs(median - DELAY) <= MEDIAN_SLACK, detail)
        return detail

    def case_fast_awp_follows_a_manual_click(self):
        self.need_program()
        self.feature_switch()  # on
        pauses, leads = [], []
        digits = {KEY["3"]: "3", KEY["1"]: "1"}
        with GuestClock() as clock:
            for _ in range(3):
                self.hands.key(BTN_LEFT, 1)
                time.sleep(0.03)
                released = self.hands.key(BTN_LEFT, 0)
                # 3, a pause of at most 299 ms, 1: the guest may be slowed down, so more time is given.
                deadline = released + 3
                while len(self.own.keys(after=released - 0.001, codes=set(digits))) < 4 and time.monotonic() < deadline:
                    time.sleep(0.05)
                time.sleep(0.2)
                sent = self.own.keys(after=released - 0.001, codes=set(digits))
                order = [(digits.get(c, c), v) for _, c, v in sent]
                check(order == [("3", 1), ("3", 0), ("1", 1), ("1", 0)], f"after a click the program sent {order}")
                pauses.append((sent[2][0] - sent[1][0]) * 1000)
                leads.append((sent[0][0] - released) * 1000)
        # The pause between the release of "3" and the press of "1" is drawn from 50-299 ms; the
        # guest's coarse clock may stretch it. It counts from the start of the program's tick, so
        # in a guest that the host starves, the time the tick took before "3" went out comes off it.
        shortest = 50 - 1 if clock.kept else 0
        check(all(shortest <= p <= 299 + 60 for p in pauses),
              f"pauses from the release of 3 to the press of 1: {', '.join(f'{p:.1f}' for p in pauses)} ms, wanted "
              f"50-299 (3 was pressed {', '.join(f'{t:.1f}' for t in leads)} ms after the hand's release; {clock})")
        # The program's own clicks are no manual click: none is followed up.
        clicked = self.hold_for_clicks(KEY["f"])
        time.sleep(0.5)
        followed = self.own.keys(after=clicked[0] if clicked else 0, codes=set(digits))
        check(clicked and not followed, f"{len(clicked)} clicks of the program while F was held, then "
                                        f"{len(followed)} follow-up key events")
        self.feature_switch()  # off
        return (f"3 then 1 after each of 3 clicks, pauses {', '.join(f'{p:.0f}' for p in pauses)} ms; "
                f"no follow-up after {len(clicked)} clicks of the program's own")

    def case_unplugging_the_hands_mid_hold_ends_the_clicking(self):
        self.need_program()
        down, before = self.press_until(KEY["f"])
        check(len(before) >= 10, f"only {len(before)} clicks in 5 s before the unplugging")
        hands, self.hands = self.hands, None
        gone = hands.destroy()
        time.sleep(1.0)
        late = self.own.presses(BTN_LEFT, after=gone + LEAVE_LIMIT)
        last = max(self.own.presses(BTN_LEFT, after=down))
        last_at = (f"{(last - hands.unplugged) * 1000:+.0f} ms from the start of the removal, which took "
                   f"{(gone - hands.unplugged) * 1000:.0f} ms")
        check(not late, f"{len(late)} clicks later than {LEAVE_LIMIT * 1000:.0f} ms after the hands went "
                        f"(the last {last_at})")
        check(not self.own.held(BTN_LEFT), "the program's left button is still down")
        check(self.app.poll() is None, f"the program ended ({self.app.poll()}): {self.said()!r}")
        # Plugged in again, the same hands work at once.
        self.hands = UinputDevice(HANDS_NAME)
        self.wait_until_reading_the_hands()
        again = self.hold_for_clicks(KEY["f"])
        check(len(again) >= 10, f"only {len(again)} clicks in 5 s when F was held on the hands plugged in again")
        return (f"{len(before)} clicks before the unplugging, the last {last_at}, "
                f"none later, button up; clicks again once plugged in again")

    def case_a_flood_of_events_still_ends_a_held_trigger(self):
        """The release of the trigger comes amid more motion than the program's buffer holds: the
        kernel drops events, and the program must learn the key's state anew."""
        self.need_program()
        down, before = self.press_until(KEY["f"])
        check(len(before) >= 10, f"only {len(before)} clicks in 5 s before the flood")
        idle = os.open(self.hands.node, os.O_RDONLY | os.O_NONBLOCK)  # a reader that reads nothing meanwhile
        try:
            up = self.hands.flood(FLOOD, then=(KEY["f"], 0))
            time.sleep(1.0)
            check(dropped_since(idle), "the kernel dropped no event of the flood for an idle reader")
        finally:
            os.close(idle)
        late = self.own.presses(BTN_LEFT, after=up + LEAVE_LIMIT)
        check(not late, f"{len(late)} clicks later than {LEAVE_LIMIT * 1000:.0f} ms after F was released amid "
                        f"{FLOOD} motions")
        check(not self.own.held(BTN_LEFT), "the program's left button is still down")
        again = self.hold_for_clicks(KEY["f"])
        check(len(again) >= 10, f"only {len(again)} clicks in 5 s when F was held again after the flood")
        return f"{len(before)} clicks, none after the release amid {FLOOD} motions; clicks again when held again"

    def case_own_clicks_never_hold_a_trigger(self):
        """The right channel keyed to the left mouse button: the program's own left clicks must not
        hold it, a person's left button must."""
        self.need_program(settings(key2=1, right_box=1))
        left = self.hold_for_clicks(KEY["f"], clicks=30)
        right = self.own.presses(BTN_RIGHT, after=left[0] if left else 0)
        check(len(left) >= 30, f"only {len(left)} left clicks in 5 s while F was held")
        check(not right, f"{len(right)} right clicks: the program's own left clicks held the right channel")
        by_hand = self.hold_for_clicks(BTN_LEFT, button=BTN_RIGHT)
        check(len(by_hand) >= 10, f"only {len(by_hand)} right clicks in 5 s while the hands held the left button")
        return f"{len(left)} left clicks of the program's own, no right click; right clicks while a hand held it"

    def close(self):
        self.stop()
        if self.hands is not None:
            self.hands.close()
        self.session_start.join(30) if self.session_start.is_alive() else None
        self.session.close()
        (self.out / "figures.json").write_text(json.dumps(self.figures, indent=1))


BED_CASES = [
    ("the bed: the hands' keys and buttons reach an evdev reader in order", Guest.case_bed_hands_reach_a_reader),
    ("the bed: a uinput clicker on a 10 ms beat, as the reader counts it", Guest.case_bed_a_clicker_on_a_beat),
]
PROGRAM_CASES = [
    ("the on/off hotkey switches the clicking", Guest.case_the_hotkey_switches_the_clicking),
    ("a held key clicks every Delay through the program's uinput device", Guest.case_a_held_key_clicks_every_delay),
    ("Fast AWP: a manual left click is followed by 3 then 1, the program's own clicks are not",
     Guest.case_fast_awp_follows_a_manual_click),
    ("the hands unplugged mid-hold end the clicking, with no button left down",
     Guest.case_unplugging_the_hands_mid_hold_ends_the_clicking),
    ("a flood of events that the kernel cuts short still ends a held trigger at its release",
     Guest.case_a_flood_of_events_still_ends_a_held_trigger),
    ("the program's own clicks never hold a trigger", Guest.case_own_clicks_never_hold_a_trigger),
]


def guest_main(args):
    report = Report("evdev in the virtual machine")
    try:
        guest = Guest(args)
    except Exception:
        report.add("the guest's suite starts", False, traceback.format_exc().strip())
        return report.finish()
    cases = BED_CASES + ([] if args.no_program else PROGRAM_CASES)
    try:
        for name, case in cases:
            if args.k and not any(part in name for part in args.k):
                continue
            report.run(name, case, guest)
            write_cases(report, args.out)
    finally:
        with report.guard("the guest's suite ends cleanly"):
            guest.close()
    code = report.finish()
    write_cases(report, args.out)
    return code


def write_cases(report, out):
    """Every case so far with its detail, for the host's report (which has what finished even when
    the time ran out)."""
    partial = Path(out) / "cases.json.part"
    partial.write_text(json.dumps(report.cases))
    partial.replace(Path(out) / "cases.json")


# ==== on the host ===============================================================================


def evdev_in(program):
    """Whether the program offers evdev input: its --help names the option."""
    try:
        text = subprocess.run([program, "--help"], capture_output=True, text=True, timeout=20).stdout
    except (OSError, subprocess.TimeoutExpired):
        return False
    return "--input" in text and "evdev" in text


def host_load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def host_main(args):
    from vm_session import VirtualMachine, VmMissing
    report = Report("evdev in a virtual machine", args.junit)
    in_ci = os.environ.get("CI", "").lower() == "true"
    workdir = Path(args.workdir).resolve()
    out = workdir / "out"
    tappero = Path(args.tappero).resolve()

    def cannot(name, why):
        report.add(name, False, why) if in_ci else report.skip(name, why)

    try:
        vm = VirtualMachine(args.cache)
    except VmMissing as e:
        cannot("the virtual machine starts", str(e))
        return report.finish()
    with_program = tappero.is_file() and evdev_in(tappero)
    if not with_program:
        why = (f"{tappero} is not built" if not tappero.is_file() else
               f"{tappero.name} has no evdev input (its --help names no --input=evdev)")
        for name, _ in PROGRAM_CASES:
            if not args.k or any(part in name for part in args.k):
                cannot(name, why)
    if out.exists():
        for stale in out.iterdir():
            stale.unlink()
    # The guest has its own /root: the system python3 of the shared root, not one under a home.
    guest = ["python3", str(Path(__file__).resolve()), "guest", "--out", "/run/vm-out",
             "--tappero", str(tappero)] + (["--no-program"] if not with_program else [])
    for part in args.k:
        guest += ["-k", part]
    load_before = host_load()
    result = vm.run(out, " ".join(f"'{a}'" for a in guest), timeout=VM_TIMEOUT,
                    keep=(Path(__file__).resolve().parents[2], tappero.resolve().parent))
    (workdir / "console.log").write_text(result.console)
    cases = out / "cases.json"
    booted = not result.timed_out and result.status is not None and cases.exists()
    report.add(f"the virtual machine boots, runs the suite and powers off within {VM_TIMEOUT} s", booted,
               f"{result.seconds:.1f} s{', timed out' if result.timed_out else ''}, host load {load_before} -> "
               f"{host_load()}" + ("" if booted else f"; the console's end:\n{result.console[-3000:]}"),
               result.seconds)
    if cases.exists():
        for name, outcome, detail, seconds in json.loads(cases.read_text()):
            if outcome == "skipped":
                report.skip(name, detail)
            else:
                report.add(name, outcome == "passed", detail, seconds)
    figures = out / "figures.json"
    if figures.exists():
        print(f"figures in the guest (host load {host_load()}): {figures.read_text()}")
    return report.finish()


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "guest":
        parser = argparse.ArgumentParser()
        parser.add_argument("guest")
        parser.add_argument("--out", required=True)
        parser.add_argument("--tappero", required=True)
        parser.add_argument("--no-program", action="store_true")
        parser.add_argument("-k", action="append", default=[])
        return guest_main(parser.parse_args())
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tappero", required=True)
    parser.add_argument("--workdir", required=True)
    parser.add_argument("--junit")
    parser.add_argument("--cache", default=str(Path(__file__).resolve().parents[2] / "build" / "vm"))
    parser.add_argument("-k", action="append", default=[])
    return host_main(parser.parse_args())


if __name__ == "__main__":
    sys.exit(main())
