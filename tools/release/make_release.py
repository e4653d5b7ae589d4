#!/usr/bin/env python3
"""Makes the files a Tappero release server publishes, and the key pair they are signed with.

    make_release.py keygen --private-key release.pem --public-key release.pub
    make_release.py version --exe Tappero.exe
    make_release.py publish --exe Tappero.exe [--version 1.11] --private-key release.pem --out site/Update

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
import os
import re
import struct
import subprocess
import sys
import tempfile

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
    with open(os.path.join(args.out, "Update.exe"), "wb") as f:
        f.write(exe)
    with open(os.path.join(args.out, "Update.exe.sig"), "wb") as f:
        f.write(signature)
    with open(os.path.join(args.out, "Update"), "wb") as f:
        f.write(b"[Update]\r\nlastversion=" + found.encode("ascii") + b"\r\n")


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
    args = parser.parse_args()
    try:
        args.run(args)
    except subprocess.CalledProcessError as e:
        sys.stderr.write(e.stderr.decode(errors="replace"))
        raise SystemExit(f"openssl failed: {' '.join(e.cmd)}")


if __name__ == "__main__":
    main()
