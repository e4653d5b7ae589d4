#!/usr/bin/env python3
"""A private Wayland desktop for the native program's tests: sway (wlroots) on the headless backend
with Xwayland, started and ended by the test. X11 programs (Tappero, the game window) run in its
Xwayland; a person's keys and pointer come from a client on the compositor's seat
(tests/wayland/tools/seat_hands.c), which the compositor treats as a real keyboard and mouse.

sway refuses to run as root: as root the compositor runs as the unprivileged user "nobody" in a
runtime folder of its own, and lets root's clients into its Xwayland (xhost si:localuser:root);
root's Wayland clients may enter its socket anyway. As any other user it runs as that user.

    with SwaySession(workdir) as s:      # raises CompositorMissing when sway cannot start
        s.env                            # DISPLAY (Xwayland) and WAYLAND_DISPLAY for clients
        s.focus('[title="game"]')
"""

import ctypes
import json
import os
import pwd
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path

from busy import raise_instrument
from x_session import XSession

SCREEN = (1280, 800)
PR_SET_CHILD_SUBREAPER = 36


class CompositorMissing(RuntimeError):
    """sway or Xwayland cannot start here; the message says what is missing."""

    explains_itself = True


class SwaySession(XSession):
    def __init__(self, workdir, config=""):
        """`config`: lines added to the compositor's configuration (key bindings, say)."""
        super().__init__(workdir)
        self.extra_config = config
        self.sway = None
        self.sway_dir = None
        self.wayland_env = None
        self.xwayland = []

    # XSession starts its X server through these two; here the server is the compositor's Xwayland.
    def _start_xvfb(self):
        for tool in ("sway", "Xwayland", "xhost", "swaymsg"):
            if not shutil.which(tool):
                raise CompositorMissing(f"{tool} is not installed (scripts/setup.sh installs sway, xwayland and "
                                        f"x11-xserver-utils)")
        as_root = os.geteuid() == 0
        user = pwd.getpwnam("nobody") if as_root else pwd.getpwuid(os.geteuid())
        self.sway_dir = Path(tempfile.mkdtemp(prefix="tappero-sway-"))
        runtime = self.sway_dir / "runtime"
        runtime.mkdir()
        display_file = self.sway_dir / "display"
        config = self.sway_dir / "config"
        # The display's name comes back from the compositor's own start-up command, which also lets
        # root's clients in (as root). No border: a window's corner is where the layout puts it.
        admit = "xhost +si:localuser:root >/dev/null && " if as_root else ""
        config.write_text(
            "xwayland force\n"
            f"output HEADLESS-1 resolution {SCREEN[0]}x{SCREEN[1]} position 0 0\n"
            "focus_follows_mouse no\n"
            "default_border none\n"
            "default_floating_border none\n"
            f"{self.extra_config}\n"
            f"exec sh -c '{admit}echo \"$DISPLAY\" > {display_file}.new && mv {display_file}.new {display_file}'\n")
        for path in (self.sway_dir, runtime):
            os.chown(path, user.pw_uid, user.pw_gid)
            path.chmod(0o700)
        os.chmod(config, 0o644)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(self.sway_dir),
               "XDG_RUNTIME_DIR": str(runtime), "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
               "WLR_RENDERER": "pixman", "WLR_HEADLESS_OUTPUTS": "1", "XDG_CONFIG_HOME": str(self.sway_dir)}
        # sway ends before its Xwayland does: as the reaper of orphaned descendants this process
        # gets Xwayland back and reaps it, where an init that reaps nothing would keep a zombie.
        ctypes.CDLL(None).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
        command = ["sway", "-c", str(config)]
        if as_root:
            command = ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}", "--clear-groups", *command]
        self.sway_log = open(self.workdir / "sway.log", "w")
        self.sway = subprocess.Popen(command, env=env, cwd=self.sway_dir, stdin=subprocess.DEVNULL,
                                     stdout=self.sway_log, stderr=subprocess.STDOUT, start_new_session=True)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and self.sway.poll() is None and not display_file.exists():
            time.sleep(0.05)
        if not display_file.exists():
            self._stop_xvfb()
            tail = (self.workdir / "sway.log").read_text(errors="replace")[-1500:]
            raise CompositorMissing(f"sway or its Xwayland did not start:\n{tail}")
        self.display = display_file.read_text().strip().lstrip(":")
        # The compositor and Xwayland deliver the clicks that the game's window times: on a busy
        # machine they must not be the ones that are late (as a desktop's compositor is not).
        # Xwayland is found by its display.
        raise_instrument(self.sway.pid)
        self.xwayland = self._xwayland_pids()
        for pid in self.xwayland:
            raise_instrument(pid)
        sockets = [p.name for p in runtime.iterdir() if p.name.startswith("wayland-") and not p.name.endswith(".lock")]
        ipc = [p for p in runtime.iterdir() if p.name.startswith("sway-ipc.")]
        self.wayland_env = {"XDG_RUNTIME_DIR": str(runtime), "WAYLAND_DISPLAY": sockets[0], "SWAYSOCK": str(ipc[0])}

    def _xwayland_pids(self):
        found = []
        for entry in Path("/proc").iterdir():
            try:
                args = (entry / "cmdline").read_bytes().split(b"\0")
            except (OSError, ValueError):
                continue
            if args and args[0].endswith(b"Xwayland") and f":{self.display}".encode() in args[1:2]:
                found.append(int(entry.name))
        return found

    def start(self):
        super().start()
        # X clients see only DISPLAY; the seat's client and swaymsg need the compositor too.
        self.env.update(self.wayland_env)
        self.program_runtime = self.workdir / "runtime"

    @property
    def program_env(self):
        # Tappero is an X11 program: it sees the compositor only as Xwayland.
        env = dict(self.env)
        for name in ("WAYLAND_DISPLAY", "SWAYSOCK"):
            env.pop(name, None)
        env["XDG_RUNTIME_DIR"] = str(self.workdir / "runtime")
        return env

    def _stop_xvfb(self):
        # The compositor alone is asked to end: it ends its Xwayland itself. Were Xwayland ended
        # with it, the compositor would start another one on its way out, which nobody ends.
        # Whatever of its process group is left then is killed.
        if self.sway is not None:
            if self.sway.poll() is None:
                self.sway.terminate()
                try:
                    self.sway.wait(10)
                except subprocess.TimeoutExpired:
                    self.sway.kill()
                    self.sway.wait()
            try:
                os.killpg(self.sway.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.sway = None
        deadline = time.monotonic() + 5
        for pid in self.xwayland:
            while time.monotonic() < deadline:
                try:
                    if os.waitpid(pid, os.WNOHANG)[0] == pid:
                        break
                except ChildProcessError:
                    break  # not ours to reap (it ended before sway did)
                time.sleep(0.05)
        self.xwayland = []
        if getattr(self, "sway_log", None):
            self.sway_log.close()
            self.sway_log = None
        if self.sway_dir is not None:
            shutil.rmtree(self.sway_dir, ignore_errors=True)
            self.sway_dir = None

    def end_compositor(self):
        """Ends the compositor and its Xwayland now (a desktop that goes away under its clients)."""
        self._stop_xvfb()

    # ---- the compositor's own view ----
    def swaymsg(self, *args):
        return subprocess.run(["swaymsg", *args], env=self.env, check=True, capture_output=True, text=True,
                              timeout=30).stdout

    def focus(self, criteria):
        self.swaymsg(f"{criteria} focus")

    def windows(self):
        """Every window the compositor manages: {name, app_id, shell, focused, rect}."""
        found = []

        def walk(node):
            if node.get("type") in ("con", "floating_con") and (node.get("name") or node.get("app_id")):
                found.append({key: node.get(key) for key in ("name", "app_id", "shell", "focused", "rect")})
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)

        walk(json.loads(self.swaymsg("-t", "get_tree")))
        return found

    def focused(self):
        return next((w for w in self.windows() if w["focused"]), None)
