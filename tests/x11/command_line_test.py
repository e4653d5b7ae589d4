#!/usr/bin/env python3
"""The native program's options, answered before any display is opened: run with no DISPLAY at all.
Then, on a display of its own (Xvfb), `--input=evdev` where the kernel's input cannot be used (no
/dev/uinput, or no permission): one clear line and a failure code, never a window.

    command_line_test.py --tappero tappero --version-text 1.10
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile


def evdev_refused(tappero, env):
    """`--input=evdev` on a host where /dev/uinput cannot be opened for writing: exit 1, one line."""
    try:
        os.close(os.open("/dev/uinput", os.O_WRONLY))
        print("SKIP --input=evdev refused: this host lets /dev/uinput be opened")
        return 0
    except OSError:
        pass
    if not shutil.which("Xvfb"):
        print("SKIP --input=evdev refused: no Xvfb")
        return 0
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-nolisten", "tcp"], pass_fds=(write_fd,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    try:
        with os.fdopen(read_fd) as pipe:
            display = ":" + pipe.readline().strip()
        with tempfile.TemporaryDirectory() as home:
            run = subprocess.run([tappero, "--input=evdev"], capture_output=True, text=True, timeout=30,
                                 env={**env, "DISPLAY": display, "HOME": home, "XDG_CONFIG_HOME": home})
    finally:
        xvfb.kill()
        xvfb.wait()
    lines = [line for line in run.stderr.splitlines() if not line.startswith("ALSA lib")]
    if run.returncode != 1 or len(lines) != 1 or not lines[0].startswith("tappero: --input=evdev: cannot open /dev/uinput"):
        print(f"FAIL tappero --input=evdev without /dev/uinput: exit {run.returncode}, stderr {run.stderr!r}")
        return 1
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tappero", required=True)
    parser.add_argument("--version-text", required=True)
    args = parser.parse_args()
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY")}
    hint = "Try 'tappero --help' for more information.\n"
    # argv, exit code, what standard output starts with, standard error exactly.
    cases = [
        (["--version"], 0, f"Tappero {args.version_text}\n", ""),
        (["--help"], 0, "Usage: tappero [--input=x11|evdev]\n", ""),
        (["-h"], 0, "Usage: tappero [--input=x11|evdev]\n", ""),
        (["--input=wayland"], 2, "", "tappero: --input takes x11 or evdev, not 'wayland'\n" + hint),
        (["--input="], 2, "", "tappero: --input takes x11 or evdev, not ''\n" + hint),
        (["--input=x11", "extra"], 2, "", "tappero: unexpected argument 'extra'\n" + hint),
        (["--input", "evdev"], 2, "", "tappero: unknown option '--input'\n" + hint),
        (["--frob"], 2, "", "tappero: unknown option '--frob'\n" + hint),
        (["-version"], 2, "", "tappero: unknown option '-version'\n" + hint),
        (["--version", "extra"], 2, "", "tappero: unexpected argument 'extra'\n" + hint),
        (["settings.ini"], 2, "", "tappero: unexpected argument 'settings.ini'\n" + hint),
    ]
    failed = 0
    for argv, code, out, err in cases:
        run = subprocess.run([args.tappero, *argv], env=env, capture_output=True, text=True, timeout=10)
        if run.returncode != code or not run.stdout.startswith(out) or (not out and run.stdout) or run.stderr != err:
            failed += 1
            print(f"FAIL tappero {' '.join(argv)}: exit {run.returncode}, stdout {run.stdout!r}, stderr {run.stderr!r}")
    help_text = subprocess.run([args.tappero, "--help"], env=env, capture_output=True, text=True).stdout
    for option in ("--help", "--version", "--input=x11", "--input=evdev"):
        if option not in help_text:
            failed += 1
            print(f"FAIL the help does not list {option}")
    # A version that cannot be written is a failure, not a silent success.
    with open("/dev/full", "w") as full:
        if subprocess.run([args.tappero, "--version"], env=env, stdout=full, stderr=subprocess.DEVNULL).returncode == 0:
            failed += 1
            print("FAIL tappero --version >/dev/full exits 0")
    failed += evdev_refused(args.tappero, env)
    print(f"{len(cases) + 6 - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
