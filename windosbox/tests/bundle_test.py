#!/usr/bin/env python3
"""The Windows DOSBox's build step and its cache, on small stand-in sources
that build.sh builds in seconds: the SDL part's make has four targets that
each sleep a second, so the log of their starts and ends shows how many ran
at once.

    bundle_test.py WORK

Checks: under make -j4 the build takes its jobs from make's job server, and
under make -j1 runs one at a time; each step has a log, in the build tree
and in the cache entry; a second run finds the entry and builds nothing;
another version of a cross tool's package makes another entry; two builds
of the same entry at once compile once; the key's stamp changes with the
key alone; a failing step is named with its log kept, and leaves no entry
behind.
"""
import io
import os
import shutil
import subprocess
import sys
import tarfile

from launchkit.skip import need

HERE = os.path.dirname(os.path.abspath(__file__))
WINDOSBOX = os.path.dirname(HERE)
FILES = ["DOSBOX.EXE", "SDL.dll", "COPYING", "README", "AUTHORS", "COPYING-SDL.txt", "README-SDL.txt", "COPYRIGHT-SDL.txt"]
STEPS = ["sdl-unpack", "sdl-patch", "sdl-configure", "sdl-build", "sdl-install",
         "dosbox-unpack", "dosbox-patch", "dosbox-configure", "dosbox-build", "gather"]

SDL_CONFIGURE = r"""#!/bin/sh
echo "checking for a C compiler... $CC"
[ "$FAKE_FAIL" = sdl-configure ] && { echo "configure: error: no acceptable C compiler found"; exit 1; }
for a; do case $a in --prefix=*) prefix=${a#--prefix=};; esac; done
cat >Makefile <<EOF
all: j1 j2 j3 j4
j1 j2 j3 j4:
	echo "\$\$(date +%s.%N) start" >>"\$\$TIMES"; sleep 1; echo "\$\$(date +%s.%N) end" >>"\$\$TIMES"
install:
	mkdir -p $prefix/bin && i686-w64-mingw32-gcc -shared -o $prefix/bin/SDL.dll dll.c
EOF
"""
DOSBOX_CONFIGURE = r"""#!/bin/sh
printf 'src/dosbox.exe:\n\tmkdir -p src && i686-w64-mingw32-gcc -o src/dosbox.exe main.c\n' >Makefile
"""
DOSBOX_PATCH = """--- a/README
+++ b/README
@@ -1 +1,2 @@
 DOSBox
+patched by ours.patch
"""
PATCH = """--- a/README-SDL.txt
+++ b/README-SDL.txt
@@ -1 +1,2 @@
 SDL's readme
+patched by one.diff
"""


def tarball(path, top, files):
    mode = "w:xz" if path.endswith(".xz") else "w:gz"
    with tarfile.open(path, mode) as t:
        for name, text in files.items():
            data = text.encode()
            info = tarfile.TarInfo(f"{top}/{name}" if top else name)
            info.size, info.mode = len(data), 0o755 if name == "configure" else 0o644
            t.addfile(info, io.BytesIO(data))


def sources(src):
    os.makedirs(src)
    tarball(os.path.join(src, "libsdl1.2_1.2.15+dfsg2.orig.tar.gz"), "SDL-1.2.15", {
        "configure": SDL_CONFIGURE, "COPYING": "LGPL\n", "README-SDL.txt": "SDL's readme\n",
        "dll.c": "int SDL_Init(unsigned f) { return (int)f; }\n"})
    tarball(os.path.join(src, "libsdl1.2_1.2.15+dfsg2-8.debian.tar.xz"), "", {
        "debian/patches/series": "# Debian's order\none.diff\ndont_propagate_lpthread.diff\n\n",
        "debian/patches/one.diff": PATCH, "debian/patches/dont_propagate_lpthread.diff": "not a patch at all\n",
        "debian/copyright": "Debian's copyright file\n"})
    tarball(os.path.join(src, "dosbox_0.74-3.orig.tar.gz"), "dosbox-0.74-3", {
        "configure": DOSBOX_CONFIGURE, "COPYING": "GPL\n", "README": "DOSBox\n", "AUTHORS": "them\n",
        "main.c": "int main(void) { return 0; }\n"})


class Case:
    """One cache folder with the stand-in sources, and the build step run
    as CMake's make runs it."""

    def __init__(self, work, name):
        self.dir = os.path.join(work, name)
        shutil.rmtree(self.dir, ignore_errors=True)
        self.cache, self.out, self.logs = (os.path.join(self.dir, n) for n in ("cache", "out", "logs"))
        self.times = os.path.join(self.dir, "times")
        sources(os.path.join(self.cache, "src"))
        self.makefile = os.path.join(self.dir, "Makefile")
        with open(self.makefile, "w") as f:
            f.write(".PHONY: windosbox\nwindosbox:\n\tMAKE=$(MAKE) " + " ".join([
                sys.executable, os.path.join(WINDOSBOX, "bundle.py"), os.path.join(WINDOSBOX, "sources.txt"),
                os.path.join(WINDOSBOX, "build.sh"), self.cache, self.out, self.logs, *FILES]) + "\n")

        # The project's own patches, for the stand-in DOSBox.
        self.patches = os.path.join(self.dir, "patches")
        os.makedirs(self.patches)
        with open(os.path.join(self.patches, "10-ours.patch"), "w") as f:
            f.write(DOSBOX_PATCH)

    def start(self, jobs, **env):
        return subprocess.Popen(["make", "-s", f"-j{jobs}", "-f", self.makefile], cwd=self.dir, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True,
                                env=dict(os.environ, TIMES=self.times, DOSBOX_PATCHES=self.patches, **env))

    def run(self, jobs, **env):
        p = self.start(jobs, **env)
        return p.wait(), p.communicate()[0]

    def at_once(self):
        """The most sleeps that ran at the same time, and how many ran."""
        if not os.path.exists(self.times):
            return 0, 0
        with open(self.times) as f:
            events = sorted((float(t), what == "start") for t, what in (line.split() for line in f))
        running = most = 0
        for _, started in events:
            running += 1 if started else -1
            most = max(most, running)
        return most, sum(started for _, started in events)

    def entries(self):
        return sorted(n for n in os.listdir(os.path.join(self.cache, "bin")) if not n.endswith(".lock"))


def main(work):
    need("i686-w64-mingw32-gcc")
    faults = []
    fault = lambda ok, what: ok or faults.append(what)

    # A build under make -j4, then a run that finds it.
    c = Case(work, "jobs")
    code, said = c.run(4)
    if code != 0:
        print(f"the build failed:\n{said}")
        return 1
    most, sleeps = c.at_once()
    fault(most >= 2 and sleeps == 4, f"under make -j4, {most} of SDL's {sleeps} jobs ran at once:\n{said}")
    fault(sorted(os.listdir(c.out)) == sorted(FILES), f"the step left {sorted(os.listdir(c.out))}")
    with open(os.path.join(c.out, "DOSBOX.EXE"), "rb") as f:
        fault(f.read(2) == b"MZ", "DOSBOX.EXE is not the stripped program")
    with open(os.path.join(c.out, "README-SDL.txt")) as f:
        fault("patched by one.diff" in f.read(), "Debian's patch was not applied")
    with open(os.path.join(c.out, "README")) as f:
        fault("patched by ours.patch" in f.read(), "the project's DOSBox patch was not applied")
    logs = [f"{i:02d}-{s}.log" for i, s in enumerate(STEPS, 1)]
    entry = os.path.join(c.cache, "bin", *c.entries()[:1])
    for folder in (c.logs, os.path.join(entry, "logs")):
        found = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
        fault(found == logs, f"{folder} holds {found}, not a log per step")
    shutil.rmtree(c.logs)
    code, said = c.run(4)
    fault(code == 0 and "Cross-building" not in said and c.at_once()[1] == 4 and not os.path.exists(c.logs),
          f"a second run built again:\n{said}")

    # Another g++ package version: another entry, built under make -j1 one job at a time.
    fake_bin = os.path.join(c.dir, "bin")
    os.makedirs(fake_bin)
    with open(os.path.join(fake_bin, "dpkg-query"), "w") as f:
        f.write(f'#!/bin/sh\n{shutil.which("dpkg-query")} "$@" | sed "s/^\\(g++-mingw-w64-i686[a-z0-9-]*\\) .*/\\1 99/"\n')
    os.chmod(os.path.join(fake_bin, "dpkg-query"), 0o755)
    os.remove(c.times)
    code, said = c.run(1, PATH=fake_bin + os.pathsep + os.environ["PATH"])
    fault(code == 0 and len(c.entries()) == 2, f"another g++ made {c.entries()}:\n{said}")
    fault(c.at_once() == (1, 4), f"under make -j1, {c.at_once()} (at once, in all) of SDL's jobs ran")

    # A changed patch of the project's: another entry.
    with open(os.path.join(c.patches, "10-ours.patch"), "a") as f:
        f.write("# a note after the hunk\n")
    code, said = c.run(4)
    fault(code == 0 and len(c.entries()) == 3, f"a changed patch made {c.entries()}:\n{said}")

    # The key's stamp is rewritten only when the key changes: a changed patch.
    stamp = os.path.join(c.dir, "bundle.key")
    write_key = lambda: subprocess.run([sys.executable, os.path.join(WINDOSBOX, "bundle.py"), "--key", stamp,
                                        os.path.join(WINDOSBOX, "sources.txt"), os.path.join(WINDOSBOX, "build.sh")],
                                       env=dict(os.environ, DOSBOX_PATCHES=c.patches), check=True)
    write_key()
    os.utime(stamp, (1, 1))
    write_key()
    fault(os.stat(stamp).st_mtime == 1, "the key's stamp was written again with the key unchanged")
    with open(os.path.join(c.patches, "10-ours.patch"), "a") as f:
        f.write("# another note\n")
    write_key()
    fault(os.stat(stamp).st_mtime != 1, "the key's stamp stayed with a changed patch")

    # Two builds of one entry at once: one compiles, the other waits for it.
    c = Case(work, "twice")
    first, second = c.start(2), c.start(2)
    said = first.communicate()[0] + second.communicate()[0]
    fault(first.returncode == 0 and second.returncode == 0, f"two builds at once failed:\n{said}")
    fault(c.at_once()[1] == 4 and "Waiting for another build" in said and len(c.entries()) == 1,
          f"two builds at once ran {c.at_once()[1] // 4} builds into {c.entries()}:\n{said}")

    # A failing step: named, its log kept, no entry left.
    c = Case(work, "fails")
    code, said = c.run(4, FAKE_FAIL="sdl-configure")
    log = os.path.join(c.logs, "03-sdl-configure.log")
    fault(code != 0 and f"step 3, sdl-configure, failed (exit 1); its log: {log}" in said
          and "no acceptable C compiler" in said and "-DGAME_BUNDLE_DOSBOX=OFF" in said,
          f"the failure is not told with its step, log and way out:\n{said}")
    fault(os.path.isfile(log) and "no acceptable C compiler" in open(log).read(), "the failed step's log is gone")
    fault(c.entries() == [], f"a failed build left {c.entries()} in the cache")

    # A patch of the project's that no longer applies: the build stops and names it.
    c = Case(work, "stale")
    with open(os.path.join(c.patches, "20-stale.patch"), "w") as f:
        f.write("--- a/README\n+++ b/README\n@@ -1,2 +1,2 @@\n DOSBox\n-a line it no longer has\n+patched again\n")
    code, said = c.run(4)
    fault(code != 0 and "step 7, dosbox-patch, failed" in said and "20-stale.patch does not apply" in said
          and c.entries() == [], f"a patch that does not apply is not named:\n{said}")

    print("\n".join(faults) or "jobs from make's job server; a log per step; a hit builds nothing; "
          "a new g++ a new entry; two at once build once; a failed step named; a stale patch named")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(os.path.abspath(sys.argv[1])))
