#!/usr/bin/env python3
"""Makes the files a Tappero release server publishes, and the key pair they are signed with.

    make_release.py keygen --private-key release.pem --public-key release.pub
    make_release.py publish --exe Tappero.exe --version 1.11 --private-key release.pem --out site/Update

`publish` writes three files into the output folder:
    Update          the manifest: "[Update]", then "lastversion=<version>" (CR LF line ends)
    Update.exe      the executable, byte for byte
    Update.exe.sig  its detached signature: ECDSA P-256 over the SHA-256 digest of Update.exe,
                    64 bytes, r then s, each a 32-byte big-endian number

`keygen` writes the private key as PEM (readable by its owner only; keep it off the repository)
and the public key as 128 hex digits (X then Y of the P-256 point), the form the build takes in
TAPPERO_UPDATE_PUBLIC_KEY. Needs the `openssl` command (Debian package openssl).
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

VERSION_PATTERN = re.compile(r"[A-Za-z0-9._-]{1,32}")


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


def keygen(args):
    old_umask = os.umask(0o077)
    try:
        openssl("ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", args.private_key)
    finally:
        os.umask(old_umask)
    with open(args.public_key, "w", encoding="ascii") as f:
        f.write(public_point(args.private_key).hex() + "\n")


def publish(args):
    if not VERSION_PATTERN.fullmatch(args.version) or args.version in (".", ".."):
        raise SystemExit("the version must be 1 to 32 letters, digits, '.', '_' or '-'")
    os.makedirs(args.out, exist_ok=True)
    exe_path = os.path.join(args.out, "Update.exe")
    shutil.copyfile(args.exe, exe_path)
    with tempfile.TemporaryDirectory() as temp:
        der_path = os.path.join(temp, "sig.der")
        pub_path = os.path.join(temp, "pub.pem")
        openssl("dgst", "-sha256", "-sign", args.private_key, "-out", der_path, exe_path)
        openssl("ec", "-in", args.private_key, "-pubout", "-out", pub_path)
        # Checked here once, so that a release never goes out with a signature that fails.
        openssl("dgst", "-sha256", "-verify", pub_path, "-signature", der_path, exe_path)
        with open(der_path, "rb") as f:
            signature = raw_signature(f.read())
    with open(exe_path + ".sig", "wb") as f:
        f.write(signature)
    with open(os.path.join(args.out, "Update"), "wb") as f:
        f.write(b"[Update]\r\nlastversion=" + args.version.encode("ascii") + b"\r\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    k = commands.add_parser("keygen", help="make a release key pair")
    k.add_argument("--private-key", required=True)
    k.add_argument("--public-key", required=True)
    k.set_defaults(run=keygen)
    p = commands.add_parser("publish", help="write the manifest, the executable and its signature")
    p.add_argument("--exe", required=True)
    p.add_argument("--version", required=True)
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
