#!/usr/bin/env python3
"""The page against native DOSBox, on the same files and the same DOSBox
settings (GAME.CONF's, its cycles unless --cycles is given):

- from navigation (or from starting DOSBox) to the first module's screen,
  with the bundled session: the simulator writes its transcript line just
  after its screen;
- module starts per second, over the module-switch bench's menu module
  (build/bench), by the wall clock (from T.TXT, made just before the shell
  starts, to the end marker, each seen by polling every few ms) and by the
  BIOS tick count around the shell, which counts the emulated machine's
  time;
- the web folder's size, raw and gzipped;
- with --waiting, only the share of a core the visible page takes (every
  process of the browser, software rendering) while the first module waits
  for a key: the simulator without a script, over a window of wall time.

    PYTHONPATH=tools:web web/bench/bench.py [--build-dir BUILD] [--cycles N] [--waiting]

A benchmark: it prints figures and fails only when a run went wrong.
"""
import argparse
import gzip
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from launchkit import procs
from launchkit.facts import DEFAULT_SESSION as SESSION, PLAYER_FILES
from make_web import END_MARKER, bundle, dosbox_conf, lay_out
from play_web import layout as read_layout
from serve import serve

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

TICKS_PER_SECOND = 1193182 / 65536


def conf_for(layout, cycles, around=False):
    with open(os.path.join(layout["dist"], "GAME.CONF"), newline="") as f:
        conf = dosbox_conf(f.read(), unattended=True)
    if cycles:
        conf = re.sub(r"^cycles=.*$", "cycles=fixed %d" % cycles, conf, count=1, flags=re.M)
    if around:
        conf = conf.replace("\nGAMESHEL.EXE\n", "\nTICKS > T.TXT\nGAMESHEL.EXE\nTICKS >> T.TXT\n")
    return conf


def files_for(layout, paths, switch):
    files = [(n, os.path.join(layout["dist"], n)) for n in PLAYER_FILES]
    if not switch:
        return files + [(n, layout["simulator"]) for n in layout["modules"]] + [("SCRIPT.TXT", SESSION)]
    files += [("GG.DAT", paths["menu"]), ("TICKS.COM", paths["ticks"])]
    return files + [(n, paths["empty"]) for n in ("CRED.DAT", "LAN.DAT", "FLI.DAT", "QF.DAT")]


def in_page(layout, folder, files, conf):
    """The page's folder with this bundle in place of the build's."""
    lay_out(layout, folder, unattended=True, game=bundle(files, conf))
    server, url = serve(folder)
    try:
        out = subprocess.run(["node", os.path.join(HERE, "time_page.js"), url, "120"], check=True,
                             capture_output=True, text=True,
                             env=dict(os.environ, NODE_PATH=layout["node_modules"])).stdout
    finally:
        server.shutdown()
    got = json.loads(out)
    if got["end"] is None:
        raise SystemExit("FAIL: the page's session did not end")
    wall = (got["end"] - got["ticks_made"]) / 1000 if got["ticks_made"] is not None else None
    return (got["first"] or 0) / 1000, got["ticks"], wall


def native(folder, files, conf):
    """DOSBox on the same files and settings, with exit after the shell."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name, path in files:
        shutil.copy(path, os.path.join(folder, name))
    with open(os.path.join(folder, "BENCH.CONF"), "w") as f:
        f.write(conf + "exit\n[mixer]\nnosound=true\n")
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    seen = {}
    start = time.monotonic()
    p = subprocess.Popen(["dosbox", "-conf", "BENCH.CONF"], cwd=folder, env=env,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while p.poll() is None and END_MARKER not in seen:
        for name in ("TRANSCR.TXT", "T.TXT", END_MARKER):
            if name not in seen and os.path.exists(os.path.join(folder, name)):
                seen[name] = time.monotonic() - start
        time.sleep(0.002)
    if p.wait(timeout=120) != 0 or not os.path.exists(os.path.join(folder, END_MARKER)):
        raise SystemExit("FAIL: native DOSBox did not end its session")
    ticks_file = os.path.join(folder, "T.TXT")
    ticks = open(ticks_file).read() if os.path.exists(ticks_file) else None
    wall = seen[END_MARKER] - seen["T.TXT"] if "T.TXT" in seen and END_MARKER in seen else None
    return seen.get("TRANSCR.TXT"), ticks, wall


def tree_cpu(pid):
    """CPU seconds of a process and everything below it, by pid."""
    parent, spent = {}, {}
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            parent[int(entry)], spent[int(entry)] = procs.stat(entry)
        except OSError:
            continue
    below = lambda p: p == pid or (p in parent and parent[p] > 1 and below(parent[p]))
    return {p: t for p, t in spent.items() if below(p)}


def waiting_share(layout, folder, files, conf, settle=3.0, window=8.0):
    """The page's share of a core while the first module waits for a key."""
    lay_out(layout, folder, unattended=True, game=bundle(files, conf))
    server, url = serve(folder)
    try:
        p = subprocess.Popen(["node", os.path.join(HERE, "wait_page.js"), url, str(settle), str(window)],
                             stdout=subprocess.PIPE, text=True, env=dict(os.environ, NODE_PATH=layout["node_modules"]))
        if p.stdout.readline().strip() != "waiting":
            raise SystemExit("FAIL: the page did not start")
        before, t0 = tree_cpu(p.pid), time.monotonic()
        said = p.stdout.readline().strip()
        after, t1 = tree_cpu(p.pid), time.monotonic()
        if said != "done":
            raise SystemExit("FAIL: the page's module did not wait for a key (%s)" % (said or "no answer"))
        p.wait(timeout=60)
    finally:
        server.shutdown()
    # Processes that were there at both readings; the browser keeps its own.
    return sum(after[q] - before[q] for q in after if q in before) / (t1 - t0)


def rate(ticks, starts):
    t = [int(x) for x in ticks.split()]
    seconds = ((t[1] - t[0]) % 0x1800B0) / TICKS_PER_SECOND  # the count wraps at midnight
    return starts / seconds, seconds


def folder_size(folder):
    raw = packed = 0
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            data = f.read()
        raw += len(data)
        packed += len(gzip.compress(data, 9))
    return raw, packed


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build-dir", default=os.path.join(ROOT, "build"))
    p.add_argument("--cycles", type=int, help="cycles=fixed N in both, in place of GAME.CONF's")
    p.add_argument("--waiting", action="store_true", help="only the page's CPU while a module waits for a key")
    a = p.parse_args()
    build = os.path.abspath(a.build_dir)
    layout = read_layout(build)
    with open(os.path.join(build, "bench", "bench_paths.json")) as f:
        paths = json.load(f)
    with open(os.path.join(layout["dist"], "GAME.CONF"), newline="") as f:
        own = re.search(r"^cycles=(.*?)\r?$", f.read(), re.M).group(1)
    cycles = "fixed %d" % a.cycles if a.cycles else own
    if a.waiting:
        with tempfile.TemporaryDirectory() as work:
            files = [f for f in files_for(layout, paths, False) if f[0] != "SCRIPT.TXT"]
            share = waiting_share(layout, os.path.join(work, "page"), files, conf_for(layout, a.cycles))
        print("the visible page, cred.dat waiting for a key (cycles=%s): %.0f %% of a core, all of "
              "the browser's processes" % (cycles, share * 100))
        return 0
    with tempfile.TemporaryDirectory() as work:
        first_files, first_conf = files_for(layout, paths, False), conf_for(layout, a.cycles)
        page_first, _, _ = in_page(layout, os.path.join(work, "page"), first_files, first_conf)
        dosbox_first, _, _ = native(os.path.join(work, "native"), first_files, first_conf)
        print("first module's screen (cycles=%s): page %.2f s from navigation, DOSBox %.2f s from its start"
              % (cycles, page_first, dosbox_first))
        switch_files, switch_conf = files_for(layout, paths, True), conf_for(layout, a.cycles, around=True)
        _, page_ticks, page_wall = in_page(layout, os.path.join(work, "page"), switch_files, switch_conf)
        _, dosbox_ticks, dosbox_wall = native(os.path.join(work, "native"), switch_files, switch_conf)
        starts = 3 + 2 * paths["loops"] + 1
        print("module starts per second (GAMESHEL.EXE, %d starts, cycles=%s):" % (starts, cycles))
        print("  wall clock:    page %.0f (%.2f s), DOSBox %.0f (%.2f s), page/DOSBox %.2f"
              % (starts / page_wall, page_wall, starts / dosbox_wall, dosbox_wall, dosbox_wall / page_wall))
        (pr, ps), (dr, ds) = rate(page_ticks, starts), rate(dosbox_ticks, starts)
        print("  emulated time: page %.0f (%.2f s), DOSBox %.0f (%.2f s)" % (pr, ps, dr, ds))
    raw, packed = folder_size(os.path.join(build, "web"))
    print("build/web: %d files, %.2f MB raw, %.2f MB gzipped file by file"
          % (len(os.listdir(os.path.join(build, "web"))), raw / 1e6, packed / 1e6))
    return 0


if __name__ == "__main__":
    sys.exit(main())
