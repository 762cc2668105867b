#!/usr/bin/env python3
"""DOSBox cases for WATCH.COM with the real GAMESHEL.EXE and QUICKSHL.EXE.

    watch_cases.py --list
    watch_cases.py --paths dosbox_paths.json --paths watch_paths.json CASE

The module fixture plays every module, as in the shell's own DOSBox cases;
WATCH goes resident before the shell and its WATCH.TXT is read back.
"""
import argparse
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "shell", "tests", "dosbox"))
from dosbox_run import MODULES, Drive, parse_log  # noqa: E402
import shell_cases  # noqa: E402
from shell_cases import FULL_ORDER, FULL_SCRIPT, SHELLS, STARTUP, Session, check, names  # noqa: E402

CASES = {}


def case(fn):
    CASES[fn.__name__] = fn
    return fn


def field_names(header):
    """Every member name of the header's structs: the words the watch uses."""
    text = re.sub(r"/\*.*?\*/", " ", open(header).read(), flags=re.S)
    return set(re.findall(r"^\s+\w+\s+(\w+)\s*(?:\[\s*\w+\s*\])?\s*;", text, re.M))


class Watched:
    """One shell run with WATCH resident before it: the module fixture's
    log, WATCH.TXT as lines, the shell's output and exit code.  An extra
    file comes from a path or as bytes; `then` runs after WATCH."""

    def __init__(self, paths, shell, script, module="module", modules=MODULES, extra_files=(), before=(),
                 then=()):
        self.shell = shell
        exe = shell.upper() + ".EXE"
        with Drive("watch-" + shell) as d:
            d.put(exe, paths[shell])
            d.put("WATCH.COM", paths["watch"])
            d.put_modules(paths[module], modules)
            for name, source in extra_files:
                d.put(name, data=source) if isinstance(source, bytes) else d.put(name, source)
            d.put("SCRIPT.TXT", data=script.encode())
            d.run(["SET FIXMARK=1", *before, "WATCH > WATCHIN.TXT", *then, f"{exe} > OUT.TXT",
                   "IF ERRORLEVEL 1 ECHO NONZERO > EL.TXT"])
            self.installed = d.read("WATCHIN.TXT") or b""
            self.out = d.read("OUT.TXT")
            self.errorlevel = (d.read("EL.TXT") or b"").strip()
            self.log = parse_log(d.read("LOG.TXT"))
            self.lines = (d.read("WATCH.TXT") or b"").decode("ascii").splitlines()

    def context(self):
        return f"[{self.shell}] watch:\n  " + "\n  ".join(self.lines)

    def starts(self):
        """WATCH.TXT as (number, module, the rest after 'exit code N'), checked
        to number the starts 1, 2, ... in the order the modules ran."""
        rows = []
        for line in self.lines:
            m = re.fullmatch(r"(\d+) (\S+) exit code (\d+)(.*)", line)
            check(m, f"[{self.shell}] not a watch line: {line!r}", self.context())
            rows.append((int(m.group(1)), m.group(2).lower(), int(m.group(3)), m.group(4)))
        check([r[0] for r in rows] == list(range(1, len(rows) + 1)), "the starts are not numbered 1, 2, ...",
              self.context())
        return rows


# gam.dat's first run leaves each item changed: block fields, exit code 7,
# the folder SUB and drive Z:, vector 60h into its own memory (freed at
# its end), vector 61h elsewhere, video mode 13h, three keys, best fit.
# cred.dat stays resident with a vector into the memory it keeps.
CARELESS = ("gg.dat#1 team_a=1 opponent_a=2\n"
            "gam.dat#1 fixture1_tally1=3 b:200=4 b:B1=9 b:120=8 exit=7 cd=SUB drive=Z hook=60 rom=61 video=0x13"
            " keys=3 strategy=1\n"
            "cred.dat resident=1 hook=62 exit=2\n"
            "cu.dat module_result=1\n"
            "gg.dat#4 menu_choice=1\n")
CARELESS_ORDER = ["gg.dat", "gg.dat", "gam.dat", "gg.dat", "gam.dat", "cu.dat", "gg.dat"]
CARELESS_FINDINGS = [
    ("block field", r" fixture1_tally1 0->3( |$)"),
    ("a struct member by its name", r" roster\[7\]\.shirt\[1\] \d+->4( |$)"),
    ("two elements of one array", r" area_af\[2\] 0->9 area_af\[113\] 0->8( |$)"),
    ("own memory, freed", r" INT 60h 0000:0000->[0-9A-F]{4}:[0-9A-F]{4} freed( |$)"),
    ("another vector", r" INT 61h 0000:0000->F000:FF53( |$)"),
    ("the drive", r" drive C->Z( |$)"),
    ("the directory", r" directory \\->\\SUB( |$)"),
    ("the strategy", r" strategy 00h->01h( |$)"),
    ("the video mode", r" video mode 03h->13h( |$)"),
    ("the keys", r" 3 keys$"),
]


@case
def careless(paths):
    for shell in SHELLS:
        s = Watched(paths, shell, CARELESS, before=["MD SUB"])
        check(s.out == b"" and s.errorlevel == b"", "the shell did not end cleanly", s.context())
        check(names(s.log) == STARTUP[shell] + CARELESS_ORDER,
              f"[{shell}] module order {names(s.log)}", s.context())
        rows = s.starts()
        check([r[1] for r in rows] == names(s.log), "one line per module start, by name", s.context())
        gam = rows[len(STARTUP[shell]) + 2]
        check(gam[1:3] == ("gam.dat", 7), f"[{shell}] the careless start: {gam}", s.context())
        for what, pattern in CARELESS_FINDINGS:
            check(re.search(pattern, gam[3]), f"[{shell}] {what} not reported: {gam[3]!r}", s.context())
        cred = rows[0]
        check(re.fullmatch(r" resident \d+ paragraphs INT 62h 0000:0000->[0-9A-F]{4}:[0-9A-F]{4}", cred[3])
              and cred[2] == 2, f"[{shell}] the resident start: {cred}", s.context())
        # The shell's repairs: every later start finds the strategy, the link
        # and the keys as the first one did, and the watch sees nothing more
        # of the careless start's leftovers.
        first = s.log[0]
        for r in s.log:
            check((r["strat"], r["link"], r["keys"]) == (first["strat"], first["link"], 0),
                  f"[{shell}] start {r['start']}: not repaired {r}", s.context())
        for n, name, code, rest in rows:
            if (n, name) not in ((gam[0], "gam.dat"), (1, "cred.dat")):
                check(code == 0 and not re.search(r"INT|directory|drive|strategy|video|keys", rest),
                      f"[{shell}] start {n} {name}: {rest!r}", s.context())


# WATCH.COM gone, or another build in its place, once WATCH is resident:
# the starts that need the rest of the report say so after what the
# quick line knows (the exit code, the block fields); the others are as
# they were.
UNREAD_GAM = (r" \(WATCH\.COM unreadable\) fixture1_tally1 0->3 area_af\[2\] 0->9 area_af\[113\] 0->8"
              r" roster\[7\]\.shirt\[1\] \d+->4")


@case
def rest_unread(paths):
    with open(paths["watch"], "rb") as f:
        watch = f.read()
    half = len(watch) // 2
    other = watch[:half] + bytes(b ^ 0xFF for b in watch[half:])
    for shell, then, files in (("gameshel", ["DEL WATCH.COM"], []),
                               ("quickshl", ["DEL WATCH.COM", "REN OTHER.COM WATCH.COM"], [("OTHER.COM", other)])):
        s = Watched(paths, shell, CARELESS, before=["MD SUB"], then=then, extra_files=files)
        check(s.out == b"" and s.errorlevel == b"", "the shell did not end cleanly", s.context())
        rows = s.starts()
        check([r[1] for r in rows] == names(s.log), "one line per module start, by name", s.context())
        gam = rows[len(STARTUP[shell]) + 2]
        check(gam[1:3] == ("gam.dat", 7) and re.fullmatch(UNREAD_GAM, gam[3]),
              f"[{shell}] {then}: the careless start: {gam}", s.context())
        check(rows[0][1:] == ("cred.dat", 2, " (WATCH.COM unreadable)"),
              f"[{shell}] {then}: the resident start: {rows[0]}", s.context())
        for n, name, code, rest in rows:
            if (n, name) not in ((gam[0], "gam.dat"), (1, "cred.dat")):
                check(code == 0 and "unreadable" not in rest, f"[{shell}] start {n} {name}: {rest!r}", s.context())


# The kit's samples as gam.dat, the simulator for the rest, as ./play
# --module plays them: every line holds block fields and exit code 0,
# nothing else.
@case
def samples(paths):
    fields = field_names(paths["header"])
    with open(paths["sample_script"]) as f:
        script = f.read()
    for shell in SHELLS:
        for sample in ("matchasm", "matchc"):
            s = Watched(paths, shell, script, module="modsim", modules=[m for m in MODULES if m != "gam.dat"],
                        extra_files=[("gam.dat", paths[sample])])
            rows = s.starts()
            check(sum(r[1] == "gam.dat" for r in rows) == 4, f"[{shell}] {sample}: four match runs", s.context())
            for n, name, code, rest in rows:
                words = rest.split()
                found = [words[i] for i in range(0, len(words), 2)]
                check(code == 0 and len(words) % 2 == 0
                      and all(re.sub(r"\[\d+\]", "", w) in fields for w in found)
                      and all(re.fullmatch(r"\d+->\d+", v) for v in words[1::2]),
                      f"[{shell}] {sample}: start {n} {name} shows more than block fields: {rest!r}", s.context())
            gam = [r[3] for r in rows if r[1] == "gam.dat"]
            check(all("module_result 1->0" in g for g in gam) and sum("tally" in g for g in gam) >= 2,
                  f"[{shell}] {sample}: the match runs' block changes are missing", s.context())


def same_session(paths, dirty):
    """The full session with and without the watch: the same starts, each
    given the same (the block's address aside: the watch takes memory)."""
    with open(paths["watch"], "rb") as f:
        watch = f.read()
    saved = Session.dirty
    Session.dirty = dirty
    try:
        for shell in SHELLS:
            plain = Session(paths, shell, script=FULL_SCRIPT)
            watched = Session(paths, shell, script=FULL_SCRIPT, before=["WATCH > NUL"],
                              extra_files=[("WATCH.COM", watch)])
            for s in (plain, watched):
                s.expect_clean_end()
                s.expect_every_start_sane()
                shell_cases.expect_order(s, FULL_ORDER[shell])
            strip = [{k: v for k, v in r.items() if k != "vec"} for r in plain.log]
            got = [{k: v for k, v in r.items() if k != "vec"} for r in watched.log]
            diff = [(a, b) for a, b in zip(strip, got) if a != b]
            check(not diff, f"[{shell}] a start saw another machine with the watch: {diff[:2]}")
    finally:
        Session.dirty = saved


@case
def unchanged(paths):
    same_session(paths, None)


@case
def unchanged_dirty(paths):
    same_session(paths, 1024)


# The fake EMS driver counts every page taken: with the watch the shell's
# check passes as before and the counters end the same, but for the
# watch's own asks of the free pages (42h).
@case
def no_ems(paths):
    with open(paths["watch"], "rb") as f:
        watch = f.read()
    for shell in SHELLS:
        runs = [Session(paths, shell, script="gg.dat menu_choice=1\n", ems=False, before=["FAKEEMS 64", *w],
                        extra_files=[("WATCH.COM", watch)]) for w in ([], ["WATCH > NUL"])]
        for s in runs:
            s.expect_clean_end()
            check(s.out == b"" and names(s.log)[-1:] == ["gg.dat"], "the EMS check did not pass", s.context())
        without, with_ = ({k: v for k, v in r.after.items() if k != "c42"} for r in runs)
        check(without == with_, f"[{shell}] the EMS driver's counters differ with the watch: {with_} not {without}")


# What the contract allows, measured: the bytes written below SP by an
# ordinary call, by a module start, and in the module by an ordinary call
# and by the first that makes the watch note the drive, with and without
# the watch; the watch's memory block and how many blocks it owns.
STACK_ALLOWED = 64
RESIDENT_ALLOWED = 4096


@case
def contract(paths):
    with Drive("watch-contract") as d:
        d.put("WATCH.COM", paths["watch"])
        d.put("WPROBE.COM", paths["probe"])
        d.run(["WPROBE STACK > S0.TXT", "WATCH > NUL", "WPROBE STACK > S1.TXT", "WPROBE MEM > M.TXT",
               "WATCH > W2.TXT"])
        text = {n: (d.read(n) or b"").decode() for n in ("S0.TXT", "S1.TXT", "M.TXT", "W2.TXT")}
        report = (d.read("WATCH.TXT") or b"").decode()
    figures = {n: dict(w.split("=") for w in t.split()) for n, t in text.items() if n != "W2.TXT"}
    print(f"stack bytes written below SP without the watch: {text['S0.TXT'].strip()}")
    print(f"stack bytes written below SP with the watch:    {text['S1.TXT'].strip()}")
    print(f"the watch's memory: {text['M.TXT'].strip()} (bytes with its PSP; blocks it owns)")
    without, with_ = figures["S0.TXT"], figures["S1.TXT"]
    check(set(without) == set(with_) == {"call", "exec", "child", "note"}, f"probe output: {text}")
    for k in without:
        check(int(with_[k]) <= int(without[k]) + STACK_ALLOWED,
              f"{k}: {with_[k]} bytes with the watch, {without[k]} without")
    check(report.startswith("1 WPROBE.COM exit code 0"), f"the probe's start was not watched: {report!r}")
    size, blocks = int(figures["M.TXT"]["size"]), int(figures["M.TXT"]["blocks"])
    check(blocks == 1, f"the watch owns {blocks} blocks: its environment was not freed")
    check(size <= RESIDENT_ALLOWED, f"the watch keeps {size} bytes resident")
    check("resident already" in text["W2.TXT"], f"a second WATCH: {text['W2.TXT']!r}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--list", action="store_true")
    ap.add_argument("--paths", action="append", help="repeatable: the files are merged")
    ap.add_argument("case", nargs="?")
    args = ap.parse_args()
    if args.list:
        print("\n".join(CASES))
        return 0
    return shell_cases.run_case(CASES, args.case, args.paths)


if __name__ == "__main__":
    sys.exit(main())
