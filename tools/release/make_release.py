#!/usr/bin/env python3
"""Makes the files a Tappero release server publishes, and the key pair they are signed with.

    make_release.py keygen --private-key release.pem --public-key release.pub
    make_release.py version --exe Tappero.exe
    make_release.py publish --exe Tappero.exe [--version 1.11] --private-key release.pem --out site/Update
    make_release.py release --exe Tappero.exe [--version 1.11] (--pfx code.pfx | --cert code.pem --key code.key)
                            [--password-file FILE] [--timestamp-url URL] [--ca-file CA.pem]
                            --private-key release.pem --out dist/1.11

`release` makes everything one version ships on Windows, in a new folder (see docs/releasing.md):
the exe signed with Authenticode (osslsigncode) and checked, the update server's three files over
those signed bytes, the zip that users download (the exe, README and licence), the winget
manifest set and the Scoop manifest for that zip, and SHA256SUMS of every file. It works in a
temporary folder beside --out and moves it into place only once everything is made and checked:
on any error it says what in one line and leaves nothing behind.

`publish` reads the version out of the executable (its ProductVersion, the version text the
program announces itself with) and refuses an executable without one, or one whose version is not
the --version given. It writes three files into the output folder:
    Update          the manifest: "[Update]", then "lastversion=<version>" (CR LF line ends)
    Update.exe      the executable, byte for byte
    Update.exe.sig  its signature, 64 bytes, r then s, each a 32-byte big-endian number:
                    ECDSA P-256 over the SHA-256 digest of the release statement, which is the
                    ASCII text "Tappero release ", the version, one LF (0x0A), then the bytes of
                    Update.exe. The signature is checked before anything is written.

A version is 1 to 4 decimal numbers of 1 to 9 digits each, joined by '.'; the program installs a
release only when its version is newer than its own, compared number by number.

`keygen` writes the private key as PEM (readable by its owner only; keep it off the repository)
and the public key as 128 hex digits (X then Y of the P-256 point), the form the build takes in
TAPPERO_UPDATE_PUBLIC_KEY. Needs the `openssl` command (Debian package openssl).
"""

import argparse
import datetime
import hashlib
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path

VERSION_PATTERN = re.compile(r"[0-9]{1,9}(\.[0-9]{1,9}){0,3}")
# The head of every release statement; other tools sign releases with the same text.
STATEMENT = b"Tappero release "


def openssl(*args, data=None):
    return subprocess.run(["openssl", *args], input=data, check=True, capture_output=True).stdout


def public_point(private_key_path):
    """X then Y of the key's public point, 64 bytes."""
    der = openssl("ec", "-in", private_key_path, "-pubout", "-outform", "DER")
    # A P-256 SubjectPublicKeyInfo ends with the uncompressed point: 0x04, X, Y.
    point = der[-65:]
    if len(der) != 91 or point[0] != 4:
        raise SystemExit(f"{private_key_path} is not a P-256 key")
    return point[1:]


def read_der_length(data, at):
    first = data[at]
    if first < 0x80:
        return first, at + 1
    count = first & 0x7F
    return int.from_bytes(data[at + 1 : at + 1 + count], "big"), at + 1 + count


def raw_signature(der):
    """r then s, 32 bytes each, from a DER ECDSA-Sig-Value."""
    if der[0] != 0x30:
        raise ValueError("not a DER signature")
    _, at = read_der_length(der, 1)
    numbers = []
    for _ in range(2):
        if der[at] != 0x02:
            raise ValueError("not a DER signature")
        length, at = read_der_length(der, at + 1)
        value = int.from_bytes(der[at : at + length], "big")
        at += length
        numbers.append(value.to_bytes(32, "big"))
    return numbers[0] + numbers[1]


def der_signature(raw):
    """A DER ECDSA-Sig-Value from r then s, 32 bytes each."""
    def integer(value):
        body = value.lstrip(b"\0") or b"\0"
        if body[0] & 0x80:
            body = b"\0" + body
        return b"\x02" + bytes([len(body)]) + body
    numbers = integer(raw[:32]) + integer(raw[32:])
    return b"\x30" + bytes([len(numbers)]) + numbers


def statement(version, exe_bytes):
    """What a release signature covers: the statement head, the version, LF, the executable."""
    return STATEMENT + version.encode("ascii") + b"\n" + exe_bytes


def sign(private_key, data):
    """The raw signature (r then s) of `data`, checked against the key's public half."""
    with tempfile.TemporaryDirectory() as temp:
        data_path = os.path.join(temp, "statement")
        der_path = os.path.join(temp, "sig.der")
        pub_path = os.path.join(temp, "pub.pem")
        with open(data_path, "wb") as f:
            f.write(data)
        openssl("dgst", "-sha256", "-sign", private_key, "-out", der_path, data_path)
        with open(der_path, "rb") as f:
            signature = raw_signature(f.read())
        # The bytes that will be published are checked, in the form a verifier reads them.
        with open(der_path, "wb") as f:
            f.write(der_signature(signature))
        openssl("ec", "-in", private_key, "-pubout", "-out", pub_path)
        openssl("dgst", "-sha256", "-verify", pub_path, "-signature", der_path, data_path)
    return signature


def exe_version(path):
    """The ProductVersion text of a Windows executable's version resource, or None."""
    with open(path, "rb") as f:
        data = f.read()
    key = "ProductVersion\0".encode("utf-16-le")
    at = data.find(key)
    while at >= 6:
        # A String entry of the resource: length, value length (in characters), type (1: text),
        # the key, padding to 32 bits, then the value.
        length, value_length, kind = struct.unpack_from("<HHH", data, at - 6)
        start = (at + len(key) + 3) & ~3
        if kind == 1 and 0 < value_length <= 64 and start + 2 * value_length <= at - 6 + length:
            return data[start : start + 2 * value_length].decode("utf-16-le", errors="replace").rstrip("\0")
        at = data.find(key, at + 1)
    return None


def keygen(args):
    old_umask = os.umask(0o077)
    try:
        openssl("ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", args.private_key)
    finally:
        os.umask(old_umask)
    with open(args.public_key, "w", encoding="ascii") as f:
        f.write(public_point(args.private_key).hex() + "\n")


def version(args):
    found = exe_version(args.exe)
    if found is None:
        raise SystemExit(f"{args.exe} has no ProductVersion in its version resource")
    print(found)


def publish(args):
    found = exe_version(args.exe)
    if found is None:
        raise SystemExit(f"{args.exe} has no ProductVersion in its version resource")
    if args.version is not None and args.version != found:
        raise SystemExit(f"{args.exe} is version {found}, not {args.version}: every start of it would install it again")
    if not VERSION_PATTERN.fullmatch(found):
        raise SystemExit(f"the version {found!r} is not 1 to 4 numbers of 1 to 9 digits joined by '.'")
    with open(args.exe, "rb") as f:
        exe = f.read()
    signature = sign(args.private_key, statement(found, exe))
    os.makedirs(args.out, exist_ok=True)
    # Written beside the folder's files and renamed over them, the manifest last: a folder served
    # as it is written never announces a version whose files are not all there.
    with tempfile.TemporaryDirectory(prefix=".publish.", dir=args.out) as temp:
        files = {"Update.exe": exe, "Update.exe.sig": signature,
                 "Update": b"[Update]\r\nlastversion=" + found.encode("ascii") + b"\r\n"}
        for name, data in files.items():
            with open(os.path.join(temp, name), "wb") as f:
                f.write(data)
        for name in files:
            os.replace(os.path.join(temp, name), os.path.join(args.out, name))


# ---- release: Authenticode, the update files, the zip and the package managers' manifests ----

ROOT = Path(__file__).resolve().parents[2]
SCHEMAS = Path(__file__).resolve().parent / "schemas"
WINGET_MANIFEST_VERSION = "1.10.0"
WINGET_ID = "Tappero.Tappero"
# What a PE header's machine field says, as winget and Scoop name the architecture.
ARCHITECTURES = {0x14C: ("x86", "32bit", "win32"), 0x8664: ("x64", "64bit", "win64")}


class ReleaseError(Exception):
    """What stops a release, in one line for the person making it."""


def project_facts():
    """The names the build uses for the project (cmake/Version.cmake), so that the manifests say
    what the package and the program say."""
    text = (ROOT / "cmake" / "Version.cmake").read_text(encoding="utf-8")
    facts = dict(re.findall(r'^set\((TAPPERO_[A-Z_]+) "([^"$]*)"\)', text, re.M))
    return {"homepage": facts["TAPPERO_HOMEPAGE"], "summary": facts["TAPPERO_SUMMARY"],
            "release_date": facts["TAPPERO_RELEASE_DATE"]}


# Lines of a tool's complaint that say nothing on their own: OpenSSL's error stack, progress.
NOISE = re.compile(r"^([0-9A-F]{8,}:error:|Failed$|Connecting to |\s|-+$|Signer #)")


def run_tool(command, what, detail=True, **kwargs):
    """Runs a tool; on failure, a ReleaseError naming `what` and, with `detail`, the tool's first
    line of complaint that says something."""
    try:
        result = subprocess.run(command, capture_output=True, stdin=subprocess.DEVNULL, **kwargs)
    except FileNotFoundError:
        raise ReleaseError(f"{command[0]} is not installed (Debian package {command[0]})") from None
    if result.returncode != 0:
        lines = (result.stderr + result.stdout).decode(errors="replace").splitlines()
        complaint = next((line.strip() for line in lines if line.strip() and not NOISE.match(line)), "")
        raise ReleaseError(f"{what}" + (f" ({complaint})" if complaint and detail else ""))
    return result.stdout


def pe_machine(data):
    if data[:2] != b"MZ" or len(data) < 64:
        return None
    at = struct.unpack_from("<I", data, 0x3C)[0]
    if data[at : at + 4] != b"PE\0\0":
        return None
    return struct.unpack_from("<H", data, at + 4)[0]


class CodeSigningKey:
    """The Authenticode certificate and key: a PKCS#12 file, or a PEM certificate and key. Checked
    before anything is signed: that the files open with the password, that the key belongs to the
    certificate and that the certificate is valid today."""

    def __init__(self, args, temp):
        self.pfx, self.cert, self.key = args.pfx, args.cert, args.key
        self.password_file = args.password_file
        for path in filter(None, (self.pfx, self.cert, self.key, self.password_file)):
            if not os.path.isfile(path):
                raise ReleaseError(f"{path} does not exist")
        passin = ["-passin", f"file:{self.password_file}" if self.password_file else "pass:"]
        if self.pfx:
            what = f"cannot open {self.pfx}: wrong password, or not a PKCS#12 file"
            try:
                leaf = run_tool(["openssl", "pkcs12", "-in", self.pfx, "-clcerts", "-nokeys", *passin], what, False)
            except ReleaseError:
                # Older exports use algorithms that OpenSSL 3 keeps in its legacy provider.
                leaf = run_tool(["openssl", "pkcs12", "-legacy", "-in", self.pfx, "-clcerts", "-nokeys", *passin],
                                what, False)
            key_public = None
        else:
            leaf = Path(self.cert).read_bytes()
            key_public = run_tool(["openssl", "pkey", "-in", self.key, "-pubout", *passin],
                                  f"cannot read the key {self.key}: wrong password, or not a private key", False)
        leaf_path = Path(temp) / "leaf.pem"
        leaf_path.write_bytes(leaf)
        dates = run_tool(["openssl", "x509", "-in", leaf_path, "-noout", "-startdate", "-enddate", "-subject"],
                         f"{self.pfx or self.cert} holds no certificate").decode()
        found = dict(line.split("=", 1) for line in dates.splitlines() if "=" in line)
        starts, ends = (datetime.datetime.strptime(found[k], "%b %d %H:%M:%S %Y %Z").replace(tzinfo=datetime.timezone.utc)
                        for k in ("notBefore", "notAfter"))
        now = datetime.datetime.now(datetime.timezone.utc)
        if now >= ends:
            raise ReleaseError(f"the code-signing certificate {found.get('subject', '').strip()} expired on {found['notAfter']}")
        if now < starts:
            raise ReleaseError(f"the code-signing certificate is not valid before {found['notBefore']}")
        if key_public is not None:
            cert_public = run_tool(["openssl", "x509", "-in", leaf_path, "-noout", "-pubkey"], "cannot read the certificate")
            if cert_public.strip() != key_public.strip():
                raise ReleaseError(f"the key {self.key} does not belong to the certificate {self.cert}")

    def sign_arguments(self):
        source = ["-pkcs12", self.pfx] if self.pfx else ["-certs", self.cert, "-key", self.key]
        return source + (["-readpass", self.password_file] if self.password_file else [])


def authenticode(exe_in, exe_out, signer, args, homepage):
    timestamp = ["-ts", args.timestamp_url] if args.timestamp_url else []
    run_tool(["osslsigncode", "sign", *signer.sign_arguments(), "-h", "sha256", "-n", "Tappero", "-i", homepage,
              *timestamp, "-in", exe_in, "-out", exe_out],
             "osslsigncode could not sign the exe")
    # Checked as a user's Windows would: the signature over these bytes, by a certificate that
    # chains to a trusted root (and, where there is one, the time stamp too).
    run_tool(["osslsigncode", "verify", "-in", exe_out, "-CAfile", args.ca_file, "-TSA-CAfile", args.ca_file,
              "-ignore-cdp"],
             f"the Authenticode signature does not verify against the roots in {args.ca_file}", False)


def sha256(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


def write_zip(path, members, date):
    """A zip whose bytes depend only on its members: sorted, one fixed time stamp."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for name, data in sorted(members.items()):
            info = zipfile.ZipInfo(name, date_time=(date.year, date.month, date.day, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            z.writestr(info, data)


def yaml_text(value, indent=0):
    """YAML for the manifests: mappings, lists and scalars, strings double-quoted (JSON's form of
    a string is a valid YAML one), so that no text can turn into another type."""
    pad = "  " * indent
    lines = []
    for key, item in value.items():
        if isinstance(item, dict):
            lines += [f"{pad}{key}:", yaml_text(item, indent + 1)]
        elif isinstance(item, list):
            lines.append(f"{pad}{key}:")
            for element in item:
                if isinstance(element, dict):
                    body = yaml_text(element, indent + 1).split("\n")
                    lines.append(f"{pad}- {body[0][len(pad) + 2:]}")
                    lines += body[1:]
                else:
                    lines.append(f"{pad}- {json.dumps(element)}")
        else:
            lines.append(f"{pad}{key}: {json.dumps(item)}")
    return "\n".join(lines)


def manifests(version, architecture, zip_name, zip_url, zip_hash, facts):
    """The winget manifest set (version, installer, default locale) and the Scoop manifest, as data."""
    winget_arch, scoop_arch, _ = architecture
    common = {"PackageIdentifier": WINGET_ID, "PackageVersion": version}
    tail = {"ManifestVersion": WINGET_MANIFEST_VERSION}
    winget = {
        "version": {**common, "DefaultLocale": "en-US", "ManifestType": "version", **tail},
        "installer": {
            **common,
            "InstallerType": "zip",
            "NestedInstallerType": "portable",
            "NestedInstallerFiles": [{"RelativeFilePath": "Tappero.exe", "PortableCommandAlias": "tappero"}],
            "ReleaseDate": facts["release_date"],
            "Installers": [{"Architecture": winget_arch, "InstallerUrl": zip_url, "InstallerSha256": zip_hash.upper()}],
            "ManifestType": "installer", **tail},
        "defaultLocale": {
            **common,
            "PackageLocale": "en-US",
            "Publisher": "Tappero developers",
            "PublisherUrl": facts["homepage"],
            "PackageName": "Tappero",
            "PackageUrl": facts["homepage"],
            "License": "MIT",
            "LicenseUrl": f"{facts['homepage']}/blob/main/LICENSE",
            "ShortDescription": facts["summary"],
            "Tags": ["autoclicker", "clicker", "fps", "mouse"],
            "ManifestType": "defaultLocale", **tail},
    }
    base = zip_url.rsplit("/", 1)[0]
    scoop = {
        "version": version,
        "description": facts["summary"],
        "homepage": facts["homepage"],
        "license": "MIT",
        "architecture": {scoop_arch: {"url": zip_url, "hash": zip_hash}},
        "bin": "Tappero.exe",
        "shortcuts": [["Tappero.exe", "Tappero"]],
        "checkver": {"github": facts["homepage"]},
        "autoupdate": {
            "architecture": {scoop_arch: {"url": base.replace(version, "$version") + "/" + zip_name.replace(version, "$version")}},
            "hash": {"url": "$baseurl/SHA256SUMS"}},
    }
    return winget, scoop


def validate_manifests(winget, scoop):
    """Each manifest against the package manager's own schema (tools/release/schemas)."""
    try:
        import jsonschema
    except ImportError:
        raise ReleaseError("python3-jsonschema is not installed: the manifests cannot be checked") from None
    schema_files = {kind: SCHEMAS / f"winget-{WINGET_MANIFEST_VERSION}" / f"manifest.{kind}.{WINGET_MANIFEST_VERSION}.json"
                    for kind in winget}
    pairs = [(winget[kind], schema_files[kind], f"the winget {kind} manifest") for kind in winget]
    pairs.append((scoop, SCHEMAS / "scoop" / "schema.json", "the Scoop manifest"))
    for data, schema_file, what in pairs:
        schema = json.loads(schema_file.read_text(encoding="utf-8"))
        errors = sorted(jsonschema.Draft7Validator(schema).iter_errors(data), key=lambda e: list(e.path))
        if errors:
            where = "/".join(map(str, errors[0].path)) or "top"
            raise ReleaseError(f"{what} does not match its schema at {where}: {errors[0].message}")


def release(args):
    if (args.pfx is None) == (args.cert is None and args.key is None) or (args.cert is None) != (args.key is None):
        raise ReleaseError("give either --pfx, or both --cert and --key")
    if args.version is not None and not VERSION_PATTERN.fullmatch(args.version):
        raise ReleaseError(f"the version {args.version!r} is not 1 to 4 numbers of 1 to 9 digits joined by '.'")
    if not os.path.isfile(args.exe):
        raise ReleaseError(f"{args.exe} does not exist")
    if not os.path.isfile(args.private_key):
        raise ReleaseError(f"{args.private_key} does not exist")
    exe = Path(args.exe).read_bytes()
    architecture = ARCHITECTURES.get(pe_machine(exe))
    if architecture is None:
        raise ReleaseError(f"{args.exe} is not a 32- or 64-bit x86 Windows executable")
    found = exe_version(args.exe)
    if found is None:
        raise ReleaseError(f"{args.exe} has no ProductVersion in its version resource")
    if not VERSION_PATTERN.fullmatch(found):
        raise ReleaseError(f"the exe's version {found!r} is not 1 to 4 numbers of 1 to 9 digits joined by '.'")
    if args.version is not None and args.version != found:
        raise ReleaseError(f"{args.exe} is version {found}, not {args.version}: every start of it would install it again")
    version = found
    out = Path(args.out).resolve()
    if out.exists():
        raise ReleaseError(f"{out} exists already: a release goes into a new folder")
    facts = project_facts()
    zip_name = f"Tappero-{version}-{architecture[2]}.zip"
    base = (args.download_url or f"{facts['homepage']}/releases/download/v{version}").rstrip("/")
    if not base.startswith("https://"):
        raise ReleaseError(f"the download address {base} is not https")

    out.parent.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix=f".{out.name}.", dir=out.parent) as temp:
        work, made = Path(temp) / "work", Path(temp) / "release"
        work.mkdir()
        made.mkdir()
        signer = CodeSigningKey(args, work)
        signed = made / "Tappero.exe"
        authenticode(args.exe, signed, signer, args, facts["homepage"])
        # The update signature covers the bytes users get, Authenticode signature included: the
        # other way round, signing the exe would change what the update signature covers.
        signed_bytes = signed.read_bytes()
        try:
            update_signature = sign(args.private_key, statement(version, signed_bytes))
        except (subprocess.CalledProcessError, ValueError, IndexError):
            raise ReleaseError(f"cannot sign with the release key {args.private_key} (not a P-256 key, or protected)") from None
        (made / "Update").mkdir()
        (made / "Update" / "Update.exe").write_bytes(signed_bytes)
        (made / "Update" / "Update.exe.sig").write_bytes(update_signature)
        (made / "Update" / "Update").write_bytes(b"[Update]\r\nlastversion=" + version.encode("ascii") + b"\r\n")

        date = datetime.date.fromisoformat(facts["release_date"])
        write_zip(made / zip_name, {"Tappero.exe": signed_bytes, "README.md": (ROOT / "README.md").read_bytes(),
                                    "LICENSE.txt": (ROOT / "LICENSE").read_bytes()}, date)
        winget, scoop = manifests(version, architecture, zip_name, f"{base}/{zip_name}", sha256(made / zip_name), facts)
        validate_manifests(winget, scoop)
        (made / "winget").mkdir()
        names = {"version": f"{WINGET_ID}.yaml", "installer": f"{WINGET_ID}.installer.yaml",
                 "defaultLocale": f"{WINGET_ID}.locale.en-US.yaml"}
        for kind, data in winget.items():
            header = f"# yaml-language-server: $schema=https://aka.ms/winget-manifest.{kind}.{WINGET_MANIFEST_VERSION}.schema.json\n"
            (made / "winget" / names[kind]).write_text(header + yaml_text(data) + "\n", encoding="utf-8")
        (made / "scoop").mkdir()
        (made / "scoop" / "tappero.json").write_text(json.dumps(scoop, indent=4) + "\n", encoding="utf-8")

        files = sorted(p.relative_to(made).as_posix() for p in made.rglob("*") if p.is_file())
        (made / "SHA256SUMS").write_text("".join(f"{sha256(made / f)}  {f}\n" for f in files), encoding="ascii")
        os.rename(made, out)
    print(f"Tappero {version}: {out}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    k = commands.add_parser("keygen", help="make a release key pair")
    k.add_argument("--private-key", required=True)
    k.add_argument("--public-key", required=True)
    k.set_defaults(run=keygen)
    v = commands.add_parser("version", help="print the version an executable announces itself with")
    v.add_argument("--exe", required=True)
    v.set_defaults(run=version)
    p = commands.add_parser("publish", help="write the manifest, the executable and its signature")
    p.add_argument("--exe", required=True)
    p.add_argument("--version", help="the version expected; publish refuses an executable of another")
    p.add_argument("--private-key", required=True)
    p.add_argument("--out", required=True)
    p.set_defaults(run=publish)
    r = commands.add_parser("release", help="sign the exe and make the zip, update files and manifests of a release")
    r.add_argument("--exe", required=True)
    r.add_argument("--version", help="the version expected; release refuses an executable of another")
    r.add_argument("--pfx", help="the Authenticode certificate and key as a PKCS#12 file")
    r.add_argument("--cert", help="the Authenticode certificate (PEM), with its chain")
    r.add_argument("--key", help="the Authenticode private key (PEM)")
    r.add_argument("--password-file", help="a file whose first line is the password of the PFX or key")
    r.add_argument("--timestamp-url", help="an RFC 3161 time-stamp server, so that the signature outlives the certificate")
    r.add_argument("--ca-file", default="/etc/ssl/certs/ca-certificates.crt",
                   help="trusted roots the signature is checked against (default: the system's)")
    r.add_argument("--private-key", required=True, help="the release key of the self-update (PEM, P-256)")
    r.add_argument("--download-url", help="where the zip is published (default: the project's GitHub release)")
    r.add_argument("--out", required=True, help="a new folder for the release")
    r.set_defaults(run=release)
    args = parser.parse_args()
    try:
        args.run(args)
    except ReleaseError as e:
        raise SystemExit(f"make_release.py: {e}")
    except subprocess.CalledProcessError as e:
        sys.stderr.write(e.stderr.decode(errors="replace"))
        raise SystemExit(f"openssl failed: {' '.join(e.cmd)}")


if __name__ == "__main__":
    main()
