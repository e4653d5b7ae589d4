#!/usr/bin/env python3
"""The .deb as a user gets it: lintian, the desktop entry and the AppStream metadata checked, then
installed with apt-get, run, its window matched to its desktop entry in Xvfb, and removed without a
trace. Installing needs root (or sudo without a password); CI runs as root.

    deb_test.py --build build/linux [--junit FILE]

The package must have been made first: cmake --build --preset linux --target package.
"""

import argparse
import configparser
import os
import re
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools" / "harness"))
from report import Report, check  # noqa: E402
from x_session import XSession  # noqa: E402

APT = ["apt-get", "-y", "-q", "--no-install-recommends", "-o", "DPkg::Lock::Timeout=300"]


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, timeout=600, **kwargs)


def as_root(command):
    return command if os.geteuid() == 0 else ["sudo", "-n", *command]


def defines(header):
    return dict(re.findall(r'#define (\w+) "([^"]*)"', Path(header).read_text()))


class DebTest:
    def __init__(self, args):
        self.build = Path(args.build).resolve()
        found = defines(self.build / "generated" / "TapperoVersion.h")
        self.version, self.app_id = found["TAPPERO_VERSION_TEXT"], found["TAPPERO_APP_ID"]
        debs = sorted((self.build / "package").glob(f"tappero_{self.version}_*.deb"))
        if len(debs) != 1:
            raise SystemExit(f"expected one tappero_{self.version}_*.deb in {self.build / 'package'}, found {len(debs)}")
        self.deb = debs[0]
        self.work = Path(tempfile.mkdtemp(prefix="tappero-deb-"))
        run(["dpkg-deb", "-x", str(self.deb), str(self.work / "root")], check=True)
        listing = run(["dpkg-deb", "-c", str(self.deb)], check=True).stdout.splitlines()
        # What the package puts on the system: "./usr/bin/tappero" is /usr/bin/tappero.
        self.files = [line.split()[-1][1:] for line in listing if not line.startswith("d")]
        self.dirs = [line.split()[-1][1:].rstrip("/") for line in listing if line.startswith("d")]

    def lintian(self):
        result = run(["lintian", "--fail-on", "error", str(self.deb)])
        check(result.returncode == 0, f"lintian: {result.stdout}{result.stderr}")
        fields = {f: run(["dpkg-deb", "-f", str(self.deb), f]).stdout.strip()
                  for f in ("Package", "Version", "Section", "Depends", "Maintainer", "Description")}
        check(fields["Package"] == "tappero" and fields["Version"] == self.version, f"control: {fields}")
        for library in ("libc6", "libx11-6", "libcairo2", "libasound2"):
            check(library in fields["Depends"], f"Depends has no {library}: {fields['Depends']}")
        check(all(fields.values()), f"an empty control field: {fields}")
        return "; ".join(line for line in result.stdout.splitlines() if line.strip()) or "no tag"

    def metadata(self):
        root = self.work / "root"
        desktop = root / f"usr/share/applications/{self.app_id}.desktop"
        metainfo = root / f"usr/share/metainfo/{self.app_id}.metainfo.xml"
        for path in (desktop, metainfo, root / "usr/share/man/man1/tappero.1.gz",
                     root / "usr/share/doc/tappero/copyright", root / "usr/bin/tappero",
                     root / "usr/lib/udev/rules.d/70-tappero.rules",
                     *(root / f"usr/share/icons/hicolor/{s}x{s}/apps/{self.app_id}.png" for s in (48, 128, 256)),
                     root / f"usr/share/icons/hicolor/scalable/apps/{self.app_id}.svg"):
            check(path.is_file(), f"the package has no {path.relative_to(root)}")
        result = run(["desktop-file-validate", str(desktop)])
        check(result.returncode == 0 and not result.stdout.strip(), f"desktop-file-validate: {result.stdout}")
        result = run(["appstreamcli", "validate", "--no-net", str(metainfo)])
        check(result.returncode == 0, f"appstreamcli: {result.stdout}{result.stderr}")
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(desktop)
        section = entry["Desktop Entry"]
        check(section["StartupWMClass"] == self.app_id and section["Icon"] == self.app_id,
              f"the desktop entry names another app id: {dict(section)}")
        component = ET.parse(metainfo).getroot()
        check(component.findtext("id") == self.app_id, f"metainfo id {component.findtext('id')}")
        check(component.findtext("launchable") == f"{self.app_id}.desktop", "the metainfo launches another entry")
        shots = [i.text for i in component.iter("image")]
        check(shots and all(s.startswith("https://") and s.endswith(".png") for s in shots), f"screenshots {shots}")
        for shot in shots:  # each names a picture of the repository's docs folder
            name = shot.rsplit("/", 1)[1]
            check((Path(__file__).resolve().parents[2] / "docs" / name).is_file(), f"no docs/{name}")
        copyright_text = (root / "usr/share/doc/tappero/copyright").read_text()
        check(copyright_text.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"),
              "the copyright file is not machine-readable")

    def install_run_remove(self):
        check(run(["dpkg", "-s", "tappero"]).returncode != 0,
              "a tappero package is installed already: remove it first, the test installs and removes its own")
        result = run(as_root([*APT, "install", str(self.deb)]))
        check(result.returncode == 0, f"apt-get install: {result.stdout[-1500:]}{result.stderr[-1500:]}")
        try:
            result = run(["/usr/bin/tappero", "--version"], env={"PATH": "/usr/bin:/bin"})
            check(result.returncode == 0 and result.stdout == f"Tappero {self.version}\n",
                  f"installed tappero --version: exit {result.returncode}, {result.stdout!r} {result.stderr!r}")
            check(run(["man", "-w", "tappero"]).stdout.strip() == "/usr/share/man/man1/tappero.1.gz",
                  "man does not find the man page")
            self.window_matches_entry()
        finally:
            removed = run(as_root([*APT, "purge", "tappero"]))
        check(removed.returncode == 0, f"apt-get purge: {removed.stdout[-1500:]}{removed.stderr[-1500:]}")
        left = [f for f in self.files if os.path.lexists(f)]
        # Its own folders go too; shared ones (/usr/share/icons/hicolor/48x48/apps) may stay.
        left += [d for d in self.dirs if d.endswith("/doc/tappero") and os.path.lexists(d)]
        check(not left, f"left after removal: {left}")
        check(run(["dpkg", "-s", "tappero"]).returncode != 0, "dpkg still knows the package")

    def window_matches_entry(self):
        with XSession(self.work / "x", display=160) as session:
            program = session.start_program("/usr/bin/tappero", stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                pattern = "^" + re.escape(self.app_id) + "$"
                deadline, windows = time.monotonic() + 30, []
                while time.monotonic() < deadline and program.poll() is None and not windows:
                    windows = session.xdotool("search", "--onlyvisible", "--class", pattern, check=False).split()
                    time.sleep(0.2)
                check(windows, f"no window of class {self.app_id} showed (the program {'ended' if program.poll() is not None else 'runs'})")
                wm_class = run(["xprop", "-id", windows[0], "WM_CLASS"], env=session.env).stdout
                check(wm_class.strip().endswith(f'"{self.app_id}"'), f"the window's {wm_class.strip()}")
            finally:
                program.terminate()
                try:
                    program.wait(10)
                except subprocess.TimeoutExpired:
                    program.kill()
                    program.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--junit")
    args = parser.parse_args()
    report = Report("tappero_deb", args.junit)
    test = DebTest(args)
    report.run("lintian finds no error and the control fields are filled", test.lintian)
    report.run("the desktop entry, metainfo, icons and man page are there and valid", test.metadata)
    report.run("installed with apt-get, run and matched to its entry, removed without a trace", test.install_run_remove)
    return report.finish()


if __name__ == "__main__":
    sys.exit(main())
