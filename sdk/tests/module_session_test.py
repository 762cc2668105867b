#!/usr/bin/env python3
"""./play --module under DOSBox: a sample match module as gam.dat with the
real shell and the simulator for the rest.  The transcript must show the
simulated starts in the shell's order and, at res.dat, the tallies the
sample wrote (home team mod 5, away team mod 5, per fixture); the watch's
findings after it, block fields and exit code 0 for each match run.

With --errors: a wrong NAME, a missing FILE and a malformed or repeated
--module end ./play at once, before anything is built or laid out."""
import argparse
import os
import re
import shutil
import subprocess
import sys
import time

from launchkit.transcript import read_transcript
from session_test import compare

HERE = os.path.dirname(os.path.abspath(__file__))

SCRIPT = os.path.join(HERE, "sample_session.txt")
SAMPLES = {"asm": ("MATCHASM.COM", "gam.dat", False), "c": ("MATCHC.COM", "GAM.DAT", True)}


def expected(quick):
    intro = [("cred.dat", {})] + ([] if quick else [("lan.dat", {})]) + [("fli.dat", {})]
    return intro + [
        ("gg.dat", dict(prematch_mode=0)),
        ("gg.dat", dict(prematch_mode=1, side1_team=13, side2_team=6)),    # fixture 1: 13 v 6
        ("gg.dat", dict(prematch_mode=1, second_half=1, fixture_number=1, side1_team=6, side2_team=13)),
        ("gg.dat", dict(prematch_mode=1, second_half=1, side1_team=22, side2_team=9)),  # fixture 2: 22 v 9
        ("gg.dat", dict(prematch_mode=1, second_half=1, fixture_number=2, side1_team=9, side2_team=22)),
        ("res.dat", dict(direct_results=1, fixture1_tally1=3, fixture1_tally2=1,
                         fixture2_tally1=2, fixture2_tally2=4)),
        ("gg.dat", dict(prematch_mode=0)),
    ]


def watched(printed):
    """After the table, the watch's findings for each of the four match runs:
    the sample changes block fields and ends with exit code 0, nothing else."""
    _, seen, rest = printed.partition("What the watch saw")
    blocks = re.findall(r"^start \d+ (\S+): (.*)\n((?:    .*\n)*)", rest, re.M)
    faults = [] if seen else ["./play --module printed no findings"]
    if [b[:2] for b in blocks] != [("gam.dat", "exit code 0")] * 4:
        faults.append("the findings are not the four match runs with exit code 0: %s" % blocks)
    for _, _, found in blocks:
        if not all(re.fullmatch(r"    \w+(\[\d+\])? \d+->\d+", f) for f in found.splitlines()):
            faults.append("a match run shows more than block fields:\n" + found)
    return faults


def session(a):
    com, name, quick = SAMPLES[a.sample]
    play_dir = os.path.join(a.work, a.sample)
    module = os.path.join(a.build_dir, "sdk", "samples", com)
    cmd = [sys.executable, a.play, "--no-build", "--build-dir", a.build_dir, "--play-dir", play_dir,
           "--script", SCRIPT, "--headless", "--module", "%s=%s" % (name, module)]
    cmd += ["--quick"] if quick else []
    began = time.monotonic()
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    took = time.monotonic() - began
    print(r.stdout)
    print("./play --module session: %.1f s" % took)

    faults = []
    if r.returncode != 0:
        faults.append("./play exited with %d" % r.returncode)
    with open(module, "rb") as f, open(os.path.join(play_dir, "GAM.DAT"), "rb") as g:
        if f.read() != g.read():
            faults.append("GAM.DAT in the folder is not %s" % com)
    rows = read_transcript(play_dir)
    faults += compare(rows, expected(quick))
    faults += watched(r.stdout)
    if faults:
        print("\n".join(faults))
        return 1
    print("%d simulated starts as expected" % len(rows))
    return 0


def errors(a):
    shutil.rmtree(a.work, ignore_errors=True)
    os.makedirs(a.work)
    real = os.path.join(a.work, "MATCH.COM")
    open(real, "wb").close()
    missing = os.path.join(a.work, "NOSUCH.COM")
    script = ["--script", SCRIPT]
    cases = [
        (["game.dat=" + real], script, "game.dat is not a module"),
        (["gam.dat=" + missing], script, "no such file: " + missing),
        (["gam.dat"], script, "expected NAME=FILE"),
        (["gam.dat=" + real, "GAM.DAT=" + real], script, "gam.dat is given twice"),
        (["cu.dat=" + real, "qf.exe=" + real], script, "qf.exe is not a module"),
        # The bundled session has lines for every module, so it cannot serve.
        (["gam.dat=" + real], ["--headless"], "needs --script"),
    ]
    build_dir = os.path.join(a.work, "never-built")
    play_dir = os.path.join(a.work, "never-laid-out")
    faults = []
    for modules, extra, message in cases:
        cmd = [sys.executable, a.play, "--build-dir", build_dir, "--play-dir", play_dir] + extra
        for m in modules:
            cmd += ["--module", m]
        r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=60)
        what = " ".join(modules + extra)
        if r.returncode == 0 or message not in r.stdout:
            faults.append("%s: exit %d, output %r" % (what, r.returncode, r.stdout))
        if os.path.exists(build_dir) or os.path.exists(play_dir) or "+ " in r.stdout:
            faults.append("%s: something was built or laid out" % what)
    print("\n".join(faults) or "%d bad --module uses refused" % len(cases))
    return 1 if faults else 0


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--play", required=True)
    p.add_argument("--build-dir", required=True)
    p.add_argument("--work", required=True)
    p.add_argument("--sample", choices=sorted(SAMPLES))
    p.add_argument("--errors", action="store_true")
    a = p.parse_args()
    return errors(a) if a.errors else session(a)


if __name__ == "__main__":
    sys.exit(main())
