#!/usr/bin/env python3
"""DOSBox and FreeDOS cases for WATCH.COM with the real GAMESHEL.EXE and
QUICKSHL.EXE.

    watch_cases.py [--machine freedos] --list
    watch_cases.py [--machine freedos] --paths dosbox_paths.json --paths watch_paths.json CASE

The module fixture plays every module, as in the shell's own DOSBox cases;
WATCH goes resident before the shell and its WATCH.TXT is read back.
"""
import argparse
import re
import sys

from launchkit import param_block
from dosbox_run import MODULES, Drive, Freedos, mz_image, parse_log
import shell_cases
from shell_cases import (FULL_ORDER, FULL_SCRIPT, SHELLS, STARTUP, Session, check, names,
                         refused_module_files, traits)

# What the watch's cases expect where the machines differ, beside the
# shell cases' traits: FreeDOS starts with Ctrl-Break checking on and has
# no UMBs; its XMS and mouse drivers are the fakes, loaded first (so EMS
# and XMS are two pools there, one in DOSBox), and the fake EMS driver
# keeps no handle names.  DOSBox reads no ^C in 01h, and keeps the exit
# code after a 4Dh.
WATCH_TRAITS = {
    "dosbox": dict(setup=[], ctrl_c=False, umb=True, ems_names=True),
    "freedos": dict(setup=["BREAK OFF", "FAKEXMS 1024", "FAKEMOUS"], ctrl_c=True, umb=False, ems_names=False),
}


def watch_traits():
    return WATCH_TRAITS[Drive.machine.name]

CASES = {}


def case(fn):
    CASES[fn.__name__] = fn
    return fn


def field_names(header):
    """Every member name of the header's structs: the words the watch uses."""
    return param_block.member_names(header)


class Watched:
    """One shell run with WATCH resident before it: the module fixture's
    log, WATCH.TXT as lines, the shell's output and exit code.  An extra
    file comes from a path or as bytes; `then` runs after WATCH; `leave`
    is what LEFTOVER.COM, wherever it is a module, leaves."""

    def __init__(self, paths, shell, script, module="module", modules=MODULES, extra_files=(), before=(),
                 then=(), leave="", folders=(), after=(), ems_lines=None, watch=True):
        self.shell = shell
        exe = shell.upper() + ".EXE"
        with Drive("watch-" + shell) as d:
            d.put(exe, paths[shell])
            for name, key in (("WATCH", "watch"), ("FAKEEMS", "fakeems"), ("DIRTY", "dirty"), ("WPROBE", "probe"),
                              ("VECS", "vecs"), ("FAKEXMS", "fakexms"), ("FAKEMOUS", "fakemouse"),
                              ("REENTER", "reenter")):
                d.put(name + ".COM", paths[key])
            d.put_modules(paths[module], modules)
            for name, source in extra_files:
                d.put(name, data=source) if isinstance(source, bytes) else d.put(name, source)
            for name in folders:
                d.put_folder(name)
            d.put("SCRIPT.TXT", data=script.encode())
            ems = traits()["ems_lines"] if ems_lines is None else ems_lines
            d.run(["SET FIXMARK=1", f"SET LEAVE={leave}", *ems, *watch_traits()["setup"], *before,
                   *(["WATCH > WATCHIN.TXT"] if watch else []), *then, f"{exe} > OUT.TXT", "IF ERRORLEVEL 1 ECHO NONZERO > EL.TXT", *after])
            self.mem = (d.read("MEM.TXT") or b"").decode()
            self.installed = d.read("WATCHIN.TXT") or b""
            self.out = d.read("OUT.TXT")
            self.errorlevel = (d.read("EL.TXT") or b"").strip()
            self.log = parse_log(d.read("LOG.TXT"))
            self.lines = (d.read("WATCH.TXT") or b"").decode("ascii", errors="replace").splitlines()
            room = re.fullmatch(rb"room=(\d+)\s*", d.read("ROOM.TXT") or b"")
            self.room = room and int(room.group(1))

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
# the folder SUB and the other drive, vector 60h into its own memory
# (freed at its end), vector 61h elsewhere, video mode 13h (not under
# QEMU), three keys, best fit.  cred.dat stays resident with a vector into
# the memory it keeps.
def careless_script(video=True):
    video = " video=0x13" if video else ""
    return ("gg.dat#1 team_a=1 opponent_a=2\n"
            f"gam.dat#1 fixture1_tally1=3 b:200=4 b:B1=9 b:120=8 exit=7 cd=SUB drive={traits()['other_drive']}"
            f" hook=60 rom=61{video} keys=3 strategy=1\n"
            "cred.dat resident=1 hook=62 exit=2\n"
            "cu.dat module_result=1\n"
            "gg.dat#4 menu_choice=1\n")


CARELESS_ORDER = ["gg.dat", "gg.dat", "gam.dat", "gg.dat", "gam.dat", "cu.dat", "gg.dat"]


def careless_findings(video=True):
    found = [
        ("block field", r" fixture1_tally1 0->3( |$)"),
        ("a struct member by its name", r" roster\[7\]\.shirt\[1\] \d+->4( |$)"),
        ("two elements of one array", r" area_af\[2\] 0->9 area_af\[113\] 0->8( |$)"),
        ("own memory, freed", r" INT 60h 0000:0000->[0-9A-F]{4}:[0-9A-F]{4} freed( |$)"),
        ("another vector", r" INT 61h 0000:0000->F000:FF53( |$)"),
        ("the drive", rf" drive C->{traits()['other_drive']}( |$)"),
        ("the directory", r" directory \\->\\SUB( |$)"),
        ("the strategy", r" strategy 00h->01h( |$)"),
        ("the keys", r" 3 keys$"),
    ]
    return found + ([("the video mode", r" video mode 03h->13h( |$)")] if video else [])


def careless_session(paths, before=(), video=True):
    for shell in SHELLS:
        s = Watched(paths, shell, careless_script(video), before=["MD SUB", *before], after=["WPROBE MEM > MEM.TXT"])
        check(s.out == b"" and s.errorlevel == b"", "the shell did not end cleanly", s.context())
        # nothing written past the borrowed block: DOS's chain of blocks holds
        check("chain=ok" in s.mem, f"[{shell}] DOS's memory blocks after the session: {s.mem!r}", s.context())
        # what a start notes lies past the PSP's fields that DOS and memory listers read
        check("psp=ok" in s.mem, f"[{shell}] the watch's PSP after the session: {s.mem!r}", s.context())
        check(names(s.log) == STARTUP[shell] + CARELESS_ORDER,
              f"[{shell}] module order {names(s.log)}", s.context())
        rows = s.starts()
        check([r[1] for r in rows] == names(s.log), "one line per module start, by name", s.context())
        gam = rows[len(STARTUP[shell]) + 2]
        check(gam[1:3] == ("gam.dat", 7), f"[{shell}] the careless start: {gam}", s.context())
        for what, pattern in careless_findings(video):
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
                check(code == 0 and not re.search(r"INT|directory|drive|strategy|video|keys|IRQ|EMS|XMS|mouse|Ctrl"
                                                  r"|verify", rest),
                      f"[{shell}] start {n} {name}: {rest!r}", s.context())


@case
def careless(paths):
    careless_session(paths)


# A resident hook below the watch that takes 1024 bytes of stack at every
# call: the watch's own calls leave it that room, so every line holds (the
# line lies just below the report's stack).
# The module fixture's mode set is left out: over the hook's INT 10h the
# fixture loses its own script, with or without the watch.
@case
def careless_dirty(paths):
    careless_session(paths, before=["DIRTY 1024"], video=False)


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
        s = Watched(paths, shell, careless_script(), before=["MD SUB"], then=then, extra_files=files)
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


def expect_watched(s):
    """A shell_cases Session run with the watch: one WATCH.TXT line per module start, in order."""
    lines = (s.dumps["WATCH.TXT"] or b"").decode("ascii", errors="replace").splitlines()
    got = [re.match(r"\d+ (\S+)", line) for line in lines]
    check([m and m.group(1).lower() for m in got] == names(s.log),
          f"[{s.shell}] the watch did not see every module start", *lines)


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
            expect_watched(watched)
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


# The fake EMS driver counts every call of 40h-45h and every page taken:
# with the watch the shell's check passes as before and the counters end
# the same (the watch lists the handles, 4Dh).  WATCH goes first, so the
# page its install takes for a moment (to see whether EMS and XMS share a
# pool) is not counted; the driver lies above the watch then.
@case
def no_ems(paths):
    with open(paths["watch"], "rb") as f:
        watch = f.read()
    for shell in SHELLS:
        runs = [Session(paths, shell, script="gg.dat menu_choice=1\n", ems=False, before=[*w, "FAKEEMS 64"],
                        extra_files=[("WATCH.COM", watch)]) for w in ([], ["WATCH > NUL"])]
        for s in runs:
            s.expect_clean_end()
            check(s.out == b"" and names(s.log)[-1:] == ["gg.dat"], "the EMS check did not pass", s.context())
        expect_watched(runs[1])
        without, with_ = ({k: v for k, v in r.after.items() if k != "v67"} for r in runs)  # the driver moved up
        check(without == with_, f"[{shell}] the EMS driver's counters differ with the watch: {with_} not {without}")


def leftover_session(paths, shell, leave, more_files=(), **kw):
    """A session with LEFTOVER.COM as fli.dat (started once by both
    shells, just before the menu): the lines of fli.dat and of the start
    after it."""
    s = Watched(paths, shell, "gg.dat menu_choice=1\n", modules=[m for m in MODULES if m != "fli.dat"],
                extra_files=[("fli.dat", paths["leftover"]), *more_files], leave=leave, **kw)
    at = len(STARTUP[shell]) - 1
    check(len(s.lines) > at + 1 and " fli.dat " in s.lines[at], f"[{shell}] LEAVE={leave}: no fli.dat line",
          s.context())
    return s, s.lines[at].split(" ", 2)[2], s.lines[at + 1]


# LEFTOVER.COM leaves everything it can (4 EMS pages in a handle of its
# own, 64 KB of XMS): each finding in its words, the module's own figures
# whether or not EMS and XMS share a pool; the next start, a careful one,
# is clean.
@case
def leftovers(paths):
    findings = [r"EMS 4 pages kept", r"EMS handles (\d+)->(\d+)", r"XMS 64 KB kept",
                r"mouse handler [0-9A-F]{4}:[0-9A-F]{4} freed", r"IRQ mask ([0-9A-F]{2})h->([0-9A-F]{2})h",
                r"IRQ mask 2 ([0-9A-F]{2})h->([0-9A-F]{2})h", r"Ctrl-Break off->on", r"verify off->on"]
    for shell in SHELLS:
        s, fli, after = leftover_session(paths, shell, "EXMIBV")
        check(s.out == b"" and s.errorlevel == b"", "the shell did not end cleanly", s.context())
        words = fli
        for pattern in findings:
            m = re.search(f"(?<= ){pattern}(?= |$)", fli)
            check(m, f"[{shell}] {pattern!r} missing: {fli!r}", s.context())
            if m and "handles" in pattern:
                check(int(m.group(2)) == int(m.group(1)) + 1, f"[{shell}] one handle more: {m.group(0)}")
            if m and "IRQ" in pattern:
                bit = 0x10 if " 2 " in pattern else 0x20
                check(int(m.group(1), 16) ^ int(m.group(2), 16) == bit, f"[{shell}] the mask bit: {m.group(0)}")
            if m:
                words = words.replace(m.group(0), "", 1)
        check(" ".join(words.split()) == "exit code 0", f"[{shell}] more than the leftovers: {fli!r}", s.context())
        check(re.fullmatch(r"\d+ gg\.dat exit code 0( \w+ \d+->\d+)*", after),
              f"[{shell}] the careful start after it: {after!r}", s.context())
    # verify alone: its call is the first that changes how DOS stands
    s, fli, after = leftover_session(paths, "gameshel", "V")
    check(fli == "exit code 0 verify off->on", f"verify alone: {fli!r}", s.context())


# A handle that was open before the start and holds more after it: the
# pages it gained are kept, though no handle was opened.  (LEFTOVER.COM
# run before the shell opens the handle; a fake EMS driver gets the pages
# the session needs as well.)
@case
def ems_grown(paths):
    ems = [line.replace(" 64", " 68") for line in traits()["ems_lines"]]
    for shell in SHELLS:
        s, fli, after = leftover_session(paths, shell, "", before=["SET LEAVE=E", "LEFTOVER", "SET LEAVE=G"],
                                         ems_lines=ems, more_files=[("LEFTOVER.COM", paths["leftover"])])
        check(fli == "exit code 0 EMS 2 pages kept", f"[{shell}] the grown handle: {fli!r}", s.context())


# A named handle of 4 pages held before the start (LEFTOVER.COM run
# before the shell), what the module does to it and the XMS it keeps:
# the module's own figures, whether EMS and XMS share a pool or not.  A
# handle freed and opened again under its number is told by its name,
# where the driver keeps names.
# (LEAVE, fli.dat's line, where the driver keeps no names if otherwise)
EMS_HELD = [
    ("HY", "exit code 0 XMS 32 KB kept", None),                        # shrunk by 2 pages
    ("FX", "exit code 0 EMS handles {n}->{m} XMS 64 KB kept", None),   # freed
    ("U", "exit code 0 EMS 4 pages kept", "exit code 0"),              # freed and opened again
    ("UY", "exit code 0 EMS 4 pages kept XMS 32 KB kept", "exit code 0 XMS 32 KB kept"),
    ("GX", "exit code 0 EMS 2 pages kept XMS 64 KB kept", None),       # grown by 2 pages
]


@case
def ems_held(paths):
    ems = [line.replace(" 64", " 68") for line in traits()["ems_lines"]]
    for leave, expected, nameless in EMS_HELD:
        if nameless is not None and not watch_traits()["ems_names"]:
            expected = nameless
        s, fli, after = leftover_session(paths, "gameshel", "", before=["SET LEAVE=EL", "LEFTOVER", f"SET LEAVE={leave}"],
                                         ems_lines=ems, more_files=[("LEFTOVER.COM", paths["leftover"])])
        m = re.search(r"EMS handles (\d+)->(\d+)", fli)
        if m:
            expected = expected.format(n=m.group(1), m=int(m.group(1)) - 1)
        check(fli == expected, f"LEAVE={leave}: {fli!r}, not {expected!r}", s.context())
        check(re.fullmatch(r"\d+ gg\.dat exit code 0( \w+ \d+->\d+)*", after),
              f"LEAVE={leave}: the start after it: {after!r}", s.context())


# The pools (interrupt masks, XMS) and the mouse handler noted before a
# start are those after the last unless something else ran in between
# (the EMS handles are listed afresh): LEFTOVER.COM run by COMMAND.COM between two sessions keeps EMS
# and XMS, flips a mask and leaves a mouse handler, and no start of the
# second session is blamed for it.  (A fake EMS driver gets the pages
# the second session needs as well.)
@case
def between_sessions(paths):
    ems = [line.replace(" 64", " 68") for line in traits()["ems_lines"]]
    s = Watched(paths, "quickshl", "gg.dat menu_choice=1\n", extra_files=[("LEFTOVER.COM", paths["leftover"])],
                after=["SET LEAVE=EXIM", "LEFTOVER.COM", "SET LEAVE=", "QUICKSHL.EXE > OUT2.TXT"], ems_lines=ems)
    rows = s.starts()
    check(len(rows) == 2 * len(STARTUP["quickshl"]) + 2, "not two whole sessions", s.context())
    blamed = [line for line in s.lines if re.search(r" (EMS|XMS|IRQ|mouse) ", line)]
    check(not blamed, f"a start is blamed for what ran between sessions: {blamed}", s.context())


# Vector 64h holding a value left by an earlier program when the shell
# starts: the shell is still the one whose starts are watched, every one
# of them, and the shell's own start is never taken for a module's.
# (where it points, lines before WATCH, lines after it)
STALE_VECTORS = [
    ("the command interpreter's memory", ["WPROBE PARENT"], []),
    ("the command interpreter's memory, set after WATCH", [], ["WPROBE PARENT"]),
    ("free memory", ["VECS 64=9000:0000 > NUL"], []),
    ("a resident program (the watch)", [], ["WPROBE WATCH"]),
    ("0000:0000", ["VECS 64=0000:0000 > NUL"], []),
]


@case
def stale_vector(paths):
    for what, before, then in STALE_VECTORS:
        for shell in SHELLS:
            s = Watched(paths, shell, "gg.dat menu_choice=1\n", before=before, then=then)
            check(s.out == b"" and s.errorlevel == b"", f"[{shell}] {what}: the shell did not end cleanly",
                  s.context())
            check(names(s.log) == STARTUP[shell] + ["gg.dat"], f"[{shell}] {what}: module order {names(s.log)}",
                  s.context())
            rows = s.starts()
            check([r[1] for r in rows] == names(s.log), f"[{shell}] {what}: not one line per module start",
                  s.context())


# How a module ended, when not by an exit code of its own through the
# watch: INT 20h, INT 27h, a ^C read by a console call (where the machine
# reads it), a critical error answered Abort and Ctrl-C as DOS ends a
# program past the watch (made by WPROBE's hook below it: no machine here
# raises a critical error without a key pressed), an EXEC DOS refused,
# and the UMB link left changed; and a Ctrl-Break left pending (the ^C
# key, and the BIOS's flag), told to the module that left it.
@case
def ends(paths):
    # (shell, LEAVE, fli.dat's line, how the start after it may end besides cleanly, lines before WATCH)
    ctrl_c = watch_traits()["ctrl_c"]
    below = ["WPROBE HOOK"]
    rows = [("gameshel", "T", "exit code 0", "", []), ("quickshl", "R", "exit code 0 resident", "", []),
            # FreeDOS ends the next program on the pending break
            ("gameshel", "K", "exit code 0 1 keys Ctrl-Break pending", " ended by Ctrl-C 0 keys" if ctrl_c else "",
             []),
            *([("gameshel", "C", "exit code 0 ended by Ctrl-C", "", [])] if ctrl_c else []),
            ("quickshl", "A", "exit code 0 ended by a critical error", "", below),
            ("gameshel", "Q", "exit code 0 ended by Ctrl-C", "", below),
            # ended past the watch after a child of its own ended (WATCH, resident already: 4C01h)
            ("quickshl", "WA", "exit code 0 ended by a critical error", "", below),
            ("gameshel", "WR", "exit code 0 resident", "", [])]
    for shell, leave, expected, next_end, before in rows:
        s, fli, after = leftover_session(paths, shell, leave, before=before)
        check(fli == expected, f"[{shell}] LEAVE={leave}: {fli!r}, not {expected!r}", s.context())
        check(re.fullmatch(rf"\d+ gg\.dat exit code 0({re.escape(next_end)}|( \w+ \d+->\d+)*)", after),
              f"[{shell}] LEAVE={leave}: the start after it: {after!r}", s.context())
    files, status = refused_module_files("gam.dat")
    for shell in SHELLS:
        s = Watched(paths, shell, "gg.dat#1 team_a=1 opponent_a=2\ngg.dat#4 menu_choice=1\n",
                    modules=[m for m in MODULES if m != "gam.dat"], **files)
        gam = [line for line in s.lines if " gam.dat " in line]
        check(len(gam) == 1 and gam[0].endswith(" gam.dat not started, DOS error " + status.decode()),
              f"[{shell}] the refused start: {gam}", s.context())
    if watch_traits()["umb"]:
        s = Watched(paths, "quickshl", "fli.dat umblink=1\ngg.dat menu_choice=1\n")
        fli = [line for line in s.lines if " fli.dat " in line]
        check(len(fli) == 1 and fli[0].endswith(" exit code 0 UMB link 00h->01h"), f"the UMB link: {fli}",
              s.context())


# A critical error answered Abort ends the module, and the watch says so
# whatever DOS's 4Dh tells (FreeDOS's gives type 0): it stands between DOS
# and the handler in force, here the module's own (LEFTOVER J: the
# letters).  Each answer to a critical error as DOS raises one (WPROBE
# HOOK below the watch) and, on FreeDOS, to a real one: QEMU's second
# floppy drive, empty.  (FreeCOM's own handler does not take keys put in
# the BIOS buffer before it asks: it waits, so no case answers it.)
# (LEAVE's small letters: the answers in turn; the words after the exit code)
CRITICAL_ANSWERS = [("a", " ended by a critical error"), ("rf", ""), ("i", ""), ("f", "")]


@case
def critical_error(paths):
    ways = [("P", ["WPROBE HOOK"])]
    if Drive.machine.name == "freedos":
        ways.append(("D", []))
        Drive.machine.empty_b = True
    for raise_, before in ways:
        for answers, words in CRITICAL_ANSWERS:
            leave = "J" + raise_ + answers
            s, fli, after = leftover_session(paths, "quickshl", leave, before=before)
            what = f"LEAVE={leave} ({'a real drive' if raise_ == 'D' else 'as DOS raises it'})"
            check(fli == "exit code 0" + words, f"{what}: {fli!r}", s.context())
            check(re.fullmatch(r"\d+ gg\.dat exit code 0( \w+ \d+->\d+)*", after),
                  f"{what}: the start after it: {after!r}", s.context())


# The exit code of an end that went past the watch is read with 4Dh, which
# clears it on FreeDOS; the watch puts it back for the parent's own 4Dh.
@case
def exit_code_kept(paths):
    codes = {"R": "0300", **({"C": "0100"} if watch_traits()["ctrl_c"] else {})}
    with Drive("watch-code") as d:
        for name, key in (("WATCH", "watch"), ("WPROBE", "probe"), ("LEFTOVER", "leftover")):
            d.put(name + ".COM", paths[key])
        lines = ["WATCH > NUL"]
        for leave in codes:
            lines += [f"SET LEAVE={leave}", f"WPROBE END > {leave}.TXT"]
        d.run(lines)
        got = {leave: (d.read(f"{leave}.TXT") or b"").decode().strip() for leave in codes}
        report = (d.read("WATCH.TXT") or b"").decode().splitlines()
    check(got == {leave: f"code={code}" for leave, code in codes.items()}, f"the parent's 4Dh: {got}", report)
    check(len(report) == len(codes) and all("LEFTOVER.COM exit code 0 " in line for line in report),
          f"the starts were not watched: {report}")


# WATCH after another resident program hooked INT 21h above it: it is
# found through INT 2Fh, so a second WATCH installs nothing (one line per
# start) and OFF and ON switch the first.
@case
def second_watch(paths):
    with Drive("watch-second") as d:
        for name, key in (("WATCH", "watch"), ("WPROBE", "probe"), ("DIRTY", "dirty")):
            d.put(name + ".COM", paths[key])
        d.run(["WATCH > NUL", "DIRTY 0", "WATCH > W2.TXT", "WATCH OFF > W3.TXT", "WPROBE STACK > NUL",
               "WATCH ON > W4.TXT", "WPROBE STACK > NUL"])
        said = [(d.read(n) or b"").decode() for n in ("W2.TXT", "W3.TXT", "W4.TXT")]
        report = (d.read("WATCH.TXT") or b"").decode().splitlines()
    check("resident already" in said[0] and "is off" in said[1] and "is on" in said[2], f"WATCH said {said}")
    check(report == ["1 WPROBE.COM exit code 0"], f"the starts after it: {report}")


# WATCH OFF, WATCH ON and WATCH run by a module from inside its own
# watched start: each says what it did, and OFF holds from the next start.
@case
def from_inside(paths):
    for shell, leave, said, watched_after in (("gameshel", "ONW", ["is off", "is on", "resident already"], True),
                                              ("quickshl", "O", ["is off"], False)):
        s = Watched(paths, shell, "gg.dat menu_choice=1\n", modules=[m for m in MODULES if m != "fli.dat"],
                    extra_files=[("fli.dat", paths["leftover"])], leave=leave)
        out = (s.out or b"").decode()
        at = [out.find(w) for w in said]
        check(all(a >= 0 for a in at) and at == sorted(at), f"[{shell}] LEAVE={leave}: {out!r}", s.context())
        starts = len(STARTUP[shell]) + 1
        check(len(s.lines) == (starts if watched_after else starts - 1) and " fli.dat " in s.lines[starts - 2],
              f"[{shell}] LEAVE={leave}: the lines after it", s.context())


# The caller's flags reach the handler below the watch, not the watch's
# own: WPROBE's hook answers with the flags it was given, for a call made
# with all the arithmetic flags set and with none, by a program (the
# shell's own road through the watch) and by a module.
@case
def flags_passed_on(paths):
    with Drive("watch-flags") as d:
        d.put("WATCH.COM", paths["watch"])
        d.put("WPROBE.COM", paths["probe"])
        d.run(["WPROBE HOOK", "WATCH > NUL", "WPROBE STACK > F.TXT"])
        text = (d.read("F.TXT") or b"").decode()
        report = (d.read("WATCH.TXT") or b"").decode()
    check("flags=08D5,0000,08D5,0000" in text.split(), f"the flags the hook below was given: {text!r}")
    check(report.startswith("1 WPROBE.COM exit code 0"), f"the probe's start was not watched: {report!r}")


# What the contract allows, measured: the bytes written below SP by an
# ordinary call, by a module start, and in the module by an ordinary call
# and by the first that makes the watch note the drive, with and without
# the watch; the watch's memory block and how many blocks it owns.
# The bytes the watch may add to each, measured with it (DOSBox: call 2,
# exec 26, child 4, note 4; FreeDOS: 0, 16, 0, 0) and 4 more.
STACK_ALLOWED = {"call": 2 + 4, "exec": 26 + 4, "child": 4 + 4, "note": 4 + 4}
RESIDENT_ALLOWED = 4608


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
        check(int(with_[k]) <= int(without[k]) + STACK_ALLOWED[k],
              f"{k}: {with_[k]} bytes with the watch, {without[k]} without")
    check(report.startswith("1 WPROBE.COM exit code 0"), f"the probe's start was not watched: {report!r}")
    size, blocks = int(figures["M.TXT"]["size"]), int(figures["M.TXT"]["blocks"])
    check(blocks == 1, f"the watch owns {blocks} blocks: its environment was not freed")
    check(size <= RESIDENT_ALLOWED, f"the watch keeps {size} bytes resident")
    check("resident already" in text["W2.TXT"], f"a second WATCH: {text['W2.TXT']!r}")


# What a module gets with the watch and without it (printed for the
# README), and an MZ fli.dat that asks for a minimum that fits only
# without the watch: its line says so with both sizes, and what the
# watch says it takes is what the module gets less.  One that fits in
# neither way gets DOS's error.
def fli_session(paths, watch, fli, leave=""):
    return Watched(paths, "gameshel", "gg.dat menu_choice=1\n", modules=[m for m in MODULES if m != "fli.dat"],
                   extra_files=[("fli.dat", fli)], leave=leave, watch=watch)


@case
def room(paths):
    got = {watch: fli_session(paths, watch, paths["leftover"], leave="S").room for watch in (False, True)}
    cost = got[False] - got[True]
    print(f"bytes fli.dat gets: {got[False]} without the watch, {got[True]} with it ({cost} less)")
    check(got[False] and got[True] and 0 < cost <= 16384, f"the room a module gets: {got}")
    paras = got[False] // 16 - 17 - 64  # 1 KB less than there is without the watch, with its image and PSP
    fits = mz_image(paras, paras)
    s = fli_session(paths, False, fits)
    check(names(s.log) == STARTUP["gameshel"][:2] + ["gg.dat"], f"without the watch: {names(s.log)}", s.context())
    s = fli_session(paths, True, fits)
    # short by 1 KB less than the watch takes, less the environment's copy,
    # which DOS takes first and gives back when it refuses
    m = re.fullmatch(r"3 fli\.dat not started: needs (\d+) bytes more than DOS has with the watch resident "
                     r"\((\d+) bytes\)", s.lines[2] if len(s.lines) == 3 else "")
    check(m and int(m.group(2)) == cost and cost - 1024 - 512 <= int(m.group(1)) <= cost - 1024,
          f"fits only without the watch, which takes {cost} bytes", s.context())
    s = fli_session(paths, True, mz_image(got[False] // 16, got[False] // 16))
    check(len(s.lines) == 3 and s.lines[2] == "3 fli.dat not started, DOS error 8",
          "too large without the watch as well", s.context())


# A resident program below the watch that calls DOS from its own INT 21h
# hook (each of the calls the watch takes its note on, changing nothing)
# comes back in at the watch: while it writes the line, while it gives
# its block back, and while the module runs.  fli.dat (LEFTOVER.COM)
# makes none of those calls itself.  The session must end, with one line
# a start and DOS's chain of memory blocks whole.
REENTRY_CALLS = ("0E", "3B", "58", "33", "2E")
REENTRY_POINTS = {"report": "40", "give_back": "49", "module": "4C"}


def reentry(where):
    def run(paths):
        for call in REENTRY_CALLS:
            s, fli, after = leftover_session(paths, "quickshl", "", before=[f"REENTER {call} {REENTRY_POINTS[where]}"],
                                             after=["WPROBE MEM > MEM.TXT"])
            what = f"INT 21h {call}h from below on {REENTRY_POINTS[where]}h"
            check(s.out == b"" and s.errorlevel == b"", f"{what}: the shell did not end cleanly", s.context())
            check(names(s.log) == ["cred.dat", "gg.dat"], f"{what}: module order {names(s.log)}", s.context())
            rows = s.starts()
            check([r[1] for r in rows] == ["cred.dat", "fli.dat", "gg.dat"], f"{what}: not one line a start",
                  s.context())
            check(fli == "exit code 0", f"{what}: fli.dat's line {fli!r}", s.context())
            check("chain=ok" in s.mem, f"{what}: DOS's memory blocks after the session: {s.mem!r}", s.context())
    return run


for _where in REENTRY_POINTS:
    CASES["reentry_" + _where] = reentry(_where)


# Every case runs on FreeDOS too but these, each for the reason given.
FREEDOS_LEFT_OUT = {}


def machine_cases(machine):
    return shell_cases.machine_cases(machine, CASES, FREEDOS_LEFT_OUT)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--machine", choices=WATCH_TRAITS, default="dosbox")
    ap.add_argument("--list", action="store_true")
    ap.add_argument("--paths", action="append", help="repeatable: the files are merged")
    ap.add_argument("case", nargs="?")
    args = ap.parse_args()
    cases = machine_cases(args.machine)
    if args.list:
        print("\n".join(cases))
        return 0
    if args.case not in cases:
        ap.error(f"no case {args.case} on {args.machine}")
    if args.machine == "freedos":
        Drive.machine = Freedos()
    return shell_cases.run_case(CASES, args.case, args.paths)


if __name__ == "__main__":
    sys.exit(main())
