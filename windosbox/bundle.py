#!/usr/bin/env python3
"""Lays out the Windows DOSBox in OUT from a cache of built binaries, and
builds them with build.sh only when the cache lacks this combination of
sources, build script and cross tools.

    bundle.py SOURCES_TXT BUILD_SH CACHE_DIR OUT_DIR LOG_DIR FILE...
    bundle.py --key STAMP SOURCES_TXT BUILD_SH

The second form writes the key to STAMP only when it differs from what
STAMP holds, so that the build step, which depends on STAMP, runs again
only when its key changes (an upgrade of the cross tools, another pin).

The project's DOSBox patches (patches/*.patch beside BUILD_SH, or
$DOSBOX_PATCHES) are part of the key.  CACHE_DIR holds the fetched sources in src/ (fetch.py) and bin/KEY/ per build,
with the logs of the build that made it in bin/KEY/logs/.  A build writes a
log per step to LOG_DIR, which keeps them when a step fails.  FILE... are the
names build.sh leaves; each is copied to OUT_DIR.  make runs as $MAKE with
$MAKEFLAGS: under the build's make, it takes its jobs from the build's job
server.
"""
import fcntl
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import debsrc
from launchkit.outputs import write_changed

HOST = "i686-w64-mingw32"
TOOLS = ("gcc", "g++", "cpp", "ld", "as", "ar", "ranlib", "nm", "strip", "windres", "dlltool")


def tool_paths():
    """The cross tools, and the folders of the compiler's own libraries and
    of the target's headers and libraries, as the build finds them."""
    paths = []
    for tool in TOOLS:
        found = shutil.which(f"{HOST}-{tool}")
        if not found:
            sys.exit(f"{HOST}-{tool} is not here (tools/install-deps installs it); "
                     "configure with -DGAME_BUNDLE_DOSBOX=OFF to build without DOSBOX\\")
        paths.append(os.path.realpath(found))
    ask = lambda arg: subprocess.run([f"{HOST}-gcc", arg], capture_output=True, text=True, check=True).stdout.strip()
    # The target's folder is lib/'s parent: it holds include/ and any other library.
    for found, up in ((ask("-print-libgcc-file-name"), 1), (ask("-print-prog-name=cc1"), 1),
                      (ask("-print-file-name=libmingw32.a"), 2)):
        if os.path.isabs(found):
            paths.append(os.path.realpath(os.path.join(found, *[".."] * up)))
    return paths


def toolchain():
    """What the cross build is made with: the Debian packages that hold its
    tools and libraries (dpkg-query -W), so that any of them changing, or a
    library arriving in the target's folders, makes another key."""
    paths = tool_paths()
    packages = []
    if shutil.which("dpkg-query"):
        owners = subprocess.run(["dpkg-query", "-S", *paths], capture_output=True, text=True).stdout
        packages = sorted({p.strip() for line in owners.splitlines() if ": " in line
                           for p in line.split(": ", 1)[0].split(",")})
    if not packages:  # not from Debian's packages: the tools' own versions
        return "".join(subprocess.run([p, "--version"], capture_output=True, text=True).stdout.split("\n", 1)[0] + "\n"
                       for p in paths if os.path.isfile(p))
    return subprocess.run(["dpkg-query", "-W", "-f", "${binary:Package} ${Version}\n", *packages],
                          capture_output=True, text=True, check=True).stdout


def patches(build_sh):
    """The project's own DOSBox patches, in the order build.sh applies them."""
    folder = os.environ.get("DOSBOX_PATCHES") or os.path.join(os.path.dirname(os.path.abspath(build_sh)), "patches")
    if not os.path.isdir(folder):
        return []
    return [os.path.join(folder, n) for n in sorted(os.listdir(folder)) if n.endswith(".patch")]


def key(sources_txt, build_sh):
    h = hashlib.sha256()
    for path in (sources_txt, build_sh, *patches(build_sh)):
        h.update(os.path.basename(path).encode() + b"\0")
        with open(path, "rb") as f:
            h.update(f.read())
    h.update(toolchain().encode())
    return h.hexdigest()[:16]


def whole(entry, files):
    return all(os.path.isfile(os.path.join(entry, n)) for n in files)


def job_server_fds():
    """The job server's pipe that make names in MAKEFLAGS (--jobserver-auth=R,W),
    which a child keeps only when asked to."""
    m = re.search(r"--jobserver-(?:auth|fds)=(\d+),(\d+)", os.environ.get("MAKEFLAGS", ""))
    fds = tuple(int(fd) for fd in m.groups()) if m else ()
    try:
        for fd in fds:
            os.fstat(fd)
    except OSError:
        return ()
    return fds


def build(sources_txt, build_sh, cache, done, logs, files):
    """build.sh into a folder of its own, renamed into place only when whole,
    so a build that breaks off or runs beside another leaves no half entry."""
    tmp = tempfile.mkdtemp(prefix="new-", dir=os.path.dirname(done))
    shutil.rmtree(logs, ignore_errors=True)
    print(f"Cross-building DOSBox and SDL.dll (about 2 minutes, once; logs: {logs})", flush=True)
    start = time.monotonic()
    r = subprocess.run(["bash", build_sh, os.path.join(cache, "src"), tmp, logs], pass_fds=job_server_fds(),
                       env=dict(os.environ, DOSBOX_PINS=os.path.abspath(sources_txt)))
    missing = [n for n in files if not os.path.isfile(os.path.join(tmp, n))]
    if r.returncode != 0 or missing:
        shutil.rmtree(tmp, ignore_errors=True)
        why = f"build.sh exit {r.returncode}" if r.returncode else "no " + ", ".join(missing)
        sys.exit(f"The Windows DOSBox's build failed ({why}); the logs of its steps are in {logs}. "
                 "Configure with -DGAME_BUNDLE_DOSBOX=OFF to build without DOSBOX\\.")
    shutil.copytree(logs, os.path.join(tmp, "logs"))
    if os.path.isdir(done):  # an entry that lost a file: moved aside, then removed
        old = tempfile.mkdtemp(prefix="old-", dir=os.path.dirname(done))
        os.rename(done, os.path.join(old, "entry"))
        shutil.rmtree(old, ignore_errors=True)
    try:
        os.rename(tmp, done)
    except OSError:  # a build that takes no lock put its own, equal, result there just now
        shutil.rmtree(tmp, ignore_errors=True)
    print(f"built in {time.monotonic() - start:.0f} s, cached in {done}")


def write_key(stamp, sources_txt, build_sh):
    write_changed(stamp, (key(sources_txt, build_sh) + "\n").encode())
    return 0


def main():
    if sys.argv[1:2] == ["--key"]:
        return write_key(*sys.argv[2:5])
    sources_txt, build_sh, cache, out, logs, *files = sys.argv[1:]
    logs = os.path.abspath(logs)
    done = os.path.join(cache, "bin", key(sources_txt, build_sh))
    if not whole(done, files):
        gone = [p.file for p in debsrc.read_pins(sources_txt) if not os.path.isfile(os.path.join(cache, "src", p.file))]
        if gone:
            sys.exit(f"{', '.join(gone)} left {cache}/src since the fetch: build again to fetch them")
        os.makedirs(os.path.dirname(done), exist_ok=True)
        # One build per key at a time: a second one beside it waits and then finds it made.
        with open(done + ".lock", "w") as lock:
            try:
                fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except BlockingIOError:
                print(f"Waiting for another build of the same DOSBox into {done}", flush=True)
                fcntl.flock(lock, fcntl.LOCK_EX)
            if not whole(done, files):
                build(sources_txt, build_sh, cache, done, logs, files)
    os.makedirs(out, exist_ok=True)
    for name in files:
        shutil.copy(os.path.join(done, name), os.path.join(out, name))
    return 0


if __name__ == "__main__":
    sys.exit(main())
