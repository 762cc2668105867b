#!/usr/bin/env python3
"""Which modules a web folder holds: build/web/ the ones the build names
(GAME_WEB_MODULES), every other folder (./play --web, the page tests) the
simulator, so that a publisher's real modules never meet a scripted
session.  First, every path layout.json names is there once the build
is (they come from other folders' targets); and README.TXT names each
file of a folder once.

    layout_test.py LAYOUT.json WORK_DIR
"""
import json
import os
import re
import shutil
import sys
import zipfile

from launchkit.facts import MODULES
from make_web import lay_out


def main():
    with open(sys.argv[1]) as f:
        layout = json.load(f)
    paths = [v for k, v in layout.items() if k not in ("name", "modules")] + list(layout["modules"].values())
    missing = [p for p in paths if not (p and os.path.isabs(p) and os.path.exists(p))]
    if missing:
        print("FAIL: layout.json names what is not there: %s" % missing)
        return 1
    work = os.path.abspath(sys.argv[2])
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    game = os.path.join(work, "REAL.DAT")
    with open(game, "wb") as f:
        f.write(b"\xcd\x20a real module")
    layout["modules"] = {n: game for n in MODULES}
    with open(layout["simulator"], "rb") as f:
        simulator = f.read()
    failed = 0
    for label, options, want in [("build/web/", {"game_modules": True}, b"\xcd\x20a real module"),
                                 ("a scripted folder", {"unattended": True}, simulator),
                                 ("a folder for the browser", {}, simulator)]:
        out = os.path.join(work, "out")
        lay_out(layout, out, **options)
        with zipfile.ZipFile(os.path.join(out, "game.jsdos")) as z:
            wrong = [n for n in MODULES if z.read(n) != want]
        if wrong:
            print("FAIL: %s holds the wrong %s" % (label, ", ".join(n.lower() for n in wrong)))
            failed = 1
        with open(os.path.join(out, "README.TXT"), newline="") as f:
            listed = re.search(r"^Files: (.*)\.\r$", f.read(), re.M).group(1).split(", ")
        if listed != sorted(os.listdir(out)):
            print("FAIL: README.TXT of %s lists %s" % (label, listed))
            failed = 1
    if not failed:
        print("build/web/ holds the build's modules, every other folder the simulator")
    return failed


if __name__ == "__main__":
    sys.exit(main())
