#!/usr/bin/env python3
"""Lays out the Windows DOSBox in OUT from a cache of built binaries, and
builds them with build.sh only when the cache lacks this combination of
sources, build script and cross-compiler.

    bundle.py SOURCES_TXT BUILD_SH CACHE_DIR OUT_DIR FILE...

CACHE_DIR holds the fetched sources in src/ (fetch.py) and bin/KEY/ per build.
FILE... are the names build.sh leaves; each is copied to OUT_DIR.
"""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time

from launchkit import debsrc


def key(sources_txt, build_sh):
    h = hashlib.sha256()
    for path in (sources_txt, build_sh):
        with open(path, "rb") as f:
            h.update(f.read())
    compiler = subprocess.run(["i686-w64-mingw32-gcc", "--version"], capture_output=True, check=True).stdout
    h.update(compiler.splitlines()[0])
    return h.hexdigest()[:16]


def build(build_sh, cache, done, files):
    """build.sh into a folder of its own, renamed into place only when whole,
    so a build that breaks off or runs beside another leaves no half entry."""
    os.makedirs(os.path.dirname(done), exist_ok=True)
    tmp = tempfile.mkdtemp(prefix="new-", dir=os.path.dirname(done))
    log = os.path.join(tmp, "build.log")
    print(f"Cross-building DOSBox and SDL.dll (about 2 minutes, once; log: {log})", flush=True)
    start = time.monotonic()
    with open(log, "w") as f:
        r = subprocess.run(["bash", build_sh, os.path.join(cache, "src"), tmp], stdout=f, stderr=subprocess.STDOUT)
    missing = [n for n in files if not os.path.isfile(os.path.join(tmp, n))]
    if r.returncode != 0 or missing:
        with open(log, errors="replace") as f:
            tail = f.read()[-3000:]
        shutil.rmtree(tmp, ignore_errors=True)
        sys.exit(f"{tail}\nbuild.sh failed (exit {r.returncode}; missing {missing})")
    if os.path.isdir(done):  # another build finished first, or an entry lost a file
        shutil.rmtree(done, ignore_errors=True)
    try:
        os.rename(tmp, done)
    except OSError:  # another build put its own, equal, result there just now
        shutil.rmtree(tmp, ignore_errors=True)
    print(f"built in {time.monotonic() - start:.0f} s, cached in {done}")


def main():
    sources_txt, build_sh, cache, out, *files = sys.argv[1:]
    done = os.path.join(cache, "bin", key(sources_txt, build_sh))
    if not all(os.path.isfile(os.path.join(done, n)) for n in files):
        gone = [p.file for p in debsrc.read_pins(sources_txt) if not os.path.isfile(os.path.join(cache, "src", p.file))]
        if gone:
            sys.exit(f"{', '.join(gone)} left {cache}/src since configure: configure again to fetch them")
        build(build_sh, cache, done, files)
    os.makedirs(out, exist_ok=True)
    for name in files:
        shutil.copy(os.path.join(done, name), os.path.join(out, name))
    return 0


if __name__ == "__main__":
    sys.exit(main())
