#!/usr/bin/env python3
"""A private X11 desktop for the native Linux program's tests: Xvfb on a free display, started with
-noreset (so that the server keeps its devices between clients), and a home of its own.

The home holds the settings folder ($XDG_CONFIG_HOME), the runtime folder of the instance lock
($XDG_RUNTIME_DIR) and an ALSA configuration whose default device writes everything played to a
file, so that a test can hear the sound cues without a sound card.

    with XSession(workdir) as x:
        subprocess.run([program], env=x.env)
        x.played_bytes()   # how much sound the default device has taken

    x_session.py show PROGRAM [--screenshot PNG]
        runs the native program for a person to see: on $DISPLAY when there is one (until it
        ends), otherwise in Xvfb until its window shows, leaving a screenshot
"""

import argparse
import os
import pwd
import shutil
import subprocess
import sys
import threading
import time
from pathlib import Path

from busy import raise_instrument
from xvfb import QUIET, start_xvfb, stop_xvfb



class XSession:
    def __init__(self, workdir, display=110):
        self.workdir = Path(workdir).resolve()
        self.wanted_display = display
        self.display = None
        self.xvfb = None
        self.env = None

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.close()

    @property
    def home(self):
        return self.workdir / "home"

    @property
    def config_home(self):
        return self.home / ".config"

    @property
    def sound_file(self):
        return self.workdir / "played.raw"

    def start(self):
        self.home.mkdir(parents=True, exist_ok=True)
        runtime = self.workdir / "runtime"
        runtime.mkdir(exist_ok=True)
        runtime.chmod(0o700)
        if self.sound_file.exists():
            self.sound_file.unlink()
        (self.home / ".asoundrc").write_text(
            'pcm.!default { type file; slave { pcm "null" }; file "%s"; format "raw" }\n' % self.sound_file)
        self._start_xvfb()
        self.env = dict(os.environ, DISPLAY=f":{self.display}", HOME=str(self.home),
                        XDG_CONFIG_HOME=str(self.config_home), XDG_RUNTIME_DIR=str(runtime))
        self.env.pop("WAYLAND_DISPLAY", None)

    def _start_xvfb(self):
        # -noreset: the server keeps its devices as they are when the last client goes.
        self.xvfb, self.display = start_xvfb(self.wanted_display, "-noreset")
        # The server delivers the clicks that the observer times: on a busy machine it must not be
        # the one that is late.
        raise_instrument(self.xvfb.pid)

    def _stop_xvfb(self):
        stop_xvfb(self.xvfb)
        self.xvfb = None

    def close(self):
        self._stop_xvfb()

    # ---- the native program's data folder: $XDG_CONFIG_HOME/tappero of this desktop's home ----

    @property
    def program_cwd(self):
        return self.workdir / "cwd"

    @property
    def program_env(self):
        return dict(self.env)

    def data_file(self, name):
        return self.config_home / "tappero" / name

    def write_settings(self, text):
        (self.config_home / "tappero").mkdir(parents=True, exist_ok=True)
        (self.config_home / "tappero" / "Settings.ini").write_bytes(text.encode("ascii"))

    def start_program(self, command, extra_env=None, **kwargs):
        """Starts a native program (a path, or a list with its arguments) in this desktop, with
        these variables besides the desktop's own."""
        self.program_cwd.mkdir(parents=True, exist_ok=True)
        command = [str(part) for part in (command if isinstance(command, list) else [command])]
        return subprocess.Popen(command, env=dict(self.program_env, **(extra_env or {})), cwd=self.program_cwd,
                                **kwargs)

    def start_program_as_player(self, command, **kwargs):
        """Starts a native program as an ordinary account (nobody) would, without any grant of its
        own: the desktop's home and the program's folders are made over to that account first, and
        it gets a runtime folder of its own. Needs root."""
        player = pwd.getpwnam("nobody")
        for folder in (self.home, self.program_cwd):
            folder.mkdir(parents=True, exist_ok=True)
            for root, _, files in os.walk(folder):
                for name in [root, *(os.path.join(root, f) for f in files)]:
                    os.chown(name, player.pw_uid, player.pw_gid)
        runtime = self.workdir / "runtime-player"
        shutil.rmtree(runtime, ignore_errors=True)
        runtime.mkdir(mode=0o700)
        os.chown(runtime, player.pw_uid, player.pw_gid)
        env = dict(self.program_env, XDG_RUNTIME_DIR=str(runtime), USER="nobody", LOGNAME="nobody")
        command = [str(part) for part in (command if isinstance(command, list) else [command])]
        return subprocess.Popen(["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", *command],
                                env=env, cwd=self.program_cwd, **kwargs)

    def played_bytes(self):
        return self.sound_file.stat().st_size if self.sound_file.exists() else 0

    def xdotool(self, *args, check=True):
        return subprocess.run(["xdotool", *map(str, args)], env=self.env, check=check, capture_output=True,
                              text=True, timeout=30).stdout

    def screenshot(self, path, window="root"):
        subprocess.run(["import", "-window", str(window), str(path)], env=self.env, check=True, timeout=30, **QUIET)


class Observer:
    """The observer window's log, read as it comes: a full pipe would stop the observer and make
    every click after it look late."""

    def __init__(self, path, env, options=()):
        self.proc = subprocess.Popen([path, *options], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True)
        if self.proc.stdout.readline().strip() != "ready":
            raise RuntimeError("the observer window did not show")
        raise_instrument(self.proc.pid)
        self.lines = []
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            with self.lock:
                self.lines.append(line.split())

    def presses(self, after=0.0, before=float("inf")):
        with self.lock:
            lines = list(self.lines)
        return [float(t) for kind, button, t in lines if kind == "press" and button == "1" and after < float(t) < before]

    def events(self, after=0.0):
        """(kind, what, time) of every logged event after a time: presses, releases and keys."""
        with self.lock:
            lines = list(self.lines)
        return [(kind, what, float(t)) for kind, what, t in lines if float(t) > after]

    def close(self):
        end_helper(self.proc)


class Hands:
    """The user's hands (tests/x11/tools/hands.cpp): each step returns when the server has taken it,
    with that time on the monotonic clock."""

    def __init__(self, path, env):
        self.proc = subprocess.Popen([path], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def do(self, command):
        """Returns when the server has taken it; `sent` keeps the time just before it was sent (a
        program that answers at once may answer before the server's reply reaches us)."""
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()
        answer = self.proc.stdout.readline().split()
        if len(answer) < 3 or answer[0] != "done":
            raise RuntimeError(f"hands: {command}: {' '.join(answer)}")
        self.sent = float(answer[1])
        return float(answer[2])

    def tap(self, key):
        self.do(f"key {key} down")
        time.sleep(0.05)
        return self.do(f"key {key} up")

    def hold(self, key, seconds):
        """Holds a key; the times it went down and up, once the program has had time to answer."""
        down = self.do(f"key {key} down")
        time.sleep(seconds)
        up = self.do(f"key {key} up")
        time.sleep(0.3)
        return down, up

    def close(self):
        end_helper(self.proc)


def end_helper(proc):
    """Ends a helper that reads its commands from stdin: told by closing stdin, killed when it
    does not go within 5 s (or its pipe is broken already)."""
    try:
        proc.stdin.close()
        proc.wait(5)
    except Exception:
        proc.kill()
        proc.wait()


def wait_for(probe, timeout, step=0.05):
    """The probe's first true answer, or its last one once `timeout` seconds have passed."""
    deadline = time.monotonic() + timeout
    while True:
        answer = probe()
        if answer or time.monotonic() > deadline:
            return answer
        time.sleep(step)


def show(args):
    desktop = os.environ.get("DISPLAY")
    if desktop and subprocess.run(["xdpyinfo"], **QUIET).returncode == 0:
        return subprocess.run([args.program]).returncode
    print("No display: running the native program in Xvfb until its window shows, then taking a screenshot.")
    with XSession(Path(args.screenshot).resolve().parent / "run-x11") as session:
        program = subprocess.Popen([args.program], env=session.env)
        try:
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline and program.poll() is None:
                if session.xdotool("search", "--onlyvisible", "--classname", "TZelmarTappero1", check=False).strip():
                    break
                time.sleep(0.2)
            else:
                print("no window of the program showed", file=sys.stderr)
                return 1
            time.sleep(1)  # the first frames of the banner
            session.screenshot(args.screenshot)
            print(f"Screenshot: {args.screenshot}")
        finally:
            program.terminate()
            program.wait(10)
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="verb", required=True)
    p = sub.add_parser("show", help="run the native program for a person to see")
    p.add_argument("program")
    p.add_argument("--screenshot", default="build/run-screenshot.png")
    args = parser.parse_args()
    return show(args)


if __name__ == "__main__":
    sys.exit(main())
