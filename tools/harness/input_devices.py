"""The kernel's input devices from a test's side: a uinput device that plays a person's hands, and a
reader of any /dev/input/event* device that keeps every event with its time.

Plain ioctls from Python, so that the guest of the virtual machine needs nothing but the host's own
python3. Event times are taken on CLOCK_MONOTONIC (EVIOCSCLOCKID), the clock of time.monotonic(), so
the kernel's own stamp of each event compares with the times the hands report.

    hands = UinputDevice("Tappero test hands", keys=KEYBOARD + BUTTONS, relative=True)
    reader = EventReader(find_device("Tappero virtual input"))
    hands.key(KEY["f"], 1)
    reader.presses(BTN_LEFT, after=t)
"""

import ctypes
import errno
import fcntl
import os
import select
import struct
import threading
import time
from pathlib import Path

EV_SYN, EV_KEY, EV_REL = 0x00, 0x01, 0x02
SYN_REPORT, SYN_DROPPED = 0, 3
REL_X, REL_Y = 0x00, 0x01
BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE, BTN_EXTRA = 0x110, 0x111, 0x112, 0x113, 0x114
BUS_VIRTUAL = 0x06
CLOCK_MONOTONIC = 1

# Linux key codes by the names the cases use (input-event-codes.h).
KEY = {"esc": 1, "1": 2, "2": 3, "3": 4, "4": 5, "5": 6, "6": 7, "7": 8, "8": 9, "9": 10, "0": 11,
       "q": 16, "w": 17, "e": 18, "r": 19, "a": 30, "s": 31, "d": 32, "f": 33, "g": 34, "h": 35,
       "leftshift": 42, "leftctrl": 29, "leftalt": 56, "space": 57,
       "F1": 59, "F2": 60, "F3": 61, "F4": 62, "F5": 63, "F6": 64, "F7": 65, "F8": 66, "F9": 67, "F10": 68,
       "F11": 87, "F12": 88}
KEYBOARD = list(range(1, 128))  # a full keyboard's main block, function keys included
BUTTONS = [BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE, BTN_EXTRA]

_EVENT = struct.Struct("qqHHi")  # struct input_event on a 64-bit kernel: timeval, type, code, value


def _ioc(direction, kind, number, size):
    return (direction << 30) | (size << 16) | (ord(kind) << 8) | number


_WRITE, _READ = 1, 2
UI_DEV_CREATE = _ioc(0, "U", 1, 0)
UI_DEV_DESTROY = _ioc(0, "U", 2, 0)
UI_DEV_SETUP = _ioc(_WRITE, "U", 3, 92)  # struct uinput_setup: input_id, name[80], ff_effects_max
UI_SET_EVBIT = _ioc(_WRITE, "U", 100, 4)
UI_SET_KEYBIT = _ioc(_WRITE, "U", 101, 4)
UI_SET_RELBIT = _ioc(_WRITE, "U", 102, 4)
UI_SET_PHYS = _ioc(_WRITE, "U", 108, 8)
EVIOCSCLOCKID = _ioc(_WRITE, "E", 0xA0, 4)


def EVIOCGNAME(length):
    return _ioc(_READ, "E", 0x06, length)


def EVIOCGPHYS(length):
    return _ioc(_READ, "E", 0x07, length)


def _text_ioctl(fd, request):
    buffer = bytearray(256)
    try:
        fcntl.ioctl(fd, request(len(buffer)), buffer)
    except OSError:
        return ""
    return bytes(buffer).split(b"\0", 1)[0].decode(errors="replace")


class UinputDevice:
    """A virtual keyboard and mouse made through /dev/uinput. Each step writes the event and a
    SYN_REPORT and returns time.monotonic() after the write."""

    def __init__(self, name, keys=KEYBOARD + BUTTONS, relative=True, phys=None, vendor=0x1234, product=0x5678):
        self.name = name
        self.fd = os.open("/dev/uinput", os.O_WRONLY | os.O_NONBLOCK | os.O_CLOEXEC)
        try:
            fcntl.ioctl(self.fd, UI_SET_EVBIT, EV_KEY)
            for code in keys:
                fcntl.ioctl(self.fd, UI_SET_KEYBIT, code)
            if relative:
                fcntl.ioctl(self.fd, UI_SET_EVBIT, EV_REL)
                for code in (REL_X, REL_Y):
                    fcntl.ioctl(self.fd, UI_SET_RELBIT, code)
            if phys is not None:
                # UI_SET_PHYS takes a pointer to the string, which fcntl.ioctl cannot pass.
                libc = ctypes.CDLL(None, use_errno=True)
                libc.ioctl.argtypes = [ctypes.c_int, ctypes.c_ulong, ctypes.c_char_p]
                if libc.ioctl(self.fd, UI_SET_PHYS, phys.encode()) != 0:
                    raise OSError(ctypes.get_errno(), "UI_SET_PHYS")
            setup = struct.pack("HHHH80sI", BUS_VIRTUAL, vendor, product, 1, name.encode()[:79], 0)
            fcntl.ioctl(self.fd, UI_DEV_SETUP, setup)
            fcntl.ioctl(self.fd, UI_DEV_CREATE)
        except OSError:
            os.close(self.fd)
            raise
        self.node = wait_for_device(name)

    def _write(self, kind, code, value):
        os.write(self.fd, _EVENT.pack(0, 0, kind, code, value) + _EVENT.pack(0, 0, EV_SYN, SYN_REPORT, 0))
        return time.monotonic()

    def key(self, code, value):
        return self._write(EV_KEY, code, value)

    def move(self, dx, dy=0):
        os.write(self.fd, _EVENT.pack(0, 0, EV_REL, REL_X, dx) + _EVENT.pack(0, 0, EV_REL, REL_Y, dy) +
                 _EVENT.pack(0, 0, EV_SYN, SYN_REPORT, 0))
        return time.monotonic()

    def flood(self, moves, then=None):
        """Writes `moves` pointer motions in one go, with a key event (code, value) after the first
        half: more than a reader's buffer holds, so the kernel drops events and tells the readers
        that it did (SYN_DROPPED)."""
        motion = _EVENT.pack(0, 0, EV_REL, REL_X, 1) + _EVENT.pack(0, 0, EV_SYN, SYN_REPORT, 0)
        middle = b"" if then is None else _EVENT.pack(0, 0, EV_KEY, *then) + _EVENT.pack(0, 0, EV_SYN, SYN_REPORT, 0)
        os.write(self.fd, motion * (moves // 2) + middle + motion * (moves - moves // 2))
        return time.monotonic()

    def tap(self, code, hold=0.05):
        self.key(code, 1)
        time.sleep(hold)
        return self.key(code, 0)

    def hold(self, code, seconds, settle=0.3):
        """Holds a key; the times it went down and up, once the program has had time to answer."""
        down = self.key(code, 1)
        time.sleep(seconds)
        up = self.key(code, 0)
        time.sleep(settle)
        return down, up

    def destroy(self):
        """Unplugs the device (a cable pulled): whatever it holds down is never released. Returns
        when the kernel has removed it; `unplugged` keeps the time the removal began."""
        self.unplugged = time.monotonic()
        if self.fd is not None:
            try:
                fcntl.ioctl(self.fd, UI_DEV_DESTROY)
            finally:
                os.close(self.fd)
                self.fd = None
        return time.monotonic()

    close = destroy


def devices():
    """(node, name, phys) of every event device now present."""
    found = []
    for node in sorted(Path("/dev/input").glob("event*")):
        try:
            fd = os.open(node, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
        except OSError:
            continue
        try:
            found.append((str(node), _text_ioctl(fd, EVIOCGNAME), _text_ioctl(fd, EVIOCGPHYS)))
        finally:
            os.close(fd)
    return found


def find_device(name, phys=None):
    for node, found_name, found_phys in devices():
        if found_name == name and (phys is None or found_phys == phys):
            return node
    return None


def wait_for_device(name, timeout=10.0, phys=None):
    deadline = time.monotonic() + timeout
    while True:
        node = find_device(name, phys)
        if node or time.monotonic() > deadline:
            if not node:
                raise RuntimeError(f"no input device named {name!r} appeared in {timeout:.0f} s: {devices()}")
            return node
        time.sleep(0.05)


def dropped_since(fd):
    """Whether the kernel told an idle reader's descriptor that it dropped events (SYN_DROPPED);
    reads everything queued there."""
    dropped = False
    while True:
        try:
            data = os.read(fd, _EVENT.size * 256)
        except BlockingIOError:
            return dropped
        if not data:
            return dropped
        for offset in range(0, len(data) - _EVENT.size + 1, _EVENT.size):
            _, _, kind, code, _ = _EVENT.unpack_from(data, offset)
            dropped = dropped or (kind == EV_SYN and code == SYN_DROPPED)


class EventReader:
    """Every event of one device, with the kernel's time of it, read by a thread of its own until
    the device goes (ENODEV) or the reader is closed."""

    def __init__(self, node):
        self.node = node
        self.fd = os.open(node, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
        fcntl.ioctl(self.fd, EVIOCSCLOCKID, struct.pack("i", CLOCK_MONOTONIC))
        self.name = _text_ioctl(self.fd, EVIOCGNAME)
        self.phys = _text_ioctl(self.fd, EVIOCGPHYS)
        self.events = []  # (time, type, code, value), SYN_REPORTs left out
        self.gone = None  # the time the device went away, if it did
        self.lock = threading.Lock()
        self.stopping = False
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        while not self.stopping:
            ready, _, _ = select.select([self.fd], [], [], 0.1)
            if not ready:
                continue
            try:
                data = os.read(self.fd, _EVENT.size * 64)
            except OSError as e:
                if e.errno == errno.EAGAIN:
                    continue
                self.gone = time.monotonic()
                return
            got = []
            for offset in range(0, len(data) - _EVENT.size + 1, _EVENT.size):
                seconds, micros, kind, code, value = _EVENT.unpack_from(data, offset)
                if kind != EV_SYN:
                    got.append((seconds + micros / 1e6, kind, code, value))
            with self.lock:
                self.events.extend(got)

    def keys(self, after=0.0, before=float("inf"), codes=None):
        """(time, code, value) of key and button events in a span, optionally of some codes only."""
        with self.lock:
            events = list(self.events)
        return [(t, code, value) for t, kind, code, value in events
                if kind == EV_KEY and after < t < before and (codes is None or code in codes)]

    def presses(self, code, after=0.0, before=float("inf")):
        return [t for t, c, value in self.keys(after, before, {code}) if value == 1]

    def held(self, code):
        """Whether the device's last word on this key or button is "down"."""
        last = [value for _, c, value in self.keys(codes={code})]
        return bool(last) and last[-1] != 0

    def close(self):
        self.stopping = True
        self.thread.join(1)
        os.close(self.fd)
