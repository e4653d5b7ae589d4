"""Xvfb on a free display, for Wine's sessions and the native program's alike."""

import os
import signal
import subprocess
import time
from pathlib import Path

SCREEN = (1280, 800)
QUIET = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}


def start_xvfb(first_display, *options):
    """Starts Xvfb on the first free display from `first_display` on, with these extra options;
    returns the process and the display's number as text."""
    for display in range(first_display, first_display + 40):
        if Path(f"/tmp/.X{display}-lock").exists() or Path(f"/tmp/.X11-unix/X{display}").exists():
            continue
        xvfb = subprocess.Popen(
            ["Xvfb", f":{display}", "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp", *options],
            start_new_session=True, **QUIET)
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline and xvfb.poll() is None:
            if Path(f"/tmp/.X11-unix/X{display}").exists():
                return xvfb, str(display)
            time.sleep(0.05)
        stop_xvfb(xvfb)
    raise RuntimeError("could not start Xvfb on any display from :%d" % first_display)


def stop_xvfb(xvfb):
    if xvfb is not None and xvfb.poll() is None:
        os.killpg(xvfb.pid, signal.SIGTERM)
        try:
            xvfb.wait(5)
        except subprocess.TimeoutExpired:
            os.killpg(xvfb.pid, signal.SIGKILL)
            xvfb.wait()
