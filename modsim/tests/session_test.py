#!/usr/bin/env python3
"""Whole sessions under DOSBox: ./play runs a bundled script against the
built shell and the transcript must show the module starts that the
shell's rules give for that script, with the fields the shell set."""
import argparse
import os
import re
import subprocess
import sys

from launchkit.facts import default_session_order
from launchkit.transcript import read_transcript

HERE = os.path.dirname(os.path.abspath(__file__))
SESSIONS = os.path.join(os.path.dirname(HERE), "sessions")

# (module, fields at its start).  gg = ("gg.dat", prematch_mode),
# gam = ("gam.dat", fixture_number, second_half, replay, decider, side1, side2).
def prematch(mode, **more):
    return dict(prematch_mode=mode, **more)


def match(number, half, replay, decider, side1, side2, **more):
    return dict(fixture_number=number, second_half=half, replay=replay,
                decider=decider, side1_team=side1, side2_team=side2, **more)


def gg(mode, **more):
    return ("gg.dat", prematch(mode, **more))


def gam(*fields, **more):
    return ("gam.dat", match(*fields, **more))


def m(name, **fields):
    return (name, fields)


def default_session(quick):
    """The bundled session's starts, in the order its script gives them
    (launchkit.facts), with the fields the shell must have set at each."""
    fields = [{}] * (2 if quick else 3) + [       # cred.dat, lan.dat (GAMESHEL), fli.dat
        prematch(0),
        dict(menu_choice=2),                      # qf.dat
        prematch(0, menu_choice=0),               # the shell cleared it after qf.dat
        prematch(1, fixture_number=0, replay=0),  # fixture 1 pre-match, loop head not yet run
        match(1, 0, 0, 0, 30, 12, fixture_home=30, fixture_away=12),
        prematch(1, second_half=1, side1_team=12, side2_team=30),
        match(1, 1, 0, 0, 12, 30),
        match(1, 0, 1, 0, 30, 12),                # replay: no pre-match run before either run
        match(1, 1, 1, 0, 12, 30),
        match(1, 0, 1, 1, 30, 12),                # the deciding run
        prematch(1, replay=0, decider=0, side1_team=26, side2_team=7, fixture_number=1),
        match(2, 0, 0, 0, 26, 7, fixture2_marker=2, fixture_home=26, fixture_away=7),
        prematch(1, side1_team=7, side2_team=26),
        match(2, 1, 0, 0, 7, 26),
        dict(direct_results=0),                   # cu.dat
        prematch(0),
    ]
    order = default_session_order(quick)
    if len(order) != len(fields):
        raise SystemExit("the bundled session has %d starts, its fields here %d" % (len(order), len(fields)))
    return list(zip(order, fields))


def routes_session(quick):
    intro = [m("cred.dat"), m("fli.dat")] if quick else [m("cred.dat")]  # result 1 skips them
    full_intro = [m("cred.dat")] + ([] if quick else [m("lan.dat")]) + [m("fli.dat")]
    return intro + [
        gg(0),
        m("calib.exe", calibrate_request=1),
        gg(0, calibrate_request=1),                # the shell never clears it
        gg(1),
        gam(1, 0, 0, 0, 5, 7),                    # teams_meet: team_b is the second side
        gg(1),
        gam(1, 1, 0, 0, 7, 5),
        m("res.dat", direct_results=1),           # teams_meet: no fixture 2
        gg(0),
        gg(1, side1_team=7, side2_team=8),        # fixture 1 not played: straight to fixture 2
        gam(2, 0, 0, 0, 7, 8),                    # abandoned
        gg(0),
        gg(1),
        gam(1, 0, 0, 0, 5, 6),
        gg(1),
        gam(1, 1, 0, 0, 6, 5),
        m("cu.dat"),                              # 0: the fixtures again, no menu
        gg(1, side1_team=5, side2_team=6),
        gam(1, 0, 0, 0, 5, 6),
        gg(1),
        gam(1, 1, 0, 0, 6, 5),
        m("cu.dat"),                              # 2: the start-up modules again
    ] + full_intro + [gg(0)]


EXPECTED = {"default": default_session, "routes": routes_session}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--play", required=True)
    p.add_argument("--build-dir", required=True)
    p.add_argument("--work", required=True)
    p.add_argument("--shell", choices=["gameshell", "quickshell"], required=True)
    p.add_argument("--session", choices=sorted(EXPECTED), required=True)
    a = p.parse_args()

    quick = a.shell == "quickshell"
    play_dir = os.path.join(a.work, "%s-%s" % (a.session, a.shell))
    cmd = [sys.executable, a.play, "--no-build", "--build-dir", a.build_dir, "--play-dir", play_dir,
           "--script", os.path.join(SESSIONS, a.session + ".txt")] + (["--quick"] if quick else [])
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    print(r.stdout)

    rows = read_transcript(play_dir)
    faults = ["./play exited with %d" % r.returncode] if r.returncode != 0 else []
    faults += compare(rows, EXPECTED[a.session](quick))
    if faults:
        print("\n".join(faults))
        return 1
    print("%d module starts as expected" % len(rows))
    return 0


def compare(rows, want):
    """What differs between the transcript rows and the expected starts."""
    faults = []
    for i in range(max(len(rows), len(want))):
        got = rows[i] if i < len(rows) else None
        exp = want[i] if i < len(want) else None
        if got is None or exp is None or got["module"] != exp[0]:
            faults.append("start %d: expected %s, got %s" % (
                i + 1, exp[0] if exp else "the end", got["module"] if got else "the end"))
            break
        for field, value in exp[1].items():
            if got["in"].get(field) != str(value):
                faults.append("start %d (%s): %s=%s, expected %s" % (
                    i + 1, exp[0], field, got["in"].get(field), value))
    for row in rows:
        if not re.fullmatch(r"script \d+", row["source"]):
            faults.append("start %d answered from %r" % (row["n"], row["source"]))
    return faults


if __name__ == "__main__":
    sys.exit(main())
