#!/usr/bin/env python3
"""Wine in Xvfb: the one place that knows how this project runs Windows programs on Linux.

It picks the loader for an exe's architecture, boots a prefix of its own for each architecture,
starts Xvfb on a free display, keeps the wineserver up between short runs and stops all of it
again. The test suites, the benchmark and scripts/run.sh all start Wine through it.

Which exe can run here is a property of the host, not of the code: some x86-64 kernels run 64-bit
user code only (their boot log says "IA-32 emulation off"), and there Wine's 32-bit loader dies with
"Exec format error". The probe asks that loader for its version once; TAPPERO_WINE_ARCH=i686|x86_64
overrides the choice. The shipped exe is i686; where 32-bit code cannot run the x86_64 build of the
same program is what gets tested, under the 64-bit loader in a 64-bit prefix that never needs the
32-bit loader.

    wine_session.py plan               shell assignments: the architectures to test and why
    wine_session.py arch               the one architecture to build and run here
    wine_session.py show EXE [--prefix DIR] [--screenshot PNG]
                                       runs a program: on $DISPLAY when there is one, otherwise in
                                       Xvfb until its window shows, leaving a screenshot
"""

import argparse
import os
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from xvfb import start_xvfb, stop_xvfb

ARCHES = ("i686", "x86_64")
WINE32 = "/usr/lib/wine/wine"
WINE64 = "/usr/lib/wine/wine64"
# Set by the first probe of a run (scripts/test.sh), so that the suites it starts do not ask again.
PROBE_CACHE = "TAPPERO_WINE_32BIT"
QUIET = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}


class ArchError(RuntimeError):
    """The architecture asked for cannot run on this host; the message says why and what to do."""

    explains_itself = True


# ---- the host and the exe ---------------------------------------------------------------------


def probe_32bit():
    """(True, why) when this host runs Wine's 32-bit loader, else (False, why). Done once per run:
    the answer travels to child processes in the environment."""
    cached = os.environ.get(PROBE_CACHE)
    if cached:
        answer, _, why = cached.partition(":")
        return answer == "yes", why.strip()
    if not os.path.exists(WINE32):
        result = (False, f"{WINE32} is not installed (Debian package wine32:i386)")
    else:
        try:
            out = subprocess.run([WINE32, "--version"], capture_output=True, timeout=30)
            if out.returncode == 0 and out.stdout.startswith(b"wine-"):
                result = (True, f"{WINE32} runs ({out.stdout.decode().strip()})")
            else:
                error = out.stderr.decode(errors="replace").strip() or f"exit code {out.returncode}"
                result = (False, f"{WINE32} does not run: {error}")
        except OSError as e:
            # ENOEXEC: the kernel refuses 32-bit programs (IA-32 emulation off).
            result = (False, f"{WINE32} does not run: {e.strerror}")
        except subprocess.TimeoutExpired:
            result = (False, f"{WINE32} --version did not answer in 30 s")
    os.environ[PROBE_CACHE] = ("yes: " if result[0] else "no: ") + result[1]
    return result


def refusal_32bit(why):
    return (f"the i686 exe cannot run here: {why}. This host cannot execute 32-bit code under Wine "
            "(a kernel without IA-32 emulation gives 'Exec format error'). Test the x86_64 exe instead: "
            "unset TAPPERO_WINE_ARCH (the probe then picks x86_64) or set TAPPERO_WINE_ARCH=x86_64; "
            "the i686 exe needs a host that runs 32-bit code and Debian's wine32:i386.")


def plan():
    """(full, short, why): the architecture whose suites all run, the one that gets only a short
    pass (or None), and a sentence saying why."""
    forced = os.environ.get("TAPPERO_WINE_ARCH", "").strip()
    if forced and forced not in ARCHES:
        raise ArchError(f"TAPPERO_WINE_ARCH={forced} is neither i686 nor x86_64")
    can32, why = probe_32bit()
    if forced == "i686":
        if not can32:
            raise ArchError("TAPPERO_WINE_ARCH=i686 asks for it, but " + refusal_32bit(why))
        return "i686", None, f"i686 (TAPPERO_WINE_ARCH=i686; {why})"
    if forced == "x86_64":
        return "x86_64", None, "x86_64 under the 64-bit loader (TAPPERO_WINE_ARCH=x86_64)"
    if can32:
        return "i686", "x86_64", (f"i686, the shipped exe, with a short pass of the x86_64 exe ({why})")
    return "x86_64", None, f"x86_64 under the 64-bit loader: this host cannot run 32-bit code ({why})"


def exe_arch(path):
    """"i686" or "x86_64", read from the exe's PE header."""
    with open(path, "rb") as f:
        head = f.read(4096)
    if head[:2] != b"MZ" or len(head) < 0x40:
        raise ValueError(f"{path} is not a Windows executable")
    pe = struct.unpack_from("<I", head, 0x3C)[0]
    if head[pe:pe + 4] != b"PE\0\0":
        raise ValueError(f"{path} has no PE header")
    machine = struct.unpack_from("<H", head, pe + 4)[0]
    arches = {0x14C: "i686", 0x8664: "x86_64"}
    if machine not in arches:
        raise ValueError(f"{path} is for machine 0x{machine:x}, neither i686 nor x86_64")
    return arches[machine]


def has_sound_card():
    try:
        return any(ch.isdigit() for ch in Path("/proc/asound/cards").read_text())
    except OSError:
        return False


def wine_path(path):
    """The Windows name of a Linux path, through Wine's Z: drive."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


# ---- the session ------------------------------------------------------------------------------


class WineSession:
    """An Xvfb display and a Wine prefix for one architecture, with its wineserver kept running.

    Everything started here is stopped by close() (also when the caller fails half-way): the
    Windows processes through `wineserver -k`, the rest by process group, Xvfb last. Helpers get
    /dev/null for their streams: one that inherited a caller's pipe (ctest's) would keep it open.
    """

    def __init__(self, workdir, arch, display=90, fresh=True, prefix=None, use_display=None,
                 server_seconds=300, language=None, null_sound=True):
        if arch not in ARCHES:
            raise ValueError(f"unknown architecture {arch}")
        self.workdir = Path(workdir).resolve()
        self.arch = arch
        self.wanted_display = display
        self.use_display = use_display  # an X display that is already there (run.sh on a desktop)
        self.fresh = fresh
        self.prefix = Path(prefix).resolve() if prefix else self.workdir / f"wineprefix-{arch}"
        self.server_seconds = server_seconds
        self.language = language
        self.null_sound = null_sound
        self.display = None
        self.xvfb = None
        self.children = []
        self.env = None

    @property
    def loader(self):
        return WINE32 if self.arch == "i686" else WINE64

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
        if self.arch == "i686":
            can32, why = probe_32bit()
            if not can32:
                raise ArchError(refusal_32bit(why))
        self.workdir.mkdir(parents=True, exist_ok=True)
        if self.use_display:
            self.display = self.use_display.lstrip(":")
        else:
            self._start_xvfb()
        self.env = dict(os.environ)
        if self.null_sound:
            # No sound card here: without a device the first sound a program plays stalls it for
            # about 2 s under Wine. ALSA's null device gives Wine one wave device that swallows it.
            alsa = self.workdir / "alsa-null.conf"
            alsa.write_text("</usr/share/alsa/alsa.conf>\npcm.!default { type null }\n"
                            "ctl.!default { type hw card 0 }\n")
            self.env["ALSA_CONFIG_PATH"] = str(alsa)
        self.env.update({
            "DISPLAY": f":{self.display}",
            "WINEPREFIX": str(self.prefix),
            "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d",
        })
        if self.language:
            self.env["LANG"] = self.language
        if self.arch == "x86_64":
            # A 64-bit prefix, and every process it starts through the 64-bit loader: the 32-bit
            # one is never asked for, so this works where the kernel refuses 32-bit code.
            self.env.update({"WINEARCH": "win64", "WINELOADER": WINE64})
        else:
            self.env.pop("WINEARCH", None)
            self.env.pop("WINELOADER", None)
        if self.fresh and self.prefix.exists():
            self.wineserver("-k")
            shutil.rmtree(self.prefix)
        self.prefix.mkdir(parents=True, exist_ok=True)
        # A persistent server first, so that every later start finds it running (a warm start).
        subprocess.run(["wineserver", f"-p{self.server_seconds}"], env=self.env, timeout=30, **QUIET)
        if not (self.prefix / "system.reg").exists():
            started = time.monotonic()
            boot = subprocess.run([self.loader, "wineboot.exe", "-i"], env=self.env, timeout=300, **QUIET)
            if boot.returncode != 0 and not (self.prefix / "system.reg").exists():
                raise RuntimeError(f"wineboot failed with exit code {boot.returncode} ({self.arch}, {self.prefix})")
            self.boot_seconds = time.monotonic() - started
        # wineboot may return before the prefix is fully written; wait for the user folders.
        deadline = time.monotonic() + 60
        while self.appdata() is None and time.monotonic() < deadline:
            time.sleep(0.2)
        if self.appdata() is None:
            raise RuntimeError("the Wine prefix has no user folder")

    def _start_xvfb(self):
        self.xvfb, self.display = start_xvfb(self.wanted_display, "-r")

    def _stop_xvfb(self):
        stop_xvfb(self.xvfb)
        self.xvfb = None

    def close(self):
        if self.env is not None:
            try:
                self.wineserver("-k")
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

    def wineserver(self, *args, timeout=60):
        env = self.env or dict(os.environ, WINEPREFIX=str(self.prefix))
        return subprocess.run(["wineserver", *args], env=env, timeout=timeout, **QUIET)

    # ---- programs -------------------------------------------------------------------------
    def command(self, program, *args):
        """The command line that runs a Windows program (a Linux path or a Windows name)."""
        return [self.loader, str(program), *map(str, args)]

    def run(self, program, *args, timeout=60, env=None, cwd=None):
        """Runs a program to its end; returns (exit code, its standard output as text). Output goes
        through a file, not a pipe: helper processes that Wine starts for a run inherit the pipe and
        would keep it open long after the program has ended."""
        with tempfile.TemporaryFile() as out:
            done = subprocess.run(self.command(program, *args), env=env or self.env, cwd=cwd,
                                  stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.DEVNULL, timeout=timeout)
            out.seek(0)
            return done.returncode, out.read().decode("utf-8", errors="replace").replace("\r", "")

    def popen(self, program, *args, env=None, cwd=None, stdout=subprocess.DEVNULL):
        """Starts a program and leaves it running; close() ends it if it is still there."""
        child = subprocess.Popen(self.command(program, *args), env=env or self.env, cwd=cwd,
                                 stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.DEVNULL,
                                 start_new_session=True)
        self.children.append(child)
        return child

    # ---- the prefix and the display -------------------------------------------------------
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

    def drive_c(self, windows_path):
        """The Linux path of a C:\\ path in the prefix."""
        assert windows_path.upper().startswith("C:\\")
        return self.prefix.joinpath("drive_c", *windows_path[3:].split("\\"))

    def xdotool(self, *args, check=True):
        return subprocess.run(["xdotool", *map(str, args)], env=self.env, check=check, timeout=30,
                              capture_output=True)

    def visible_window(self, name_pattern):
        out = self.xdotool("search", "--onlyvisible", "--name", name_pattern, check=False)
        return out.returncode == 0 and out.stdout.strip() != b""

    def screenshot(self, path, box=None):
        command = ["import", "-window", "root"]
        if box is not None:
            x, y, w, h = box
            command += ["-crop", f"{w}x{h}+{x}+{y}", "+repage"]
        subprocess.run(command + [str(path)], env=self.env, check=True, timeout=30)

    def wineserver_pid(self):
        """Linux pid of the wineserver that serves this prefix, or None."""
        pids = [pid for pid in linux_pids("wineserver", self.prefix) if _exe_name(pid).startswith("wineserver")]
        return pids[0] if pids else None


# ---- Linux processes (for measurements) -------------------------------------------------------


def _exe_name(pid):
    try:
        return os.readlink(f"/proc/{pid}/exe").rsplit("/", 1)[-1]
    except OSError:
        return ""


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


def cpu_ns(pid):
    """CPU time of all threads of a Linux process in nanoseconds, from schedstat: exact where the
    clock ticks of stat are 10 ms coarse. 0 for a process that is gone."""
    total = 0
    try:
        tasks = list(Path(f"/proc/{pid}/task").iterdir())
    except OSError:
        return 0
    for task in tasks:
        try:
            total += int((task / "schedstat").read_text().split()[0])
        except (OSError, ValueError, IndexError):
            continue
    return total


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


# ---- command line -----------------------------------------------------------------------------


def show(args):
    """Runs a program for a person to see: on the desktop's display when there is one (until the
    program ends), otherwise in Xvfb until its window shows, then a screenshot."""
    arch = exe_arch(args.exe)
    desktop = os.environ.get("DISPLAY")
    if desktop and subprocess.run(["xdpyinfo"], **QUIET).returncode == 0:
        session = WineSession(Path(args.prefix).parent, arch, fresh=False, prefix=args.prefix,
                              use_display=desktop, server_seconds=5, null_sound=not has_sound_card())
        with session:
            return session.popen(args.exe).wait()
    print(f"No display: running the {arch} exe in Xvfb until its window shows, then taking a screenshot.")
    with WineSession(Path(args.prefix).parent, arch, display=97, fresh=False, prefix=args.prefix,
                     null_sound=not has_sound_card()) as session:
        program = session.popen(args.exe)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and program.poll() is None:
            if session.visible_window(args.window):
                break
            time.sleep(0.5)
        else:
            print(f"no window named {args.window!r} showed", file=sys.stderr)
            return 1
        time.sleep(2)  # the first frames of the banner
        session.screenshot(args.screenshot)
        print(f"Screenshot: {args.screenshot}")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="verb", required=True)
    sub.add_parser("plan", help="shell assignments TAPPERO_FULL_ARCH, TAPPERO_SHORT_ARCH, TAPPERO_WINE_32BIT")
    sub.add_parser("arch", help="the architecture to build and run on this host")
    p = sub.add_parser("show", help="run a program for a person to see")
    p.add_argument("exe")
    p.add_argument("--prefix", required=True)
    p.add_argument("--screenshot", default="run-screenshot.png")
    p.add_argument("--window", default="^Tappero v", help="the name of the window to wait for (a pattern)")
    args = parser.parse_args()
    # "plan" says everything on standard output, the explanation as a shell comment, so that a
    # caller's log keeps it in order; "arch" prints only the architecture there.
    say = sys.stdout if args.verb == "plan" else sys.stderr
    lead = "# " if args.verb == "plan" else ""
    try:
        if args.verb == "show":
            return show(args)
        full, short, why = plan()
    except ArchError as e:
        print(f"{lead}Wine: {e}", file=say)
        return 2
    print(f"{lead}Wine: {why}", file=say)
    if args.verb == "arch":
        print(full)
    else:
        for name, value in (("TAPPERO_FULL_ARCH", full), ("TAPPERO_SHORT_ARCH", short or ""),
                            (PROBE_CACHE, os.environ[PROBE_CACHE])):
            print(f"{name}={shlex.quote(value)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
