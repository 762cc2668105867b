#!/usr/bin/env python3
"""Module starts per second of the real shells against BASELINE.COM, which
does only what every start needs (a 100-call keyboard flush and EXEC),
over the same modules and in the same DOSBox run, timed by the BIOS tick
count.  Prints the figures; fails only when a run went wrong.

    module_switch.py bench_paths.json
"""
import json
import sys

from dosbox_run import Drive, DosboxError

TICKS_PER_SECOND = 1193182 / 65536
ROUNDS = 2


def starts_per_run(loops):
    """Start-up modules, then the menu loops + 1 times and qf.dat loops times."""
    return {"GAMESHEL.EXE": 3 + 2 * loops + 1, "QUICKSHL.EXE": 2 + 2 * loops + 1, "BASELINE.COM": 3 + 2 * loops + 1}


def lay_out(d, paths):
    """The shells, the bare loop, the tick reader and the bench's modules on C:."""
    d.put("GAMESHEL.EXE", paths["gameshel"])
    d.put("QUICKSHL.EXE", paths["quickshl"])
    d.put("BASELINE.COM", paths["baseline"])
    d.put("TICKS.COM", paths["ticks"])
    d.put("gg.dat", paths["menu"])
    for name in ("cred.dat", "lan.dat", "fli.dat", "qf.dat"):
        d.put(name, paths["empty"])


def main():
    with open(sys.argv[1]) as f:
        paths = json.load(f)
    loops = paths["loops"]
    programs = ["GAMESHEL.EXE", "BASELINE.COM", "QUICKSHL.EXE", "BASELINE.COM"]
    starts = starts_per_run(loops)
    with Drive("bench") as d:
        lay_out(d, paths)
        # DOSBox settles its speed over the first second or so: a warm-up
        # run first, not timed.
        lines = ["BASELINE.COM > W.TXT", "TICKS > T.TXT"]
        order = []
        for r in range(ROUNDS):
            for i, prog in enumerate(programs):
                lines += [f"{prog} > O{r}{i}.TXT", "TICKS >> T.TXT"]
                order.append((r, i, prog))
        try:
            wall = d.run(lines, ems=True, timeout=60)
        except DosboxError as e:
            print(f"FAIL: {e}")
            return 1
        ticks = [int(t) for t in (d.read("T.TXT") or b"").split()]
        done = (d.read("DONE.TXT") or b"").decode().split("\r\n")
        outputs = {(r, i): d.read(f"O{r}{i}.TXT") for r, i, _ in order}

    problems = []
    if len(ticks) != len(order) + 1:
        problems.append(f"{len(ticks)} tick readings, expected {len(order) + 1}")
    if [x for x in done if x] != [f"done {loops}"] * (len(order) + 1):
        problems.append(f"the menu module did not finish every run: {done}")
    for (r, i), out in outputs.items():
        if out != b"":
            problems.append(f"{programs[i]} in round {r} printed {out!r}")
    if problems:
        print("FAIL: " + "; ".join(problems))
        return 1

    spent = {}
    for k, (r, i, prog) in enumerate(order):
        t = (ticks[k + 1] - ticks[k]) % (0x1800B0)  # the count wraps at midnight
        spent.setdefault(prog, []).append(t)
    print(f"module switch, {loops} menu loops per run, {ROUNDS} rounds, DOSBox wall time {wall:.1f} s")
    rate = {}
    for prog in ("GAMESHEL.EXE", "QUICKSHL.EXE", "BASELINE.COM"):
        total = sum(spent[prog])
        runs = len(spent[prog])
        seconds = max(total, 1) / TICKS_PER_SECOND
        rate[prog] = starts[prog] * runs / seconds
        print(f"  {prog:13} {starts[prog]} starts per run, ticks per run {spent[prog]}: {rate[prog]:.0f} starts/s")
    for shell in ("GAMESHEL.EXE", "QUICKSHL.EXE"):
        print(f"  ratio {shell} / BASELINE.COM = {rate[shell] / rate['BASELINE.COM']:.3f} (target >= 0.95)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
