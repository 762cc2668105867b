#!/usr/bin/env python3
"""`./play --wine` against this build tree: the prompt under Wine, Play
pressed, the bundled DOSBox; ./play must end with 0 and the transcript
must be the bundled session's.

    play_wine_test.py headless BUILD WORK   --headless: ./play presses Play itself
    play_wine_test.py window BUILD WORK     --window --script on a display of the test's
                                            own: the test presses Play, ./play waits
"""
import os
import subprocess
import sys

from launchkit import facts, wine, wine_road
from launchkit.skip import need, skip
from launchkit.transcript import read_transcript
from session_test import compare, default_session

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

PLAY = os.path.join(ROOT, "play")


def run_windowed(cmd, work):
    """./play with DISPLAY on a private Xvfb; Play pressed once the dialog
    shows. ./play must still be waiting then, and end by itself."""
    xvfb, display = wine.start_xvfb(os.path.join(work, "xvfb.log"))
    env = dict(os.environ, DISPLAY=display)
    try:
        play = subprocess.Popen(cmd + ["--window", "--script", facts.DEFAULT_SESSION], env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        dialog = wine_road.wait_dialog(env, play, 120)
        early = play.poll()
        if dialog:
            transcript = os.path.join(work, "play", "TRANSCR.TXT")
            wine_road.press_play(env, dialog[0], lambda: os.path.exists(transcript))
        try:
            out, _ = play.communicate(timeout=180)
        except subprocess.TimeoutExpired:
            play.kill()
            out, _ = play.communicate()
            out += "\n(./play did not end within 180 s of Play)"
        if not dialog:
            out += "\n(the prompt's dialog did not show" + (f"; ./play had ended with {early})" if early is not None else ")")
        return play.returncode if dialog else 1, out
    finally:
        xvfb.kill()
        xvfb.wait()


def main():
    mode, build, work = sys.argv[1], *(os.path.abspath(a) for a in sys.argv[2:4])
    need("wine", "wineserver", "Xvfb", "xdotool")
    if not os.path.isfile(os.path.join(build, "dist", "DOSBOX", "DOSBOX.EXE")):
        skip("the build bundles no DOSBox (GAME_BUNDLE_DOSBOX=OFF)")
    os.makedirs(work, exist_ok=True)
    play_dir = os.path.join(work, "play")
    cmd = [PLAY, "--wine", "--no-build", "--build-dir", build, "--play-dir", play_dir]
    if mode == "headless":
        r = subprocess.run(cmd + ["--headless"], stdin=subprocess.DEVNULL, capture_output=True, text=True,
                           timeout=240)
        code, out = r.returncode, r.stdout + r.stderr
    else:
        code, out = run_windowed(cmd, work)
    print(out)
    faults = compare(read_transcript(play_dir), default_session(quick=False))
    if code != 0:
        faults.insert(0, f"./play --wine ended with {code}")
    if "module" not in out or "No module ran" in out:
        faults.append("./play printed no table of the session")
    print("FAIL: " + "\n  ".join(faults) if faults else "the whole session, under Wine")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
