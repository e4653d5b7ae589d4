#!/usr/bin/env python3
"""The Windows release tool (tools/release/make_release.py release) on a real Tappero.exe, with a
code-signing certificate made here by openssl.

A release from a PFX and one from a PEM certificate and key: both signatures hold (Authenticode by
osslsigncode, the update signature by the program's own check through UpdateProbe under Wine),
a byte changed after signing breaks both, the zip, SHA256SUMS and the manifests are as the
package managers want them (each manifest against its schema). Then bad input: each stops the
tool with one line and leaves nothing behind.

    release_test.py --tappero Tappero.exe --probe UpdateProbe.exe --version-header TapperoVersion.h
                    --workdir DIR [--junit FILE]
"""

import argparse
import hashlib
import json
import re
import shutil
import subprocess
import sys
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools" / "harness"))
from report import Report, check  # noqa: E402
from wine_session import WineSession, exe_arch, wine_path  # noqa: E402

TOOL = ROOT / "tools" / "release" / "make_release.py"
SCHEMAS = ROOT / "tools" / "release" / "schemas"
CODE_SIGNING = """[req]
distinguished_name = dn
prompt = no
[dn]
CN = Tappero Test Code Signing
[ext]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
"""
# A one-certificate "CA" that signs itself with dates in the past: openssl req cannot.
EXPIRED_CA = """[ca]
default_ca = test
[test]
database = index.txt
new_certs_dir = .
serial = serial
default_md = sha256
policy = any
x509_extensions = ext
[any]
commonName = supplied
[ext]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
"""


def openssl(*args, cwd=None):
    subprocess.run(["openssl", *map(str, args)], check=True, capture_output=True, cwd=cwd)


def make_keys(folder):
    """The test's certificates and keys, and the update key pair."""
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "cs.cnf").write_text(CODE_SIGNING)
    (folder / "password").write_text("correct horse\n")
    (folder / "wrong-password").write_text("wrong horse\n")
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", folder / "cs.key", "-out", folder / "cs.pem",
            "-days", "2", "-config", folder / "cs.cnf", "-extensions", "ext")
    openssl("pkcs12", "-export", "-in", folder / "cs.pem", "-inkey", folder / "cs.key", "-out", folder / "cs.pfx",
            "-passout", f"file:{folder / 'password'}")
    openssl("pkey", "-in", folder / "cs.key", "-aes256", "-out", folder / "cs-locked.key",
            "-passout", f"file:{folder / 'password'}")
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", folder / "other.key",
            "-out", folder / "other.pem", "-days", "2", "-config", folder / "cs.cnf", "-extensions", "ext")
    expired = folder / "expired"
    expired.mkdir(exist_ok=True)
    (expired / "ca.cnf").write_text(EXPIRED_CA)
    (expired / "index.txt").write_text("")
    (expired / "serial").write_text("01\n")
    openssl("req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", "old.key", "-out", "old.csr",
            "-subj", "/CN=Tappero Expired Test", cwd=expired)
    openssl("ca", "-batch", "-config", "ca.cnf", "-selfsign", "-keyfile", "old.key", "-in", "old.csr",
            "-out", "old.pem", "-startdate", "20200101000000Z", "-enddate", "20200201000000Z", cwd=expired)
    subprocess.run([sys.executable, TOOL, "keygen", "--private-key", folder / "update.pem",
                    "--public-key", folder / "update.pub"], check=True, capture_output=True)


def tool(*args):
    return subprocess.run([sys.executable, TOOL, *map(str, args)], capture_output=True, text=True, timeout=300)


def sha256(data):
    return hashlib.sha256(data).hexdigest()


class ReleaseTest:
    def __init__(self, args, wine):
        self.args = args
        self.wine = wine
        self.work = Path(args.workdir).resolve()
        self.keys = self.work / "keys"
        self.tappero = Path(args.tappero).resolve()
        self.version = re.search(r'#define TAPPERO_VERSION_TEXT "([^"]*)"', Path(args.version_header).read_text()).group(1)
        self.update_key = (self.keys / "update.pub").read_text().strip()

    def release(self, out, *signing, extra=()):
        return tool("release", "--exe", self.tappero, *signing, "--ca-file", self.keys / "cs.pem",
                    "--private-key", self.keys / "update.pem", "--out", out, *extra)

    def probe_verifies(self, exe_bytes, signature):
        """The program's own update check (CNG, under Wine): "valid" or "invalid"."""
        folder = self.work / "probe"
        folder.mkdir(exist_ok=True)
        (folder / "exe").write_bytes(exe_bytes)
        (folder / "sig").write_bytes(signature)
        code, out = self.wine.run(wine_path(self.args.probe), "verify", wine_path(folder / "exe"),
                                  wine_path(folder / "sig"), self.update_key, self.version)
        return out.strip()

    def check_release(self, out, signing_name):
        check((out / "Tappero.exe").is_file(), f"{out} has no Tappero.exe")
        signed = (out / "Tappero.exe").read_bytes()
        check(signed != self.tappero.read_bytes(), "the released exe is the unsigned one")
        verify = subprocess.run(["osslsigncode", "verify", "-in", out / "Tappero.exe", "-CAfile", self.keys / "cs.pem",
                                 "-ignore-cdp"], capture_output=True, text=True)
        check(verify.returncode == 0, f"osslsigncode verify ({signing_name}): {verify.stdout[-800:]}")
        check(tool("version", "--exe", out / "Tappero.exe").stdout.strip() == self.version,
              f"the signed exe does not announce itself as {self.version}")
        update = out / "Update"
        check((update / "Update.exe").read_bytes() == signed, "the update server's exe is not the signed one")
        check((update / "Update").read_bytes() == f"[Update]\r\nlastversion={self.version}\r\n".encode(),
              f"the manifest: {(update / 'Update').read_bytes()!r}")
        signature = (update / "Update.exe.sig").read_bytes()
        check(self.probe_verifies(signed, signature) == "valid",
              "the program's update check refuses the Authenticode-signed release")
        changed = bytearray(signed)
        changed[len(changed) // 2] ^= 1
        check(self.probe_verifies(bytes(changed), signature) == "invalid",
              "the program's update check takes a byte changed after signing")
        (self.work / "changed.exe").write_bytes(changed)
        broken = subprocess.run(["osslsigncode", "verify", "-in", self.work / "changed.exe", "-CAfile",
                                 self.keys / "cs.pem", "-ignore-cdp"], capture_output=True)
        check(broken.returncode != 0, "osslsigncode takes a byte changed after signing")

        zips = list(out.glob("Tappero-*.zip"))
        check(len(zips) == 1, f"zips: {zips}")
        with zipfile.ZipFile(zips[0]) as z:
            check(sorted(z.namelist()) == ["LICENSE.txt", "README.md", "Tappero.exe"], f"the zip holds {z.namelist()}")
            check(z.read("Tappero.exe") == signed, "the zip's exe is not the signed one")
        sums = subprocess.run(["sha256sum", "--check", "--strict", "SHA256SUMS"], cwd=out, capture_output=True, text=True)
        check(sums.returncode == 0, f"sha256sum --check: {sums.stdout}{sums.stderr}")
        listed = {line.split("  ", 1)[1] for line in (out / "SHA256SUMS").read_text().splitlines()}
        present = {p.relative_to(out).as_posix() for p in out.rglob("*") if p.is_file()} - {"SHA256SUMS"}
        check(listed == present, f"SHA256SUMS lists {sorted(listed)}, the release holds {sorted(present)}")
        self.check_manifests(out, zips[0])

    def check_manifests(self, out, zip_path):
        import jsonschema
        import yaml
        zip_hash = sha256(zip_path.read_bytes())
        schemas = SCHEMAS / "winget-1.10.0"
        winget = {}
        for kind, name in (("version", "Tappero.Tappero.yaml"), ("installer", "Tappero.Tappero.installer.yaml"),
                           ("defaultLocale", "Tappero.Tappero.locale.en-US.yaml")):
            data = yaml.safe_load((out / "winget" / name).read_text(encoding="utf-8"))
            schema = json.loads((schemas / f"manifest.{kind}.1.10.0.json").read_text(encoding="utf-8"))
            jsonschema.validate(data, schema, cls=jsonschema.Draft7Validator)
            check(data["PackageVersion"] == self.version and data["ManifestType"] == kind, f"{name}: {data}")
            winget[kind] = data
        installer = winget["installer"]
        check(installer["InstallerType"] == "zip" and installer["NestedInstallerType"] == "portable",
              f"the installer is not a portable in a zip: {installer}")
        check(installer["Installers"][0]["InstallerSha256"].lower() == zip_hash, "winget has another hash of the zip")
        check(installer["Installers"][0]["InstallerUrl"].endswith("/" + zip_path.name), "winget names another zip")
        check(installer["Installers"][0]["Architecture"] == {"i686": "x86", "x86_64": "x64"}[exe_arch(self.tappero)],
              "winget names another architecture")
        scoop = json.loads((out / "scoop" / "tappero.json").read_text(encoding="utf-8"))
        jsonschema.validate(scoop, json.loads((SCHEMAS / "scoop" / "schema.json").read_text(encoding="utf-8")),
                            cls=jsonschema.Draft7Validator)
        (arch, entry), = scoop["architecture"].items()
        check(scoop["version"] == self.version and entry["hash"] == zip_hash and entry["url"].endswith(zip_path.name),
              f"the Scoop manifest: {scoop}")
        check(scoop["bin"] == "Tappero.exe" and "checkver" in scoop and "autoupdate" in scoop, "Scoop: bin, checkver")

    def from_pfx(self):
        out = self.work / "dist" / "pfx"
        result = self.release(out, "--pfx", self.keys / "cs.pfx", "--password-file", self.keys / "password")
        check(result.returncode == 0, f"release from a PFX: {result.stderr}")
        self.check_release(out, "PFX")

    def from_pem(self):
        out = self.work / "dist" / "pem"
        result = self.release(out, "--cert", self.keys / "cs.pem", "--key", self.keys / "cs-locked.key",
                              "--password-file", self.keys / "password")
        check(result.returncode == 0, f"release from a PEM certificate and key: {result.stderr}")
        self.check_release(out, "PEM")

    def bad_input(self):
        k = self.keys
        no_version = self.work / "no-version.exe"
        no_version.write_bytes(self.tappero.read_bytes().replace("ProductVersion".encode("utf-16-le"),
                                                                 "ProductVersiox".encode("utf-16-le")))
        existing = self.work / "dist" / "existing"
        existing.mkdir(parents=True, exist_ok=True)
        pfx = ("--pfx", k / "cs.pfx", "--password-file", k / "password")
        cases = [  # what, arguments in place of the good ones, what the line must say, --out
            ("a missing PFX", ("--pfx", k / "missing.pfx"), "missing.pfx does not exist"),
            ("a wrong password", ("--pfx", k / "cs.pfx", "--password-file", k / "wrong-password"), "wrong password"),
            ("a locked key without its password", ("--cert", k / "cs.pem", "--key", k / "cs-locked.key"), "wrong password"),
            ("a key of another certificate", ("--cert", k / "cs.pem", "--key", k / "other.key"), "does not belong"),
            ("an expired certificate", ("--cert", k / "expired/old.pem", "--key", k / "expired/old.key"), "expired on"),
            ("a version text that is not a version", (*pfx, "--version", "1.x"), "is not 1 to 4 numbers"),
            ("another version than the exe's", (*pfx, "--version", "9.9"), f"is version {self.version}, not 9.9"),
            ("an exe without a version resource", (*pfx, "--exe", no_version), "has no ProductVersion"),
            ("an unreachable time-stamp server", (*pfx, "--timestamp-url", "http://127.0.0.1:9/"), "could not sign"),
            ("a missing update key", (*pfx, "--private-key", k / "missing.pem"), "missing.pem does not exist"),
            ("an update key that is not P-256", (*pfx, "--private-key", k / "cs.key"), "not a P-256 key"),
        ]
        failures = []
        for what, arguments, says in cases:
            out = self.work / "dist" / "refused"
            # The case's own --exe or --private-key comes later and wins.
            result = tool("release", "--exe", self.tappero, "--ca-file", k / "cs.pem", "--private-key", k / "update.pem",
                          "--out", out, *arguments)
            lines = result.stderr.strip().splitlines()
            left = [p.name for p in out.parent.iterdir() if p.name not in ("pfx", "pem", "existing")]
            if result.returncode == 0 or len(lines) != 1 or says not in lines[0] or left or result.stdout:
                failures.append(f"{what}: exit {result.returncode}, stderr {result.stderr!r}, left {left}")
        result = tool("release", "--exe", self.tappero, *pfx, "--ca-file", k / "cs.pem", "--private-key",
                      k / "update.pem", "--out", existing)
        if result.returncode == 0 or "exists already" not in result.stderr or any(existing.iterdir()):
            failures.append(f"an existing --out: exit {result.returncode}, {result.stderr!r}")
        check(not failures, "; ".join(failures))
        return f"{len(cases) + 1} refused, each in one line, nothing left"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tappero", required=True)
    parser.add_argument("--probe", required=True, help="UpdateProbe.exe: the program's own signature check")
    parser.add_argument("--version-header", required=True)
    parser.add_argument("--workdir", required=True)
    parser.add_argument("--display", type=int, default=96)
    parser.add_argument("--junit")
    args = parser.parse_args()
    report = Report("tappero_release_tool", args.junit)
    work = Path(args.workdir)
    shutil.rmtree(work / "dist", ignore_errors=True)
    with report.guard("test certificates and keys made"):
        make_keys(work / "keys")
    if not report.failed:
        with report.guard("Wine session for the update check"), \
                WineSession(work, exe_arch(args.probe), display=args.display, fresh=False) as wine:
            test = ReleaseTest(args, wine)
            report.run("a release signed from a PFX: both signatures hold, zip, sums and manifests valid", test.from_pfx)
            report.run("a release signed from a PEM certificate and locked key", test.from_pem)
            report.run("bad input stops the tool with one line and leaves nothing", test.bad_input)
    return report.finish()


if __name__ == "__main__":
    sys.exit(main())
