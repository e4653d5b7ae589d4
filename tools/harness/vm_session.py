#!/usr/bin/env python3
"""A small virtual machine with a kernel that has uinput and evdev, for the tests of input below
the window system: QEMU without KVM (TCG), booting Debian's own kernel straight from its package
(unpacked, never installed), with the host's root shared read-only over 9p so that the guest runs
the host's own freshly built programs and python3.

The kernel package is fetched once with `apt-get download` and kept, with what is taken out of it,
under a cache folder (build/vm by default): the uncompressed vmlinux, booted through its PVH entry
(no decompression under emulation), the modules for uinput, evdev, virtio and 9p, and an initramfs
of busybox-static, those modules and an /init that mounts the host's root and runs a script in it.

    vm = VirtualMachine(cache_dir)          # raises VmMissing when QEMU, busybox or the kernel lack
    result = vm.run(out_dir, "python3 /path/to/suite.py ...", timeout=110)
    result.console, result.status, result.seconds

Inside the guest the command runs as root in the host's root (read-only) with fresh tmpfs on /tmp,
/run, /root and /dev/shm, and `out_dir` of the host mounted writable at /run/vm-out; what it writes
there is the host's to read afterwards. The guest caches the host's files (9p cache=loose: python3
starts in 3 s instead of 20 under emulation), so they must not change while it runs. The guest prints "vm: exit N" with the command's status and
powers off; QEMU's own exit status says nothing about it.

    vm_session.py prepare [--cache DIR]     # fetches and unpacks the kernel, builds the initramfs
    vm_session.py run [--cache DIR] -- COMMAND...
"""

import argparse
import gzip
import io
import lzma
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
DEFAULT_CACHE = REPO / "build" / "vm"
GUEST_OUT = "/run/vm-out"
# Folders the guest has anew (tmpfs), over the host's.
FRESH_IN_GUEST = ("/tmp", "/run", "/root")
# Loaded in this order: each needs only those before it.
MODULES = ["drivers/input/evdev.ko", "drivers/input/misc/uinput.ko",
           "drivers/virtio/virtio_ring.ko", "drivers/virtio/virtio.ko", "drivers/virtio/virtio_pci_modern_dev.ko",
           "drivers/virtio/virtio_pci_legacy_dev.ko", "drivers/virtio/virtio_pci.ko",
           "fs/netfs/netfs.ko", "fs/fscache/fscache.ko",
           "net/9p/9pnet.ko", "net/9p/9pnet_virtio.ko", "fs/9p/9p.ko"]
BUSYBOX = Path("/bin/busybox")
XZ_MAGIC = b"\xfd7zXZ\x00"

INIT = r"""#!/bin/busybox sh
B=/bin/busybox
$B mkdir -p /proc /sys /dev /mnt
$B mount -t proc proc /proc
$B mount -t sysfs sys /sys
$B mount -t devtmpfs dev /dev
for m in %(modules)s; do
    $B insmod /lib/modules/$m || echo "vm: insmod $m failed"
done
fail() { echo "vm: $1"; echo "vm: exit 125"; $B poweroff -f; }
$B mount -t 9p -o trans=virtio,version=9p2000.L,ro,msize=262144,cache=loose hostroot /mnt || fail "the host's root did not mount"
$B mount -t proc proc /mnt/proc
$B mount -t sysfs sys /mnt/sys
$B mount -t devtmpfs dev /mnt/dev
$B mkdir -p /out /keep
$B mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 out /out || fail "the output folder did not mount"
# Host folders that the run needs but that lie under a folder the guest gets afresh (a checkout
# under /tmp): held aside before the tmpfs covers them, and put back at the same place after.
n=0
while IFS= read -r p; do
    n=$((n + 1)); $B mkdir -p /keep/$n; $B mount -o bind "/mnt$p" /keep/$n || fail "cannot keep $p"
done < /out/keep
for d in tmp run root; do $B mount -t tmpfs -o mode=0755 tmpfs /mnt/$d; done
$B chmod 1777 /mnt/tmp
n=0
while IFS= read -r p; do
    n=$((n + 1)); $B mkdir -p "/mnt$p"; $B mount -o bind /keep/$n "/mnt$p" || fail "cannot put back $p"
done < /out/keep
$B mkdir -p /mnt/dev/shm /mnt/dev/pts /mnt%(out)s
$B mount -t tmpfs -o mode=1777 tmpfs /mnt/dev/shm
$B mount -o bind /out /mnt%(out)s || fail "the output folder did not mount"
echo "vm: ready $($B cut -d' ' -f1 /proc/uptime) s"
$B chroot /mnt /bin/sh %(out)s/run.sh
echo "vm: exit $?"
$B sync
$B poweroff -f
"""

SCRIPT = """export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export HOME=/root PYTHONDONTWRITEBYTECODE=1 LANG=C.UTF-8
cd /
%s
"""


class VmMissing(RuntimeError):
    """QEMU, busybox or the kernel cannot be had here; the message says what and how to get it."""

    explains_itself = True


class Result:
    def __init__(self, console, status, seconds, timed_out):
        self.console = console
        self.status = status  # the command's exit status as the guest printed it, None if it did not
        self.seconds = seconds
        self.timed_out = timed_out


def _run(command, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, **kwargs)


class VirtualMachine:
    def __init__(self, cache_dir=DEFAULT_CACHE):
        self.cache = Path(cache_dir).resolve()
        self.qemu = shutil.which("qemu-system-x86_64")
        missing = [what for what, there in (("qemu-system-x86_64 (package qemu-system-x86)", self.qemu),
                                            ("busybox (package busybox-static)", BUSYBOX.exists()))
                   if not there]
        if missing:
            raise VmMissing(f"cannot start the virtual machine: {', '.join(missing)} not installed "
                            f"(scripts/setup.sh installs them)")
        self.vmlinux, self.initrd = self._prepare()

    # ---- the kernel and the initramfs, fetched and built once ----

    def _kernel_package(self):
        """The kept kernel package, fetched with apt-get download when there is none."""
        kept = sorted(self.cache.glob("linux-image-*.deb"))
        if kept:
            return kept[-1]
        self.cache.mkdir(parents=True, exist_ok=True)
        try:
            # The version the archive's own meta-package points at today.
            depends = _run(["apt-cache", "depends", "linux-image-amd64"], text=True).stdout
            name = re.search(r"Depends: (linux-image-6\.\d+\.\d+-\d+-amd64)\b", depends).group(1)
            _run(["apt-get", "download", name], cwd=self.cache)
        except (subprocess.CalledProcessError, AttributeError, FileNotFoundError) as e:
            detail = getattr(e, "stderr", b"") or b""
            raise VmMissing(f"cannot fetch Debian's kernel package (apt-get download linux-image-*-amd64): "
                            f"{detail.decode(errors='replace').strip() or e}") from None
        return sorted(self.cache.glob("linux-image-*.deb"))[-1]

    def _prepare(self):
        package = self._kernel_package()
        stem = str(self.cache / package.stem)
        vmlinux, initrd = Path(stem + ".vmlinux"), Path(stem + ".initrd")
        # The initramfs is built anew when busybox or this file (its /init) changed.
        newest_input = max(BUSYBOX.stat().st_mtime, Path(__file__).stat().st_mtime)
        if vmlinux.exists() and initrd.exists() and initrd.stat().st_mtime >= newest_input:
            return vmlinux, initrd
        with tempfile.TemporaryDirectory(dir=self.cache) as scratch:
            files = _run(["dpkg-deb", "--fsys-tarfile", str(package)]).stdout
            wanted = ["./boot/vmlinuz-*"] + [f"./lib/modules/*/kernel/{m}" for m in MODULES]
            subprocess.run(["tar", "-x", "-C", scratch, "--wildcards", *wanted], input=files, check=True,
                           capture_output=True)
            vmlinuz = next(Path(scratch, "boot").glob("vmlinuz-*"))
            modules = {m: next(Path(scratch, "lib", "modules").glob(f"*/kernel/{m}")) for m in MODULES}
            if not vmlinux.exists():
                self._write_vmlinux(vmlinuz, vmlinux)
            self._write_initrd(modules, initrd)
        return vmlinux, initrd

    @staticmethod
    def _write_vmlinux(vmlinuz, vmlinux):
        """The ELF kernel inside the compressed image: QEMU boots it through its PVH note, which
        skips seconds of decompression under emulation."""
        image = vmlinuz.read_bytes()
        start = image.find(XZ_MAGIC)
        if start < 0:
            raise VmMissing(f"{vmlinuz.name} holds no xz stream: cannot take out its vmlinux")
        elf = lzma.LZMADecompressor(format=lzma.FORMAT_XZ).decompress(image[start:])
        if not elf.startswith(b"\x7fELF"):
            raise VmMissing(f"{vmlinuz.name}: the xz stream holds no ELF kernel")
        partial = Path(str(vmlinux) + ".part")
        partial.write_bytes(elf)
        partial.replace(vmlinux)

    @staticmethod
    def _write_initrd(modules, initrd):
        """A gzip'd newc cpio archive: busybox, the modules and /init."""
        archive = _Cpio()
        for folder in ("bin", "dev", "proc", "sys", "mnt", "lib", "lib/modules"):
            archive.add(folder, 0o040755)
        archive.add("dev/console", 0o020600, rdev=(5, 1))
        archive.add("bin/busybox", 0o100755, BUSYBOX.read_bytes())
        archive.add("bin/sh", 0o120777, b"busybox")
        for name, path in modules.items():
            archive.add(f"lib/modules/{Path(name).name}", 0o100644, path.read_bytes())
        init = INIT % {"modules": " ".join(Path(m).name for m in MODULES), "out": GUEST_OUT}
        archive.add("init", 0o100755, init.encode())
        partial = Path(str(initrd) + ".part")
        partial.write_bytes(gzip.compress(archive.finish(), compresslevel=1))
        partial.replace(initrd)

    # ---- a run ----

    def run(self, out_dir, command, timeout=110, memory=1024, console_to=None, keep=(REPO,)):
        """Boots, runs `command` (shell text) inside, powers off. `console_to`: a stream that gets
        the console as it comes, besides the result. `keep`: host folders the command needs (this
        checkout, the program's), kept in sight where they lie under a folder the guest has anew. A guest that died before it got to the
        command (a kernel that panicked at boot while the host starved the emulated CPUs) is booted
        once more, in the time left."""
        started = time.monotonic()
        result = self._boot(out_dir, command, timeout, memory, console_to, keep)
        if "vm: ready" not in result.console and not result.timed_out:
            again = self._boot(out_dir, command, timeout - (time.monotonic() - started), memory, console_to, keep)
            again.console = result.console + "\n(booted again)\n" + again.console
            again.seconds = time.monotonic() - started
            return again
        return result

    def _boot(self, out_dir, command, timeout, memory, console_to, keep):
        out = Path(out_dir).resolve()
        out.mkdir(parents=True, exist_ok=True)
        (out / "run.sh").write_text(SCRIPT % command)
        hidden = [Path(d) for d in FRESH_IN_GUEST]
        kept = sorted({str(Path(k).resolve()) for k in keep
                       if any(Path(k).resolve().is_relative_to(h) for h in hidden) and "\n" not in str(k)})
        (out / "keep").write_text("".join(k + "\n" for k in kept))
        qemu = [self.qemu, "-accel", "tcg,thread=multi", "-smp", "2", "-m", str(memory), "-nographic",
                "-no-reboot", "-nic", "none", "-kernel", str(self.vmlinux), "-initrd", str(self.initrd),
                "-append", "console=ttyS0 quiet panic=-1 tsc=reliable no_timer_check",
                "-virtfs", "local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap",
                "-virtfs", f"local,path={out},mount_tag=out,security_model=none,multidevs=remap"]
        started = time.monotonic()
        proc = subprocess.Popen(qemu, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        console = io.StringIO()
        timed_out = False
        os.set_blocking(proc.stdout.fileno(), False)
        deadline = started + timeout
        while True:
            chunk = proc.stdout.read()
            if chunk:
                text = chunk.decode(errors="replace").replace("\r\n", "\n")
                console.write(text)
                if console_to is not None:
                    console_to.write(text)
                    console_to.flush()
            if proc.poll() is not None and not chunk:
                break
            if time.monotonic() > deadline:
                timed_out = True
                proc.kill()
                proc.wait()
                break
            time.sleep(0.05)
        seconds = time.monotonic() - started
        text = console.getvalue()
        found = re.findall(r"^vm: exit (\d+)\s*$", text, re.MULTILINE)
        return Result(text, int(found[-1]) if found else None, seconds, timed_out)


class _Cpio:
    """The newc format of the kernel's initramfs, written without the cpio tool."""

    def __init__(self):
        self.data = io.BytesIO()
        self.inode = 1

    def add(self, name, mode, body=b"", rdev=(0, 0)):
        encoded = name.encode() + b"\0"
        fields = [self.inode, mode, 0, 0, 1, 0, len(body), 0, 0, rdev[0], rdev[1], len(encoded), 0]
        self.inode += 1
        self.data.write(b"070701" + b"".join(b"%08X" % f for f in fields) + encoded)
        self._pad()
        self.data.write(body)
        self._pad()

    def _pad(self):
        self.data.write(b"\0" * (-self.data.tell() % 4))

    def finish(self):
        self.add("TRAILER!!!", 0)
        self.data.write(b"\0" * (-self.data.tell() % 512))
        return self.data.getvalue()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="verb", required=True)
    for verb in ("prepare", "run"):
        p = sub.add_parser(verb)
        p.add_argument("--cache", default=str(DEFAULT_CACHE))
        if verb == "run":
            p.add_argument("--out", default=str(DEFAULT_CACHE / "out"))
            p.add_argument("--timeout", type=float, default=110)
            p.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    try:
        vm = VirtualMachine(args.cache)
    except VmMissing as e:
        print(e, file=sys.stderr)
        return 1
    if args.verb == "prepare":
        print(f"{vm.vmlinux}\n{vm.initrd}")
        return 0
    command = " ".join(a for a in args.command if a != "--") or "uname -a"
    result = vm.run(args.out, command, timeout=args.timeout, console_to=sys.stdout)
    print(f"(vm: {result.seconds:.1f} s, status {result.status}{', timed out' if result.timed_out else ''})")
    return 0 if result.status == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
