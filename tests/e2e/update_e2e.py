#!/usr/bin/env python3
"""End-to-end test of the self-update under Wine, against an https server on this machine.

The server is this script itself: a small TLS server on 127.0.0.1 whose certificate for
`localhost` is issued by a test CA that the Wine prefix trusts, and which can also answer
nothing at all, cut a body short, or show a certificate nobody issued. A Tappero.exe is built
with the server's addresses and a release key made here (never kept in the repository), and a
probe exe drives the update's Windows pieces (fetches, signature checks) on their own.

Checks:
  - fetches: a good body; 404; an empty body; a body over the limit, with and without a
    Content-Length; a body cut short; a refused connection; a silent server within the
    deadline; a certificate from no trusted CA; a redirect, to http or anywhere else.
  - signatures: the release tool's signature verifies for the version it was made for; a changed
    byte, another key or another version does not.
  - the release tool reads the version out of the executable and refuses to publish it as another.
  - Tappero: "1.10" starts normally; "1.11" with a signed executable says so, and leaves
    "Tappero v1.11.exe" in the folder, started, with the old executable and the script gone; a
    bad signature, a release signed for 1.12 but announced as 1.11, an older release with a valid
    signature (nothing is downloaded for it), a 404 of the manifest or the executable, a redirect
    of the executable to http, a refused connection, a silent server and an injection attempt in
    "lastversion" each leave the folder as it was and show the main window within 1.5 s.

The Tappero.exe is built for the probe's architecture. --short checks only that a signed update
is taken and a badly signed one refused (the pass that proves the second architecture's exe).

Needs: Xvfb, xdotool, Wine (wine32 for an i686 exe), openssl, the mingw toolchain.
"""

import argparse
import os
import shutil
import socket
import ssl
import subprocess
import sys
import threading
import time
import zlib
from pathlib import Path

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, str(Path(HERE).parents[1] / "tools" / "harness"))
from busy import CpuSteal  # noqa: E402
from report import Report  # noqa: E402
from wine_session import WineSession, exe_arch, wine_path  # noqa: E402
# The goal is 1.5 s; the check allows for a busy shared machine and for the probing itself, and
# still catches a start held up by a stuck transfer (WinINet alone would wait for minutes).
WINDOW_LIMIT_S = 3.0
FOLDER = "C:\\apps\\Tap 100% x"  # a '%' and a blank: the script must quote and escape it


def log(*args):
    print(*args, flush=True)


def run(cmd, **kw):
    out = subprocess.run(cmd, capture_output=True, **kw)
    if out.returncode != 0:
        sys.stderr.write(out.stdout.decode(errors="replace") + out.stderr.decode(errors="replace"))
        raise SystemExit("failed: " + " ".join(cmd))
    return out


# ---------------------------------------------------------------- certificates and keys


def make_certificates(folder):
    os.makedirs(folder, exist_ok=True)
    ca_der = os.path.join(folder, "ca.der")
    if os.path.exists(ca_der):
        return
    o = lambda *a: run(["openssl", *a], cwd=folder)  # noqa: E731
    o("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "30",
      "-subj", "/CN=Tappero Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
      "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    with open(os.path.join(folder, "server.ext"), "w") as f:
        f.write("subjectAltName=DNS:localhost\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n")
    o("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost")
    o("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
      "-out", "server.pem", "-days", "30", "-extfile", "server.ext")
    # The same name, but issued by nobody the prefix trusts.
    o("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "rogue.key", "-out", "rogue.pem", "-days", "30",
      "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost")
    o("x509", "-in", "ca.pem", "-outform", "DER", "-out", "ca.der")


def make_release(tool, exe, key, out):
    """The files of a release of `exe` as the release tool publishes them, by server path."""
    run([sys.executable, tool, "publish", "--exe", exe, "--private-key", key, "--out", out])
    files = {}
    for name in ("Update", "Update.exe", "Update.exe.sig"):
        with open(os.path.join(out, name), "rb") as f:
            files["/Update/" + name] = f.read()
    return files


def signed_as(tool, key, version, exe_bytes):
    """A valid signature of `exe_bytes` as `version`, which the release tool itself would refuse
    to make for an executable of another version: what a stale mirror or a thief of the release
    server could serve, an older release or one announced under another version."""
    sys.path.insert(0, os.path.dirname(tool))
    import make_release  # noqa: E402

    return make_release.sign(key, make_release.statement(version, exe_bytes))


# ---------------------------------------------------------------- the server


class Server:
    """An https server on 127.0.0.1 whose answers the test sets; 'refused' closes its port."""

    def __init__(self, port, certs):
        self.port = port
        self.mode = "serve"  # serve, silent, cut, nolength, rogue
        self.files = {}
        self.redirects = {}  # path -> where a 302 answer sends it
        self.requests = []  # (path, user agent)
        self.good = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.good.load_cert_chain(os.path.join(certs, "server.pem"), os.path.join(certs, "server.key"))
        self.rogue = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.rogue.load_cert_chain(os.path.join(certs, "rogue.pem"), os.path.join(certs, "rogue.key"))
        self.listener = None
        self.stopping = threading.Event()

    def open(self):
        if self.listener:
            return
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind(("127.0.0.1", self.port))
        s.listen(16)
        self.listener = s
        threading.Thread(target=self.accept_loop, args=(s,), daemon=True).start()

    def close(self):
        if self.listener:
            # shutdown() wakes the accept() blocked in the other thread; close() alone leaves the
            # port listening until it returns.
            try:
                self.listener.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            self.listener.close()
            self.listener = None

    def accept_loop(self, listener):
        while True:
            try:
                conn, _ = listener.accept()
            except OSError:
                return
            threading.Thread(target=self.handle, args=(conn,), daemon=True).start()

    def handle(self, conn):
        mode = self.mode
        try:
            if mode == "silent":
                # Takes the connection and never says a word, not even a TLS hello.
                self.stopping.wait(60)
                return
            conn.settimeout(10)
            tls = (self.rogue if mode == "rogue" else self.good).wrap_socket(conn, server_side=True)
            head = b""
            while b"\r\n\r\n" not in head:
                chunk = tls.recv(4096)
                if not chunk:
                    return
                head += chunk
            lines = head.split(b"\r\n")
            path = lines[0].split(b" ")[1].decode()
            agent = ""
            for line in lines[1:]:
                if line.lower().startswith(b"user-agent:"):
                    agent = line.split(b":", 1)[1].strip().decode()
            self.requests.append((path, agent))
            body = self.files.get(path)
            if path in self.redirects:
                tls.sendall(b"HTTP/1.1 302 Found\r\nLocation: %s\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                            % self.redirects[path].encode())
            elif body is None:
                tls.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found")
            elif mode == "nolength":
                tls.sendall(b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body)
            elif mode == "cut":
                tls.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % len(body)
                            + body[: len(body) // 2])
            else:
                tls.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % len(body) + body)
            tls.close()
        except (OSError, ssl.SSLError, IndexError):
            pass
        finally:
            conn.close()


# ---------------------------------------------------------------- the checks


class Checks:
    """The checks of this suite, each a case of the report."""

    def __init__(self, report):
        self.report = report

    def expect(self, ok, what):
        self.report.add(what, bool(ok))


class Wine:
    """The session, with the program's standard output as text."""

    def __init__(self, session):
        self.session = session

    def run(self, *args, timeout=60):
        return self.session.run(*args, timeout=timeout)[1].strip()

    def popen(self, *args, cwd=None):
        return self.session.popen(*args, cwd=cwd)

    def drive_c(self, windows_path):
        return str(self.session.drive_c(windows_path))

    def visible_window(self, name):
        return self.session.visible_window(name)


def check_fetches(c, wine, server, probe, port):
    log("fetches through WinINet:")
    url = "https://localhost:%d" % port
    body = bytes(range(256)) * 20  # 5120 bytes
    server.files = {"/body": body, "/empty": b""}

    def fetch(path, max_bytes=65536, timeout_ms=3000):
        return wine.run(wine_path(probe), "fetch", url + path, "Probe.exe", str(max_bytes), str(timeout_ms)).split()

    server.open()
    server.mode = "serve"
    r = fetch("/body")
    c.expect(r[:2] == ["ok", str(len(body))], "a 200 answer arrives whole: %s" % r)
    c.expect(("/body", "Probe.exe") in server.requests, "the user agent is the one given")
    c.expect(fetch("/missing")[0] == "failed", "404 fails")
    c.expect(fetch("/empty")[0] == "failed", "an empty body fails")
    c.expect(fetch("/body", max_bytes=5000)[0] == "failed", "a body over the limit fails (Content-Length)")
    server.mode = "nolength"
    c.expect(fetch("/body", max_bytes=5000)[0] == "failed", "a body over the limit fails (no Content-Length)")
    c.expect(fetch("/body")[0] == "ok", "a body without Content-Length arrives whole")
    server.mode = "cut"
    c.expect(fetch("/body")[0] == "failed", "a body cut short fails")
    server.mode = "serve"
    server.redirects = {"/to-http": "http://localhost:%d/body" % port, "/to-https": url + "/body"}
    c.expect(fetch("/to-http")[0] == "failed", "a redirect to http is not followed")
    c.expect(fetch("/to-https")[0] == "failed", "a redirect to https is not followed either")
    server.redirects = {}
    server.mode = "rogue"
    c.expect(fetch("/body")[0] == "failed", "a certificate from no trusted CA fails")
    server.mode = "silent"
    r = fetch("/body", timeout_ms=800)
    c.expect(r[0] == "failed" and 700 <= int(r[1]) < 1500, "a silent server fails at the deadline: %s ms" % r[1])
    server.close()
    r = fetch("/body")
    c.expect(r[0] == "failed" and int(r[1]) < 500, "a refused connection fails at once: %s ms" % r[1])
    c.expect(wine.run(wine_path(probe), "fetch", "http://localhost:%d/body" % port, "P", "65536", "1000")
             .startswith("failed"), "plain http is refused")
    server.mode = "serve"
    server.open()


def check_signatures(c, wine, probe, release, other_key_hex, key_hex, workdir):
    log("signatures through CNG (the release statement of version 1.11):")
    folder = os.path.join(workdir, "sig")
    os.makedirs(folder, exist_ok=True)
    exe = os.path.join(folder, "exe")
    sig = os.path.join(folder, "sig")
    with open(exe, "wb") as f:
        f.write(release["/Update/Update.exe"])
    with open(sig, "wb") as f:
        f.write(release["/Update/Update.exe.sig"])
    verify = lambda key, version: wine.run(wine_path(probe), "verify", wine_path(exe), wine_path(sig), key,  # noqa
                                           version)
    c.expect(verify(key_hex, "1.11") == "valid", "the release tool's signature verifies for its version")
    c.expect(verify(other_key_hex, "1.11") == "invalid", "another key does not verify it")
    for version in ("1.12", "1.11.0", "1.1", ""):
        c.expect(verify(key_hex, version) == "invalid", "it does not verify for version %r" % version)
    changed = bytearray(release["/Update/Update.exe"])
    changed[len(changed) // 2] ^= 1
    with open(exe, "wb") as f:
        f.write(changed)
    c.expect(verify(key_hex, "1.11") == "invalid", "a changed byte does not verify")


def fresh_folder(wine, tappero):
    folder = wine.drive_c(FOLDER)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    shutil.copyfile(tappero, os.path.join(folder, "Tappero.exe"))
    return folder


def start_once(wine, tappero):
    """One start in a fresh folder: when the main window showed (None: not within 30 s), the host's
    steal meanwhile, what could be seen instead, and the folder."""
    folder = fresh_folder(wine, tappero)
    started = time.monotonic()
    proc = wine.popen(FOLDER + "\\Tappero.exe", cwd=folder)
    shown = None
    with CpuSteal() as stolen:
        while time.monotonic() - started < 30:
            if wine.visible_window("^Tappero v1\\.10$"):
                shown = time.monotonic() - started
                break
            time.sleep(0.02)
    seen = "" if shown is not None else " (still running: %s; windows: %s)" % (
        proc.poll() is None, wine.xdotool("search", "--onlyvisible", "--name", ".", "getwindowname", "%@",
                                          check=False).stdout.decode("utf-8", "replace").split("\n"))
    proc.kill()
    proc.wait()
    time.sleep(0.3)
    return shown, stolen, seen, folder


_first_start = [True]


def start_normally(c, wine, tappero, what):
    """Tappero starts: the main window soon, the folder as it was."""
    shown, stolen, seen, folder = start_once(wine, tappero)
    if shown is None and _first_start[0]:
        # The run's first start of the exe it has just built has now and then shown nothing for
        # 30 s in the full test command, never when the suite runs alone: said, and tried again.
        log("%s: no main window at the first start%s; trying again" % (what, seen))
        shown, stolen, seen, folder = start_once(wine, tappero)
    _first_start[0] = False
    # How soon is judged only where the host left this machine its CPU; that the window comes, always.
    c.expect(shown is not None and (shown <= WINDOW_LIMIT_S or not stolen.judged),
             "%s: main window after %s s (host's steal %.0f %%)%s"
             % (what, "%.2f" % shown if shown is not None else "never", stolen.percent, seen))
    c.expect(sorted(os.listdir(folder)) == ["Tappero.exe"], "%s: folder unchanged %s" % (what, os.listdir(folder)))
    return shown


def check_tappero(c, wine, server, tappero, probe, release, bad_signature, forged, short=False):
    log("Tappero.exe:")
    manifest = lambda version: b"[Update]\r\nlastversion=" + version + b"\r\n"  # noqa: E731
    server.mode = "serve"
    server.open()
    timings = {}

    if not short:
        server.files = dict(release, **{"/Update/Update": manifest(b"1.10")})
        timings["1.10"] = start_normally(c, wine, tappero, "announced 1.10")
        appdata = wine.run("cmd", "/c", "echo %APPDATA%")
        c.expect(os.path.exists(wine.drive_c(appdata + "\\Tappeero\\Update.ini")),
                 "the manifest is kept in the data folder")

    server.files = dict(release, **{"/Update/Update.exe.sig": bad_signature})
    timings["bad signature"] = start_normally(c, wine, tappero, "bad signature")

    if not short:
        server.files = {k: v for k, v in release.items() if k != "/Update/Update"}
        timings["manifest 404"] = start_normally(c, wine, tappero, "manifest 404")
        server.files = {k: v for k, v in release.items() if k != "/Update/Update.exe"}
        timings["executable 404"] = start_normally(c, wine, tappero, "executable 404")

        # Signed, but as 1.12: a release is installed only as the version it was signed for.
        server.files = dict(release, **{"/Update/Update.exe.sig": forged["1.12"]})
        timings["signed as 1.12"] = start_normally(c, wine, tappero, "announced 1.11, signed as 1.12")
        # An older release with its own valid signature: refused before anything is downloaded.
        server.files = dict(release, **{"/Update/Update": manifest(b"1.09"), "/Update/Update.exe.sig": forged["1.09"]})
        server.requests.clear()
        timings["rollback"] = start_normally(c, wine, tappero, "older release 1.09, validly signed")
        c.expect([p for p, _ in server.requests] == ["/Update/Update"],
                 "older release: nothing but the manifest was fetched %s" % [p for p, _ in server.requests])
        server.files = dict(release)
        server.redirects = {"/Update/Update.exe": "http://localhost:%d/Update/Update.exe" % server.port}
        timings["redirect"] = start_normally(c, wine, tappero, "executable redirected to http")
        server.redirects = {}

        pwned = wine.drive_c("C:\\pwned.txt")
        server.files = dict(release, **{"/Update/Update": manifest(b'1.11" & echo pwned > "C:\\pwned.txt')})
        timings["injection"] = start_normally(c, wine, tappero, "injection in lastversion")
        c.expect(not os.path.exists(pwned), "injection: no command ran")

        server.mode = "silent"
        timings["silent"] = start_normally(c, wine, tappero, "silent server")
        server.close()
        timings["refused"] = start_normally(c, wine, tappero, "refused connection")
        server.mode = "serve"
        server.open()

    # The real thing: a signed 1.11.
    server.files = dict(release)
    server.requests.clear()
    folder = fresh_folder(wine, tappero)
    proc = wine.popen(FOLDER + "\\Tappero.exe", cwd=folder)
    text = wine.run(wine_path(probe), "answer", "Информация", "15000", timeout=30)
    c.expect(text == "Кликер был обновлен!", "update: the box says %r" % text)
    deadline = time.monotonic() + 40
    want = ["Tappero v1.11.exe", "started.txt"]
    while time.monotonic() < deadline and sorted(os.listdir(folder)) != want:
        time.sleep(0.25)
    proc.wait(timeout=30)
    names = sorted(os.listdir(folder))
    c.expect(names == want, "update: the folder holds the new version, started: %s" % names)
    if "Tappero v1.11.exe" in names:
        with open(os.path.join(folder, "Tappero v1.11.exe"), "rb") as f:
            c.expect(f.read() == release["/Update/Update.exe"], "update: the new file is the signed executable")
    c.expect(not wine.visible_window("^Tappero v1\\.10$"), "update: no main window was shown")
    c.expect(server.requests and all(agent == "Tappero.exe" for _, agent in server.requests),
             "update: the user agent is the executable's name %s" % sorted(set(a for _, a in server.requests)))
    return timings


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", required=True, help="the repository")
    ap.add_argument("--probe", required=True, help="UpdateProbe.exe; Tappero.exe is built for its architecture")
    ap.add_argument("--build-dir", required=True, help="where to build Tappero.exe with the test settings")
    ap.add_argument("--workdir", required=True)
    ap.add_argument("--tappero", help="a Tappero.exe already built with the test settings")
    ap.add_argument("--port", type=int, help="the server's port (default: one derived from --build-dir, so that "
                    "checkouts side by side do not share one; it is built into the test exe)")
    ap.add_argument("--display", type=int, default=95, help="first X display to try")
    ap.add_argument("--short", action="store_true",
                    help="only a signed update accepted and a badly signed one refused")
    ap.add_argument("--junit", help="also write the checks' results to this JUnit file")
    args = ap.parse_args()
    for name in ("source", "probe", "build_dir", "workdir", "tappero"):
        if getattr(args, name):
            setattr(args, name, os.path.abspath(getattr(args, name)))
    if args.port is None:
        args.port = 41000 + zlib.crc32(args.build_dir.encode()) % 8000
    report = Report("update-short" if args.short else "update", args.junit)
    with report.guard("the update suite"):
        run_suite(args, Checks(report))
    return report.finish()


def run_suite(args, c):
    t0 = time.monotonic()
    os.makedirs(args.workdir, exist_ok=True)
    tool = os.path.join(args.source, "tools", "release", "make_release.py")
    arch = exe_arch(args.probe)

    certs = os.path.join(args.workdir, "certs")
    make_certificates(certs)
    keys = os.path.join(args.workdir, "keys")
    os.makedirs(keys, exist_ok=True)
    for name in ("release", "other"):
        if not os.path.exists(os.path.join(keys, name + ".pem")):
            run([sys.executable, tool, "keygen", "--private-key", os.path.join(keys, name + ".pem"),
                 "--public-key", os.path.join(keys, name + ".pub")])
    key_hex = open(os.path.join(keys, "release.pub")).read().strip()
    other_hex = open(os.path.join(keys, "other.pub")).read().strip()

    tappero = args.tappero
    if not tappero:
        base = "https://localhost:%d/Update/" % args.port
        log("building the %s Tappero.exe with the test server's settings in %s" % (arch, args.build_dir))
        run(["cmake", "-S", args.source, "-B", args.build_dir, "-G", "Ninja",
             "-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(args.source, "cmake", "mingw-%s.cmake" % arch),
             "-DCMAKE_BUILD_TYPE=MinSizeRel", "-DBUILD_TESTING=OFF",
             "-DTAPPERO_UPDATE_MANIFEST_URL=" + base + "Update", "-DTAPPERO_UPDATE_EXE_URL=" + base + "Update.exe",
             "-DTAPPERO_UPDATE_SIG_URL=" + base + "Update.exe.sig",
             "-DTAPPERO_UPDATE_PUBLIC_KEY=" + os.path.join(keys, "release.pub")])
        run(["cmake", "--build", args.build_dir, "--target", "Tappero", "-j2"])
        tappero = os.path.join(args.build_dir, "bin", "Tappero.exe")
    c.expect(exe_arch(tappero) == arch, "Tappero.exe is built for %s like the probe" % arch)
    log("ready after %.0f s" % (time.monotonic() - t0))

    # The new release is the probe (version 1.11): started without arguments it leaves "started.txt".
    release = make_release(tool, args.probe, os.path.join(keys, "release.pem"),
                           os.path.join(args.workdir, "site", "Update"))
    c.expect(release["/Update/Update"] == b"[Update]\r\nlastversion=1.11\r\n",
             "the release tool announces the version it read from the executable")
    other = make_release(tool, args.probe, os.path.join(keys, "other.pem"),
                         os.path.join(args.workdir, "site-other", "Update"))
    forged = {v: signed_as(tool, os.path.join(keys, "release.pem"), v, release["/Update/Update.exe"])
              for v in ("1.12", "1.09")}
    own = subprocess.run([sys.executable, tool, "version", "--exe", tappero], capture_output=True, text=True)
    c.expect(own.stdout.strip() == "1.10", "the release tool reads 1.10 out of Tappero.exe: %r" % own.stdout.strip())
    refused = subprocess.run([sys.executable, tool, "publish", "--exe", tappero, "--version", "1.11",
                              "--private-key", os.path.join(keys, "release.pem"),
                              "--out", os.path.join(args.workdir, "site-refused")], capture_output=True)
    c.expect(refused.returncode != 0 and not os.path.exists(os.path.join(args.workdir, "site-refused")),
             "the release tool refuses to publish a 1.10 executable as 1.11")

    server = Server(args.port, certs)
    try:
        with WineSession(args.workdir, arch, display=args.display, fresh=False, language="C.UTF-8") as session:
            wine = Wine(session)
            c.expect(wine.run(wine_path(args.probe), "trust", wine_path(os.path.join(certs, "ca.der"))) == "trusted",
                     "the test CA is trusted in the prefix")
            if not args.short:
                check_fetches(c, wine, server, args.probe, args.port)
                check_signatures(c, wine, args.probe, release, other_hex, key_hex, args.workdir)
            timings = check_tappero(c, wine, server, tappero, args.probe, release, other["/Update/Update.exe.sig"],
                                    forged, short=args.short)
            log("main window after: " + ", ".join("%s %.2f s" % (k, v) for k, v in timings.items() if v is not None))
    finally:
        server.close()
        server.stopping.set()


if __name__ == "__main__":
    sys.exit(main())
