#!/usr/bin/env python3
"""The guest's clock keeps its rate while a program waits for a key, on
GAME.CONF's settings: KEYWAIT.COM waits each way the idle patch serves
(DOS 08h, INT 16h 00h, a loop of INT 28h, a loop of INT 2Fh 1680h) until
its own timer hook presses Enter after 55 ticks (3 s), and the BIOS ticks
counted over the wait must match the host's time between the two files it
writes, within a wide margin.  Behaviour, not speed: the share of a core
is printed, never judged.

    idle_clock_test.py debian KEYWAIT_COM GAME_CONF     Debian's dosbox
    idle_clock_test.py twin KEYWAIT_COM GAME_CONF TWIN  the bundled engine's Linux twin
                                                        (TWIN: windosbox's twin.json)
"""
import os
import shutil
import subprocess
import sys
import tempfile

from launchkit.skip import need, skip
from twin import twin_binary

TICKS_PER_SECOND = 1193182 / 65536
WAIT_TICKS = 55
MODES = {"D": "DOS 08h", "B": "INT 16h 00h", "I": "INT 28h loop", "R": "INT 2Fh 1680h loop"}
# Guest seconds over host seconds: a clock that stops while the emulator
# sleeps, or runs on without it, lands far outside.
LOW, HIGH = 0.75, 1.33
RUN_SECONDS = 45  # four waits of 3 s, with a wide margin


def engine(kind, twin_json):
    if kind == "debian":
        need("dosbox")
        return shutil.which("dosbox")
    twin = twin_binary(twin_json)
    if twin is None:
        skip(f"{twin_json} is missing (the build bundles no DOSBox)")
    return twin


def main():
    kind, keywait, game_conf = sys.argv[1:4]
    dosbox = engine(kind, sys.argv[4] if len(sys.argv) > 4 else "")
    root = tempfile.mkdtemp(prefix=f"idle-clock-{kind}-")
    try:
        c = os.path.join(root, "c")
        os.mkdir(c)
        shutil.copy(keywait, os.path.join(c, "KEYWAIT.COM"))
        quiet = os.path.join(root, "quiet.conf")
        with open(quiet, "w") as f:
            f.write("[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n")
        cmd = [dosbox, "-conf", game_conf, "-conf", quiet, "-noautoexec", "-c", f'mount c "{c}"', "-c", "c:"]
        for mode in MODES:
            cmd += ["-c", f"KEYWAIT {mode}"]
        cmd += ["-c", "exit"]
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=root)
        before = os.times()
        r = subprocess.run(["timeout", "-k", "5", str(RUN_SECONDS), *cmd], env=env, cwd=root,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        after = os.times()
        timed_out = r.returncode == 124
        if r.returncode != 0 and not timed_out:
            print(r.stdout.decode(errors="replace")[-2000:])
            print(f"FAIL: {os.path.basename(dosbox)} ended with {r.returncode}")
            return 1
        cpu = (after.children_user - before.children_user) + (after.children_system - before.children_system)
        print(f"{dosbox} on {os.path.basename(game_conf)}: {cpu:.2f} s of CPU in the run "
              f"(four waits of {WAIT_TICKS / TICKS_PER_SECOND:.1f} s)")
        problems = []
        for mode, how in MODES.items():
            paths = [os.path.join(c, f"{mode}{i}.TXT") for i in (1, 2)]
            if not all(os.path.isfile(p) for p in paths):
                if timed_out and os.path.isfile(paths[0]):
                    problems.append(f"{how}: a wait of {WAIT_TICKS} ticks did not end within the run's "
                                    f"{RUN_SECONDS} s: the guest's clock all but stopped while it waited")
                else:
                    problems.append(f"{how}: KEYWAIT wrote no {'/'.join(os.path.basename(p) for p in paths)}")
                break
            ticks = [int(open(p).read().strip(), 16) for p in paths]
            host = (os.stat(paths[1]).st_mtime_ns - os.stat(paths[0]).st_mtime_ns) / 1e9
            guest = ((ticks[1] - ticks[0]) % 0x1800B0) / TICKS_PER_SECOND
            rate = guest / host if host > 0 else float("inf")
            print(f"  {how:19} {ticks[1] - ticks[0]:3} ticks = {guest:.2f} s of guest time in {host:.2f} s: {rate:.2f}")
            if ticks[1] - ticks[0] < WAIT_TICKS - 1:
                problems.append(f"{how}: the wait ended after {ticks[1] - ticks[0]} ticks, before the hook's Enter")
            elif not LOW <= rate <= HIGH:
                problems.append(f"{how}: the guest's clock ran at {rate:.2f} times the host's while it waited "
                                f"(allowed {LOW}-{HIGH})")
        if problems:
            print("FAIL: " + "; ".join(problems))
            return 1
        return 0
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
