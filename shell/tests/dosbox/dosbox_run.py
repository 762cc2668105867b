"""Runs DOS programs headless in DOSBox, one fresh C: drive per run."""
import os
import shutil
import struct
import subprocess
import time
import tempfile

MODULES = ["gg.dat", "gam.dat", "fli.dat", "res.dat", "cu.dat", "calib.exe", "lan.dat", "cred.dat", "qf.dat"]


class DosboxError(Exception):
    pass


class Drive:
    """A temporary directory mounted as C:, with the files a run needs."""

    def __init__(self, label):
        self.root = tempfile.mkdtemp(prefix=f"dosbox-{label}-")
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
        if p is None:
            return None
        with open(p, "rb") as f:
            return f.read()

    def run(self, lines, ems=True, timeout=30):
        """Runs the autoexec lines on C: and returns the seconds DOSBox took."""
        conf = os.path.join(self.root, "run.conf")
        with open(conf, "w") as f:
            f.write("[dosbox]\nmemsize=16\n"
                    "[cpu]\ncycles=max\n"
                    "[mixer]\nnosound=true\n"
                    "[speaker]\npcspeaker=false\n"
                    f"[dos]\nems={'true' if ems else 'false'}\nxms=true\numb=true\n"
                    "[autoexec]\n"
                    f"mount c \"{self.c}\"\n"
                    "c:\n")
            for line in lines:
                f.write(line + "\n")
            f.write("exit\n")
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=self.root)
        dosbox = shutil.which("dosbox")
        if dosbox is None:
            raise DosboxError("dosbox is not installed")
        started = time.monotonic()
        try:
            proc = subprocess.run(["timeout", "-k", "5", str(timeout), dosbox, "-conf", conf, "-exit"],
                                  env=env, cwd=self.root, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                  timeout=timeout + 15)
        except subprocess.TimeoutExpired:
            raise DosboxError(f"dosbox did not end within {timeout + 15} s")
        if proc.returncode == 124:
            raise DosboxError(f"dosbox timed out after {timeout} s (a DOS program hung?)")
        if proc.returncode != 0:
            raise DosboxError(f"dosbox failed with {proc.returncode}:\n{proc.stdout.decode(errors='replace')[-2000:]}")
        return time.monotonic() - started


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
