"""The end-to-end tests' side of a Wine session, shared with the benchmark: asking WinQuery.exe
about windows, starting programs through it, and reading the game target's event log. Wine and
Xvfb themselves are tools/harness/wine_session.py's.
"""

import json
import statistics
import subprocess
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools" / "harness"))
from wine_session import WineSession, wine_path  # noqa: E402


class E2ESession(WineSession):
    """A Wine session with the end-to-end tests' helper programs: WinQuery.exe, which reports
    windows and starts processes, and the logging game window."""

    def __init__(self, workdir, arch, query_exe, target_exe, **kw):
        super().__init__(workdir, arch, **kw)
        self.query_exe = query_exe
        self.target_exe = target_exe

    def query(self, *args, timeout=30):
        _, out = self.run(self.query_exe, *args, timeout=timeout)
        text = out.strip().splitlines()
        return json.loads(text[-1]) if text else None

    def find(self, window_class):
        return self.query("find", window_class)

    def windows(self):
        return self.query("list") or []

    def spawn(self, exe, *args, wait_class=None):
        """Starts a program through WinQuery.exe, which reports its pid, its window and its exit."""
        command = ["spawn"]
        if wait_class:
            command += ["--wait-class", wait_class]
        spawned = Spawned(self.popen(self.query_exe, *command, wine_path(exe), *args, stdout=subprocess.PIPE))
        return spawned

    def start_target(self, box, name="target"):
        log = self.workdir / f"{name}.log"
        if log.exists():
            log.unlink()
        spawned = self.spawn(self.target_exe, wine_path(log), *map(str, box))
        target = GameTarget(log, box, spawned)
        target.wait_ready()
        return target


class Spawned:
    """A Windows process started through WinQuery.exe spawn: its pid, window and exit events."""

    def __init__(self, popen):
        self.popen = popen
        self.events = {}
        self.changed = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.popen.stdout:
            try:
                event = json.loads(raw.decode("utf-8", "replace"))
            except ValueError:
                continue
            with self.changed:
                self.events[event.get("event")] = event
                self.changed.notify_all()
        with self.changed:
            self.events.setdefault("gone", {})
            self.changed.notify_all()

    def wait_event(self, name, timeout):
        with self.changed:
            self.changed.wait_for(lambda: name in self.events or "gone" in self.events, timeout)
            return self.events.get(name)

    @property
    def pid(self):
        event = self.wait_event("pid", 30)
        return event["pid"] if event else None

    def exited(self):
        return self.events.get("exit")


class GameTarget:
    """The logging "game" window. Events are (ms, source, event, code, injected) tuples."""

    def __init__(self, log, box, spawned):
        self.log = log
        self.box = box
        self.spawned = spawned

    @property
    def centre(self):
        x, y, w, h = self.box
        return x + w // 2, y + h // 2

    def events(self):
        if not self.log.exists():
            return []
        result = []
        for line in self.log.read_text(errors="replace").splitlines():
            parts = line.split()
            if len(parts) == 5:
                result.append((float(parts[0]), parts[1], parts[2], int(parts[3]), parts[4] == "1"))
        return result

    def wait_ready(self, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if any(e[2] == "READY" for e in self.events()):
                return
            time.sleep(0.05)
        raise RuntimeError("the game target did not start")

    def last_time(self):
        events = self.events()
        return events[-1][0] if events else 0.0


def hook_events(events, name, injected=None, code=None, after=None, before=None):
    """Times of the low-level hook's events of one kind, filtered."""
    return [e[0] for e in events
            if e[1] == "HOOK" and e[2] == name
            and (injected is None or e[4] == injected)
            and (code is None or e[3] == code)
            and (after is None or e[0] > after)
            and (before is None or e[0] <= before)]


def intervals(times):
    return [b - a for a, b in zip(times, times[1:])]


def percentile(values, fraction):
    ordered = sorted(values)
    if not ordered:
        return float("nan")
    index = min(len(ordered) - 1, max(0, round(fraction * (len(ordered) - 1))))
    return ordered[index]


def median(values):
    return statistics.median(values) if values else float("nan")
