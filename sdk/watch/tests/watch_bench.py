#!/usr/bin/env python3
"""The module-switch ratio (bench/module_switch.py) with WATCH resident:
the shells' starts per second against BASELINE.COM's without the watch,
and the same shells with it, in turns in one DOSBox run.  Prints the
figures, the ratio with the watch against the ratio without it (the
target is 0.9 or more) and the time the watch adds per start; fails only
when a run went wrong.  Runs are timed by CLOCK.COM, to a few
microseconds: a tick is about a twentieth of a run.

    watch_bench.py bench_paths.json WATCH.COM CLOCK.COM [CYCLES]

With CYCLES, DOSBox runs at that many fixed cycles rather than at max,
so figures taken at different times compare.
"""
import json
import sys

from dosbox_run import Drive, DosboxError
from module_switch import TICKS_PER_SECOND, lay_out, starts_per_run

COUNTS_PER_TICK = 65536
COUNTS_PER_DAY = 0x1800B0 * COUNTS_PER_TICK  # the tick count wraps at midnight

ROUNDS = 8
SHELLS = ("GAMESHEL.EXE", "QUICKSHL.EXE")


def main():
    with open(sys.argv[1]) as f:
        paths = json.load(f)
    loops = paths["loops"]
    if len(sys.argv) > 4:
        Drive.machine.cycles = f"fixed {int(sys.argv[4])}"
    starts = starts_per_run(loops)
    # Each shell's watched run lies next to its plain one, and goes first in
    # every other round: a run right after a heavier one reads slower in
    # DOSBox's time (its cycles follow the load with a lag), and this way
    # that weighs alike on both.
    order = []
    for r in range(ROUNDS):
        for i, shell in enumerate(SHELLS):
            pair = [(r, shell, False), (r, shell, True)]
            order += (pair[::-1] if (r + i) % 2 else pair) + [(r, "BASELINE.COM", False)]
    with Drive("watch-bench") as d:
        lay_out(d, paths)
        d.put("WATCH.COM", sys.argv[2])
        d.put("CLOCK.COM", sys.argv[3])
        # WATCH stays resident throughout; OFF and ON let the plain and the
        # watched runs take turns, so DOSBox's speed drifts alike for both.
        lines = ["CLOCK SET", "WATCH > NUL", "WATCH OFF > NUL", "BASELINE.COM > W.TXT", "CLOCK > T.TXT"]
        for k, (r, prog, watched) in enumerate(order):
            lines += [f"WATCH {'ON' if watched else 'OFF'} > NUL", f"{prog} > O{k}.TXT", "CLOCK >> T.TXT"]
        try:
            wall = d.run(lines, ems=True, timeout=150)
        except DosboxError as e:
            print(f"FAIL: {e}")
            return 1
        readings = [line.split() for line in (d.read("T.TXT") or b"").decode().splitlines()]
        clock = ([int(t) * COUNTS_PER_TICK + int(c) for t, c in readings]
                 if all(len(r) == 2 and r[0].isdigit() and r[1].isdigit() for r in readings) else [])
        outputs = [d.read(f"O{k}.TXT") for k in range(len(order))]
        watch_lines = len((d.read("WATCH.TXT") or b"").splitlines())
    watched_starts = sum(starts[p] for _, p, w in order if w)
    if len(clock) != len(order) + 1 or any(o != b"" for o in outputs) or watch_lines != watched_starts:
        print(f"FAIL: {len(clock)} clock readings, outputs {set(outputs)}, {watch_lines} watch lines "
              f"for {watched_starts} watched starts")
        return 1
    spent = {}
    for k, (r, prog, watched) in enumerate(order):
        spent.setdefault((prog, watched), []).append((clock[k + 1] - clock[k]) % COUNTS_PER_DAY)
    # The slowest run of each is left out: other work on the machine only
    # ever slows a run down.
    per_second = TICKS_PER_SECOND * COUNTS_PER_TICK
    rate = {key: starts[key[0]] * (len(t) - 1) * per_second / max(sum(t) - max(t), 1)
            for key, t in spent.items()}
    print(f"module switch with and without WATCH, {loops} menu loops per run, {ROUNDS} rounds, "
          f"DOSBox wall time {wall:.1f} s")
    for key, t in spent.items():
        ms = [round(c * 1000 / per_second) for c in t]
        print(f"  {key[0]:13} {'watched' if key[1] else 'plain':8} ms per run {ms}: {rate[key]:.0f} starts/s")
    base = rate[("BASELINE.COM", False)]
    for shell in SHELLS:
        without, with_ = rate[(shell, False)] / base, rate[(shell, True)] / base
        added = 1e6 / rate[(shell, True)] - 1e6 / rate[(shell, False)]
        print(f"  {shell}: ratio {without:.3f} without the watch, {with_:.3f} with it: {with_ / without:.3f} "
              f"of it (target >= 0.9); {added:.0f} us more per start")
    return 0


if __name__ == "__main__":
    sys.exit(main())
