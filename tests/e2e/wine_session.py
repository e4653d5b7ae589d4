"""A Wine prefix in its own Xvfb display, with the helpers that the end-to-end tests and the
benchmark share: starting Windows programs, asking WinQuery.exe about windows, driving the X
input with xdotool, and reading the game target's event log.

Everything started here is stopped by close() (also when a test fails half-way): the Windows
processes through `wineserver -k`, the rest by process group, Xvfb last.
"""

import json
import os
import shutil
import signal
import statistics
import subprocess
import threading
import time
from pathlib import Path

SCREEN = (1280, 800)


def wine_path(path):
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


class WineSession:
    def __init__(self, workdir, display=98, fresh=True, query_exe=None, target_exe=None):
        self.workdir = Path(workdir).resolve()
        self.wanted_display = display
        self.fresh = fresh
        self.query_exe = query_exe
        self.target_exe = target_exe
        self.prefix = self.workdir / "wineprefix"
        self.xvfb = None
        self.children = []
        self.env = None

    # ---- lifetime -------------------------------------------------------------------------
    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def start(self):
        self.workdir.mkdir(parents=True, exist_ok=True)
        display = self._start_xvfb()
        # No sound card here: without a device the first sound a program plays stalls it for about
        # 2 s under Wine. ALSA's null device gives Wine one wave device that swallows the sound.
        alsa = self.workdir / "alsa-null.conf"
        alsa.write_text("</usr/share/alsa/alsa.conf>\npcm.!default { type null }\nctl.!default { type hw card 0 }\n")
        self.env = dict(os.environ)
        self.env.update({
            "ALSA_CONFIG_PATH": str(alsa),
            "DISPLAY": f":{display}",
            "WINEPREFIX": str(self.prefix),
            "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d",
        })
        if self.fresh and self.prefix.exists():
            subprocess.run(["wineserver", "-k"], env=self.env, stderr=subprocess.DEVNULL)
            shutil.rmtree(self.prefix)
        # A persistent server first, so that every later start finds it running (a warm start).
        self.prefix.mkdir(parents=True, exist_ok=True)
        # Its streams go nowhere: a server that outlives this run must not hold the caller's pipes open.
        subprocess.run(["wineserver", "-p"], env=self.env, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not (self.prefix / "system.reg").exists():
            subprocess.run(["wineboot", "-i"], env=self.env, check=True, timeout=240,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # wineboot may return before the prefix is fully written; wait for the user folders.
        deadline = time.monotonic() + 60
        while self.appdata() is None and time.monotonic() < deadline:
            time.sleep(0.2)
        if self.appdata() is None:
            raise RuntimeError("the Wine prefix has no user folder")

    def _start_xvfb(self):
        for display in range(self.wanted_display, self.wanted_display + 20):
            if Path(f"/tmp/.X{display}-lock").exists() or Path(f"/tmp/.X11-unix/X{display}").exists():
                continue
            self.xvfb = subprocess.Popen(
                ["Xvfb", f":{display}", "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp", "-r"],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
            deadline = time.monotonic() + 15
            while time.monotonic() < deadline:
                if self.xvfb.poll() is not None:
                    break
                if Path(f"/tmp/.X11-unix/X{display}").exists():
                    self.display = display
                    return display
                time.sleep(0.05)
            self._stop_xvfb()
        raise RuntimeError("could not start Xvfb")

    def _stop_xvfb(self):
        if self.xvfb is not None and self.xvfb.poll() is None:
            os.killpg(self.xvfb.pid, signal.SIGTERM)
            try:
                self.xvfb.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(self.xvfb.pid, signal.SIGKILL)
                self.xvfb.wait()
        self.xvfb = None

    def close(self):
        if self.env is not None:
            try:
                subprocess.run(["wineserver", "-k"], env=self.env, stderr=subprocess.DEVNULL, timeout=60)
            except (OSError, subprocess.SubprocessError):
                pass  # still stop the rest
        for child in self.children:
            if child.poll() is None:
                try:
                    os.killpg(child.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            try:
                child.wait(5)
            except subprocess.TimeoutExpired:
                pass
        self.children = []
        self._stop_xvfb()

    # ---- prefix ---------------------------------------------------------------------------
    def appdata(self):
        """The prefix's %APPDATA% folder (the user is the Linux user name)."""
        users = self.prefix / "drive_c" / "users"
        if not users.is_dir():
            return None
        for user in sorted(users.iterdir()):
            roaming = user / "AppData" / "Roaming"
            if user.name != "Public" and roaming.is_dir():
                return roaming
        return None

    # ---- programs -------------------------------------------------------------------------
    def query(self, *args, timeout=30):
        out = subprocess.run(["wine", self.query_exe, *args], env=self.env, capture_output=True, timeout=timeout)
        text = out.stdout.decode("utf-8", "replace").strip().splitlines()
        return json.loads(text[-1]) if text else None

    def find(self, window_class):
        return self.query("find", window_class)

    def windows(self):
        return self.query("list") or []

    def spawn(self, exe, *args, wait_class=None):
        command = ["wine", self.query_exe, "spawn"]
        if wait_class:
            command += ["--wait-class", wait_class]
        command += [wine_path(exe), *args]
        spawned = Spawned(subprocess.Popen(command, env=self.env, stdout=subprocess.PIPE,
                                           stderr=subprocess.DEVNULL, start_new_session=True))
        self.children.append(spawned.popen)
        return spawned

    def xdotool(self, *args):
        subprocess.run(["xdotool", *map(str, args)], env=self.env, check=True, timeout=30)

    def screenshot(self, path, box=None):
        command = ["import", "-window", "root"]
        if box is not None:
            x, y, w, h = box
            command += ["-crop", f"{w}x{h}+{x}+{y}", "+repage"]
        subprocess.run(command + [str(path)], env=self.env, check=True, timeout=30)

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


def linux_pids(fragment, prefix=None):
    """Linux pids of the Wine processes whose command line contains the fragment, and when a
    prefix is given, that run in it (other Wine prefixes may run the same program)."""
    wanted = f"WINEPREFIX={Path(prefix).resolve()}".encode() if prefix else None
    pids = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            cmdline = (entry / "cmdline").read_bytes().replace(b"\0", b" ").decode("utf-8", "replace")
            if fragment not in cmdline or "WinQuery" in cmdline:
                continue
            if wanted and wanted not in (entry / "environ").read_bytes().split(b"\0"):
                continue
        except OSError:
            continue
        pids.append(int(entry.name))
    return pids


def cpu_ticks(pid):
    """utime + stime of a Linux process, in clock ticks."""
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def wineserver_pid(prefix):
    """Linux pid of the wineserver that serves this prefix, or None."""
    pids = linux_pids("wineserver", prefix)
    return pids[0] if pids else None


def context_switches(pid):
    """Context switches of all threads of a Linux process: about one per wake-up."""
    total = 0
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            for line in (task / "status").read_text().splitlines():
                if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                    total += int(line.split()[1])
        except OSError:
            continue
    return total
