"""Runs DOS programs headless on a machine, one fresh C: drive per run.

Two machines: DOSBox (the default) and FreeDOS booted from its floppy under
QEMU.  A case's files live in a host folder either way; on FreeDOS the
folder goes onto a hard disk image as C: and comes back after the run.
"""
import gzip
import os
import shutil
import struct
import subprocess
import time
import tempfile

from launchkit import facts

MODULES = [name.lower() for name in facts.MODULES]


class DosboxError(Exception):
    pass


class Dosbox:
    """DOSBox with its own EMS (when asked), XMS and UMBs: the dosbox on
    PATH unless another binary is given, at the cycles setting given."""

    name = "dosbox"
    timeout = 30
    cycles = "max"                  # "fixed N" for timings that must not follow the host's load

    def __init__(self, binary=None, cycles="max"):
        self.binary, self.cycles = binary, cycles

    def run(self, drive, lines, ems, timeout):
        conf = os.path.join(drive.root, "run.conf")
        with open(conf, "w") as f:
            f.write("[dosbox]\nmemsize=16\n"
                    f"[cpu]\ncycles={self.cycles}\n"
                    "[mixer]\nnosound=true\n"
                    "[speaker]\npcspeaker=false\n"
                    f"[dos]\nems={'true' if ems else 'false'}\nxms=true\numb=true\n"
                    "[autoexec]\n"
                    f"mount c \"{drive.c}\"\n"
                    "c:\n")
            for line in lines:
                f.write(line + "\n")
            f.write("exit\n")
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=drive.root)
        dosbox = self.binary or shutil.which("dosbox")
        if dosbox is None:
            raise DosboxError("dosbox is not installed")
        started = time.monotonic()
        try:
            proc = subprocess.run(["timeout", "-k", "5", str(timeout), dosbox, "-conf", conf, "-exit"],
                                  env=env, cwd=drive.root, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                  timeout=timeout + 15)
        except subprocess.TimeoutExpired:
            raise DosboxError(f"dosbox did not end within {timeout + 15} s")
        if proc.returncode == 124:
            raise DosboxError(f"dosbox timed out after {timeout} s (a DOS program hung?)")
        if proc.returncode != 0:
            raise DosboxError(f"dosbox failed with {proc.returncode}:\n{proc.stdout.decode(errors='replace')[-2000:]}")
        return time.monotonic() - started


FREEDOS_FLOPPY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "freedos", "boot.img.gz")
# mov al,0 / out 0F4h,al / int 20h: QEMU's isa-debug-exit ends QEMU with status 1.
POWER_OFF = b"\xb0\x00\xe6\xf4\xcd\x20"
DISK_MB, PARTITION = 32, "@@1M"
# The floppy's own CONFIG.SYS without its commented-out lines, and with
# the kernel's wait for F5/F8 skipped (/F) as well as the keys (/N).
FREEDOS_CONFIG = ("SWITCHES=/N /F\r\nDOS=HIGH\r\nFILES=20\r\nBUFFERS=20\r\n"
                  "SHELL=A:\\COMMAND.COM /E:512 /MSG /P\r\n")


class Freedos:
    """The FreeDOS kernel and FreeCOM from the floppy in the repo, under
    QEMU's own emulation (KVM runs real-mode code far slower).  No memory
    manager: no EMS, XMS or UMBs, so `ems` asks for nothing here; the cases
    load the fake driver themselves.  Floppy A:, the hard disk C:.

    The disk is virtio, not IDE: on a busy host, QEMU's IDE sometimes
    finishes a software reset only after the BIOS has cleared it, and the
    BIOS then waits its full 32 s for the kernel's INT 13h reset at boot.
    -nodefaults also leaves out the empty CD-ROM drive the BIOS would probe.

    The machine has no SMM (smm=off): with QEMU's emulation of system
    management mode, a program's INT 10h mode set to 13h never returns."""

    name = "freedos"
    timeout = 90
    empty_b = False                 # a second floppy drive, B:, with no disk in it

    def __init__(self, floppy=FREEDOS_FLOPPY):
        self.floppy = floppy

    @staticmethod
    def _tool(name):
        path = shutil.which(name) or shutil.which(name, path="/usr/sbin:/sbin")
        if path is None:
            raise DosboxError(f"{name} is not installed")
        return path

    def _call(self, *args):
        proc = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60,
                              env=dict(os.environ, MTOOLS_SKIP_CHECK="1"))
        if proc.returncode != 0:
            raise DosboxError(f"{os.path.basename(args[0])} failed: {proc.stdout.decode(errors='replace')[-2000:]}")

    def run(self, drive, lines, ems, timeout):
        mcopy, qemu = self._tool("mcopy"), self._tool("qemu-system-i386")
        floppy, disk = os.path.join(drive.root, "boot.img"), os.path.join(drive.root, "hd.img")
        with gzip.open(self.floppy) as src, open(floppy, "wb") as dst:
            shutil.copyfileobj(src, dst)
        batch = ["@ECHO OFF", "C:", *lines, "A:\\POWEROFF.COM"]
        for name, data in (("AUTOEXEC.BAT", "".join(l + "\r\n" for l in batch).encode()),
                           ("CONFIG.SYS", FREEDOS_CONFIG.encode()), ("POWEROFF.COM", POWER_OFF)):
            host = os.path.join(drive.root, name)
            with open(host, "wb") as f:
                f.write(data)
            self._call(mcopy, "-o", "-i", floppy, host, "::/")
        with open(disk, "wb") as f:
            f.truncate(DISK_MB << 20)
        proc = subprocess.run([self._tool("sfdisk"), "-q", disk], input=b"start=2048, type=6, bootable\n",
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if proc.returncode != 0:
            raise DosboxError(f"sfdisk failed: {proc.stdout.decode(errors='replace')}")
        part = disk + PARTITION
        self._call(self._tool("mformat"), "-i", part, "-v", "GAME", "-h", "16", "-s", "63", "-H", "2048", "::")
        files = [os.path.join(drive.c, e) for e in sorted(os.listdir(drive.c))]
        if files:
            self._call(mcopy, "-s", "-i", part, *files, "::/")
        started = time.monotonic()
        try:
            proc = subprocess.run([qemu, "-machine", "pc,smm=off", "-accel", "tcg", "-nodefaults", "-vga", "std",
                                   "-display", "none", "-m", "16",
                                   "-drive", f"file={floppy},format=raw,if=floppy",
                                   *(["-drive", "if=floppy,index=1"] if self.empty_b else []),
                                   "-drive", f"file={disk},format=raw,if=virtio", "-boot", "a",
                                   "-device", "isa-debug-exit,iobase=0xf4,iosize=4", "-no-reboot"],
                                  cwd=drive.root, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, timeout=timeout)
        except subprocess.TimeoutExpired:
            raise DosboxError(f"FreeDOS did not power off within {timeout} s (a DOS program hung?)")
        seconds = time.monotonic() - started
        if proc.returncode != 1:
            raise DosboxError(f"qemu ended with {proc.returncode}, not through the power-off port:\n"
                              f"{proc.stdout.decode(errors='replace')[-2000:]}")
        # The folder mirrors C: as the run left it.
        for entry in os.listdir(drive.c):
            target = os.path.join(drive.c, entry)
            shutil.rmtree(target) if os.path.isdir(target) else os.remove(target)
        self._call(mcopy, "-s", "-n", "-o", "-i", part, "::/*", drive.c)
        return seconds


class Drive:
    """A temporary directory that a machine runs as C:, with the files a
    run needs.  The machine is Drive.machine unless one is given."""

    machine = Dosbox()

    def __init__(self, label, machine=None):
        if machine is not None:
            self.machine = machine
        self.root = tempfile.mkdtemp(prefix=f"{self.machine.name}-{label}-")
        self.c = os.path.join(self.root, "c")
        os.mkdir(self.c)

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def put(self, dos_name, source=None, data=None):
        target = os.path.join(self.c, dos_name.upper())
        if data is not None:
            with open(target, "wb") as f:
                f.write(data)
        else:
            shutil.copyfile(source, target)

    def put_folder(self, dos_name):
        os.mkdir(os.path.join(self.c, dos_name.upper()))

    def put_modules(self, module_com, names=MODULES):
        for name in names:
            self.put(name, module_com)

    def path(self, dos_name):
        """Host path of a file on C:, matched without regard to case; None if absent."""
        for entry in os.listdir(self.c):
            if entry.upper() == dos_name.upper():
                return os.path.join(self.c, entry)
        return None

    def read(self, dos_name):
        p = self.path(dos_name)
        if p is None or os.path.isdir(p):
            return None
        with open(p, "rb") as f:
            return f.read()

    def run(self, lines, ems=True, timeout=None):
        """Runs the lines as the autoexec on C: and returns the seconds the
        machine took; the timeout defaults to the machine's."""
        return self.machine.run(self, lines, ems, timeout or self.machine.timeout)


def parse_log(data):
    """LOG.TXT of the module fixture as a list of dicts; numbers as ints."""
    runs = []
    for line in (data or b"").decode("ascii").splitlines():
        entry = {}
        for word in line.split():
            key, _, value = word.partition("=")
            entry[key] = value
        for key, value in entry.items():
            if key in ("name", "vec", "tail", "fcb", "bad"):
                continue
            base = 10 if key in ("start", "n", "env", "keys", "fill", "guard", "moved") else 16
            entry[key] = int(value, base)
        runs.append(entry)
    return runs


def mz_image(min_alloc=0x10, max_alloc=0xFFFF):
    """A minimal MZ program that ends at once, with the given allocation fields."""
    code = b"\xb8\x00\x4c\xcd\x21"  # mov ax,4C00h; int 21h
    header_paragraphs = 2
    size = header_paragraphs * 16 + len(code)
    header = struct.pack("<2sHHHHHHHHHHHHH", b"MZ", size % 512, (size + 511) // 512, 0, header_paragraphs,
                         min_alloc, max_alloc, 0, 0x100, 0, 0, 0, 0x1C, 0)
    return header.ljust(header_paragraphs * 16, b"\0") + code
