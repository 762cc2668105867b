#!/usr/bin/env python3
"""DOSBOX\\SOURCE.TXT from the pins and the project's patches, as a table:
every pin's file, package and version and every patch named, the patches
called the game's own, DOSBox "unchanged" only without one; a pin changed
in sources.txt alone changes the notice, and build.sh then stops naming
the pinned file it lacks; pins it cannot describe are named.

    notice_test.py WORK
"""
import os
import shutil
import subprocess
import sys

import bundle_test
import notice
import debsrc

HERE = os.path.dirname(os.path.abspath(__file__))
WINDOSBOX = os.path.dirname(HERE)
with open(os.path.join(WINDOSBOX, "sources.txt")) as f:
    PINS = f.read()
NEW_SDL = PINS.replace("libsdl1.2 1.2.15+dfsg2-8 ", "libsdl1.2 1.2.15+dfsg2-9 ").replace(
    "libsdl1.2_1.2.15+dfsg2-8.debian.tar.xz", "libsdl1.2_1.2.15+dfsg2-9.debian.tar.xz")
OTHER = PINS + "zlib 1.3 zlib_1.3.orig.tar.gz 1 " + "0" * 64 + "\n"
DIFF = PINS.replace("libsdl1.2_1.2.15+dfsg2-8.debian.tar.xz", "libsdl1.2_1.2.15+dfsg2-8.diff.gz")
NO_DOSBOX = "\n".join(line for line in PINS.splitlines() if not line.startswith("dosbox ")) + "\n"

# (case, sources.txt, patches, in the notice, not in it, or the error's words)
CASES = [
    ("the tree's pins", PINS, [], ["DOSBox 0.74-3 and SDL 1.2.15", "(DOSBox's own source, unchanged)"], ["patches/"]),
    ("two patches", PINS, ["10-idle.patch", "20-keys.patch"],
     ["  patches/10-idle.patch ", "  patches/20-keys.patch ", "a patch of this game's own to DOSBox",
      "with this game's own patches"], ["unchanged"]),
    ("Debian's next SDL", NEW_SDL, [], ["libsdl1.2 1.2.15+dfsg2-9 (", "  libsdl1.2_1.2.15+dfsg2-9.debian.tar.xz "],
     ["dfsg2-8"]),
    ("a package build.sh does not build", OTHER, [], "zlib 1.3: not a package build.sh builds", None),
    ("a file of no known kind", DIFF, [], "libsdl1.2_1.2.15+dfsg2-8.diff.gz: neither an upstream", None),
    ("no DOSBox", NO_DOSBOX, [], "not one version each of dosbox, libsdl1.2", None),
]


def flat(text):
    return " ".join(text.split())


def main(work):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    faults = []
    for case, pins_text, patches, wanted, unwanted in CASES:
        pins_path = os.path.join(work, "sources.txt")
        with open(pins_path, "w") as f:
            f.write(pins_text)
        pins = debsrc.read_pins(pins_path)
        try:
            text = notice.notice(pins, "Game", [os.path.join(work, "patches", p) for p in patches])
        except ValueError as e:
            if unwanted is not None or wanted not in str(e):
                faults.append(f"{case}: {e}")
            continue
        if unwanted is None:
            faults.append(f"{case}: no error, the notice:\n{text}")
            continue
        # Every pin by file, package and version; the patches by name.
        wanted = wanted + [f"  {p.file} " for p in pins] + [f"{p.package} {p.version} (" for p in pins]
        missing = [w for w in wanted if w not in text and w not in flat(text)]
        there = [u for u in unwanted if u in text]
        if missing or there:
            faults.append(f"{case}: lacks {missing}, has {there}:\n{text}")

    # A pin changed alone: build.sh stops at its first step, naming the file
    # it lacks and where it is pinned.
    src = os.path.join(work, "src")
    bundle_test.sources(src)
    pins_path = os.path.join(work, "sources.txt")
    with open(pins_path, "w") as f:
        f.write(NEW_SDL)
    r = subprocess.run(["bash", os.path.join(WINDOSBOX, "build.sh"), src, os.path.join(work, "out"),
                        os.path.join(work, "logs")], env=dict(os.environ, DOSBOX_PINS=pins_path),
                       capture_output=True, text=True)
    said = r.stdout + r.stderr
    if r.returncode == 0 or "step 1, sdl-unpack, failed" not in said or \
            f"libsdl1.2_1.2.15+dfsg2-9.debian.tar.xz, pinned for libsdl1.2 in {pins_path}, is not in {src}" not in said:
        faults.append(f"build.sh on a pin changed alone: exit {r.returncode}, said:\n{said}")

    print("\n".join(faults) or f"{len(CASES)} sets of pins and patches told as they are; "
          "build.sh names the pinned file it lacks")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(os.path.abspath(sys.argv[1])))
