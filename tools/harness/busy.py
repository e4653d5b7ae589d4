"""A busy machine for the tests and the bench: what a game does to the scheduler, and the test's own
instruments kept out of its way.

    with BusyLoops(4 * os.cpu_count()):
        ...   # every core busy with loops at the user's own priority

raise_instrument(pid) puts the X server or the observer window at a real-time priority where the
harness may (root): on a busy machine the intervals an observer logs are then the program's, not
the observer's own late wake-ups. The program under test and the reference (xdotool) get nothing
from it.
"""

import os
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

INSTRUMENT_PRIORITY = 20  # above the program's own request, as a desktop's compositor is


def raise_instrument(pid):
    """True when every thread of the process now runs at SCHED_FIFO; False where that is not allowed."""
    try:
        for tid in os.listdir(f"/proc/{pid}/task"):
            os.sched_setscheduler(int(tid), os.SCHED_FIFO | os.SCHED_RESET_ON_FORK,
                                  os.sched_param(INSTRUMENT_PRIORITY))
        return True
    except OSError:
        return False


STOLEN_LIMIT = 10.0  # % of the CPU time: above it the host, not the program, sets the timing


class CpuSteal:
    """The share of this machine's CPU time that the host of its virtual machine kept for others
    (/proc/stat's steal) over a block, in %. A virtual CPU that the host does not run meets no
    deadline whatever the program asks of the kernel, so above STOLEN_LIMIT timed checks are not
    judged (and say so); what is not timed still is."""

    def __init__(self):
        self.percent = 0.0
        self._start = None

    @staticmethod
    def _ticks():
        fields = [int(x) for x in Path("/proc/stat").read_text().splitlines()[0].split()[1:9]]
        return sum(fields), fields[7]

    def __enter__(self):
        self._start = self._ticks()
        return self

    def __exit__(self, *exc):
        total, steal = self._ticks()
        spent = total - self._start[0]
        self.percent = 100.0 * (steal - self._start[1]) / spent if spent > 0 else 0.0
        return False

    @property
    def judged(self):
        return self.percent <= STOLEN_LIMIT


def granted(log_path):
    """The line the program wrote on standard error about the scheduling it was granted, or ""."""
    text = Path(log_path).read_text(errors="replace") if Path(log_path).exists() else ""
    return next((line for line in text.splitlines() if line.startswith("tappero: clicks run at")), "")


class BusyLoops:
    """`count` busy loops at the caller's priority, started and ended by PID."""

    def __init__(self, count):
        self.count = count
        self.loops = []

    def __enter__(self):
        self.loops = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(self.count)]
        return self

    def __exit__(self, *exc):
        for loop in self.loops:
            loop.kill()
        for loop in self.loops:
            loop.wait()
        self.loops = []


class RealtimeKit:
    """The desktop's RealtimeKit service as a login seat has it, for an unprivileged user's test:
    the system bus, polkit with a rule that admits its requests (a test machine has no login seat),
    and the daemon. Only started where none of it runs (a CI machine, as root); `running` says
    whether it could be, `why` why not. Everything it starts ends, and its rule file goes, on exit."""

    RULE = Path("/etc/polkit-1/rules.d/49-tappero-test-realtimekit.rules")
    SOCKET = Path("/run/dbus/system_bus_socket")
    PID_FILE = Path("/run/dbus/pid")
    PROGRAMS = ("dbus-daemon", "/usr/lib/polkit-1/polkitd", "/usr/libexec/rtkit-daemon")

    def __init__(self):
        self.running = False
        self.why = ""
        self.procs = []
        self.bus_pid = None

    def __enter__(self):
        missing = [p for p in self.PROGRAMS if not shutil.which(p)]
        if os.geteuid() != 0:
            self.why = "needs root"
        elif missing:
            self.why = "not installed: " + ", ".join(missing)
        elif self.SOCKET.exists():
            self.why = "a system bus runs already"
        else:
            self._start()
        return self

    def _start(self):
        self.SOCKET.parent.mkdir(parents=True, exist_ok=True)
        self.PID_FILE.unlink(missing_ok=True)  # left by a bus that is gone: it would refuse to start
        out = subprocess.run(["dbus-daemon", "--system", "--fork", "--print-pid"], capture_output=True, text=True)
        if out.returncode != 0:
            self.why = "dbus-daemon: " + out.stderr.strip()
            return
        self.bus_pid = int(out.stdout.split()[0])
        self.RULE.parent.mkdir(parents=True, exist_ok=True)
        self.RULE.write_text('polkit.addRule(function(action, subject) {\n'
                             '    if (action.id.indexOf("org.freedesktop.RealtimeKit1.") == 0) return polkit.Result.YES;\n'
                             '});\n')
        quiet = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
        self.procs.append(subprocess.Popen(["/usr/lib/polkit-1/polkitd", "--no-debug"], **quiet))
        time.sleep(0.5)
        # Not with --stderr into a file: the daemon sets its own RLIMIT_FSIZE to 0.
        self.procs.append(subprocess.Popen(["/usr/libexec/rtkit-daemon"], **quiet))
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            ask = subprocess.run(["busctl", "--system", "get-property", "org.freedesktop.RealtimeKit1",
                                  "/org/freedesktop/RealtimeKit1", "org.freedesktop.RealtimeKit1",
                                  "MaxRealtimePriority"], capture_output=True, text=True)
            if ask.returncode == 0:
                self.running = True
                return
            time.sleep(0.2)
        self.why = "the daemon did not answer"

    def __exit__(self, *exc):
        for proc in self.procs:
            proc.terminate()
        for proc in self.procs:
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                proc.kill()
        if self.bus_pid:
            # The bus may have started the daemon again on its own: that one goes too.
            subprocess.run(["pkill", "-x", "rtkit-daemon"], check=False)
            try:
                os.kill(self.bus_pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            self.SOCKET.unlink(missing_ok=True)
            self.PID_FILE.unlink(missing_ok=True)
        self.RULE.unlink(missing_ok=True)
