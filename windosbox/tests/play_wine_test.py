#!/usr/bin/env python3
"""`./play --wine --headless` against this build tree: the prompt under
Wine, Play pressed, the bundled DOSBox; ./play must end with 0 and the
transcript must be the bundled session's.

    play_wine_test.py BUILD WORK
"""
import os
import shutil
import subprocess
import sys

from launchkit.transcript import read_transcript
from session_test import compare, default_session

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

PLAY = os.path.join(ROOT, "play")


def main():
    build, work = (os.path.abspath(a) for a in sys.argv[1:3])
    for tool in ("wine", "wineserver", "Xvfb", "xdotool"):
        if not shutil.which(tool):
            print(f"{tool} is not installed: skipping")
            return 77
    if not os.path.isfile(os.path.join(build, "dist", "DOSBOX", "DOSBOX.EXE")):
        print("the build bundles no DOSBox (GAME_BUNDLE_DOSBOX=OFF): skipping")
        return 77
    play_dir = os.path.join(work, "play")
    r = subprocess.run([PLAY, "--wine", "--headless", "--no-build", "--build-dir", build, "--play-dir", play_dir],
                       stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=240)
    print(r.stdout + r.stderr)
    faults = compare(read_transcript(play_dir), default_session(quick=False))
    if r.returncode != 0:
        faults.insert(0, f"./play --wine ended with {r.returncode}")
    print("FAIL: " + "\n  ".join(faults) if faults else "the whole session, under Wine")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
