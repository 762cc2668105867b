#!/usr/bin/env python3
"""The [cpu] cycles settings side by side, on Debian's DOSBox 0.74-3 and on
the bundled engine's Linux twin (the same sources with the project's
patches, built natively by windosbox/twin.sh):

- the share of a core DOSBox takes while the first module waits for a key:
  the player's folder (GAME.CONF with only its cycles line changed), the
  simulator as every module, no script, so cred.dat sits on its screen in
  DOS 08h; the process's own CPU time over a window of wall time, after
  it has settled;
- module starts per second of GAMESHEL.EXE and of the bare EXEC loop
  (BASELINE.COM) over the module-switch bench's modules, by the BIOS tick
  count, as module_switch.py measures them, at the same setting.

    cycles.py bench_paths.json [--smoke] [--page]

--smoke: GAME.CONF's own setting and max only, short windows (the run in
./test). --page: also the visible web page's CPU with a module waiting
(web/bench/bench.py --waiting).  Prints the table; fails only when a run
went wrong, never on a figure.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

from dosbox_run import Dosbox, DosboxError, Drive
from launchkit import procs
from launchkit.skip import skip
from twin import twin_binary

TICKS_PER_SECOND = 1193182 / 65536
SETTINGS = ["max", "max 80%", "max 50%", "auto", "auto 10000 80%",
            "fixed 3000", "fixed 10000", "fixed 15000", "fixed 20000", "fixed 30000", "fixed 50000"]


def game_cycles(game_conf):
    with open(game_conf, newline="") as f:
        m = re.search(r"^cycles=(.*?)\r?$", f.read(), re.M)
    if m is None:
        raise SystemExit(f"FAIL: {game_conf} has no cycles= line")
    return m.group(1).strip()


def with_cycles(game_conf, cycles):
    """GAME.CONF as the player has it, but its cycles line."""
    with open(game_conf, newline="") as f:
        text = f.read()
    return re.sub(r"^cycles=.*?(\r?)$", lambda m: f"cycles={cycles}{m.group(1)}", text, count=1, flags=re.M)


def waiting_share(dosbox, paths, cycles, settle, window):
    """The share of a core over WINDOW s of a module waiting for a key."""
    root = tempfile.mkdtemp(prefix="bench-wait-")
    try:
        shutil.copy(paths["gameshel"], os.path.join(root, "GAMESHEL.EXE"))
        for name in ("cred.dat", "lan.dat", "fli.dat", "gg.dat", "qf.dat", "calib.exe", "gam.dat", "res.dat", "cu.dat"):
            shutil.copy(paths["modsim"], os.path.join(root, name.upper()))
        with open(os.path.join(root, "GAME.CONF"), "w", newline="") as f:
            f.write(with_cycles(paths["game_conf"], cycles))
        with open(os.path.join(root, "QUIET.CONF"), "w") as f:
            f.write("[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n")
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=root)
        p = subprocess.Popen([dosbox, "-conf", "GAME.CONF", "-conf", "QUIET.CONF"], cwd=root, env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            time.sleep(settle)
            if p.poll() is not None:
                raise SystemExit(f"FAIL: {dosbox} ended with {p.returncode} before the module waited")
            c0, t0 = procs.stat(p.pid)[1], time.monotonic()
            time.sleep(window)
            c1, t1 = procs.stat(p.pid)[1], time.monotonic()
            if p.poll() is not None:
                raise SystemExit(f"FAIL: {dosbox} ended with {p.returncode} while the module waited")
        finally:
            p.terminate()
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        if os.path.exists(os.path.join(root, "TRANSCR.TXT")):
            raise SystemExit("FAIL: cred.dat took an answer, so nothing waited")
        return (c1 - c0) / (t1 - t0)
    finally:
        shutil.rmtree(root, ignore_errors=True)


def starts_per_second(dosbox, paths, cycles, least):
    """GAMESHEL.EXE's and BASELINE.COM's module starts per second of guest
    time: over the short menu module, and again over the long one where
    that took under LEAST ticks (one is 55 ms)."""
    rates, spent = switch_run(dosbox, paths, cycles, "short_menu", paths["short_loops"])
    if min(spent) < least:
        rates, spent = switch_run(dosbox, paths, cycles, "menu", paths["loops"])
    return rates


def switch_run(dosbox, paths, cycles, menu, loops):
    starts = 3 + 2 * loops + 1  # start-up modules, the menu loops + 1 times, qf.dat loops times
    with Drive("cycles", machine=Dosbox(dosbox, cycles)) as d:
        for name, key in (("GAMESHEL.EXE", "gameshel"), ("BASELINE.COM", "baseline"), ("TICKS.COM", "ticks"),
                          ("gg.dat", menu)):
            d.put(name, paths[key])
        for name in ("cred.dat", "lan.dat", "fli.dat", "qf.dat"):
            d.put(name, paths["empty"])
        lines = ["BASELINE.COM > W.TXT", "TICKS > T.TXT",  # the first run settles DOSBox's speed
                 "GAMESHEL.EXE > O1.TXT", "TICKS >> T.TXT", "BASELINE.COM > O2.TXT", "TICKS >> T.TXT"]
        try:
            d.run(lines, ems=True, timeout=240)
        except DosboxError as e:
            raise SystemExit(f"FAIL: {cycles}: {e}")
        ticks = [int(t) for t in (d.read("T.TXT") or b"").split()]
        done = [x for x in (d.read("DONE.TXT") or b"").decode().split("\r\n") if x]
    if len(ticks) != 3 or done != [f"done {loops}"] * 3:
        raise SystemExit(f"FAIL: {cycles}: the module-switch runs did not finish (ticks {ticks}, {done})")
    spent = [max((b - a) % 0x1800B0, 1) for a, b in zip(ticks, ticks[1:])]
    return [starts * TICKS_PER_SECOND / t for t in spent], spent


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("paths")
    ap.add_argument("--smoke", action="store_true")
    ap.add_argument("--page", action="store_true")
    args = ap.parse_args()
    with open(args.paths) as f:
        paths = json.load(f)
    chosen = game_cycles(paths["game_conf"])
    engines = [("Debian dosbox", shutil.which("dosbox"))]
    twin = twin_binary(paths.get("twin"))
    if twin:
        engines.append(("twin, patched", twin))
    if engines[0][1] is None:
        skip("dosbox is not installed")
    if args.smoke:
        settings, settle, window, least = sorted({chosen, "max"}, key=lambda s: s != chosen), 1.5, 1.0, 5
    else:
        settings, settle, window = SETTINGS + ([chosen] if chosen not in SETTINGS else []), 2.5, 4.0
        least = TICKS_PER_SECOND
    print(f"cycles settings, GAME.CONF has '{chosen}'; waiting: share of a core over {window:.0f} s after "
          f"{settle} s, cred.dat in DOS 08h; starts/s: by BIOS ticks, over at least {least:.0f} of them")
    head = "".join(f" | {name:^34}" for name, _ in engines)
    print(f"{'cycles':16}{head}")
    print(f"{'':16}" + " | waiting  GAMESHEL/s  BASELINE/s ratio" * len(engines))
    def cell(cycles, binary):
        share = waiting_share(binary, paths, cycles, settle, window)
        shell, base = starts_per_second(binary, paths, cycles, least)
        return f" | {share * 100:6.1f} % {shell:9.0f} {base:11.0f} {shell / base:5.2f}"

    # The smoke run's cells side by side (a process's CPU time is its own);
    # the whole table's one at a time, so the runs' speeds are not shared.
    with ThreadPoolExecutor(max_workers=4 if args.smoke else 1) as pool:
        rows = [[pool.submit(cell, cycles, binary) for _, binary in engines] for cycles in settings]
        for cycles, cells in zip(settings, rows):
            row = f"{cycles:16}" + "".join(c.result() for c in cells)
            print(row + ("   <- GAME.CONF" if cycles == chosen else ""), flush=True)
    if args.page:
        root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        env = dict(os.environ, PYTHONPATH=os.pathsep.join([os.path.join(root, "tools"), os.path.join(root, "web")]))
        r = subprocess.run([sys.executable, os.path.join(root, "web", "bench", "bench.py"),
                            "--build-dir", paths["build"], "--waiting"], env=env)
        if r.returncode != 0:
            return r.returncode
    return 0


if __name__ == "__main__":
    sys.exit(main())
