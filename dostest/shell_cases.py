#!/usr/bin/env python3
"""DOSBox and FreeDOS cases for the real GAMESHEL.EXE and QUICKSHL.EXE.

    shell_cases.py [--machine freedos] --list
    shell_cases.py [--machine freedos] --paths dosbox_paths.json CASE

Each case runs both shells, each in a fresh temporary C: drive, with the
module fixture (MODULE.COM) copied under the module names.  The machine is
DOSBox unless --machine says FreeDOS; a case fails when its machine's tools
are missing.
"""
import argparse
import json
import sys
import time

from dosbox_run import MODULES, Drive, DosboxError, Freedos, mz_image, parse_log

MSG_NO_EMS = (b"Pitchcraft ERROR MESSAGE #2.\r\nNo EMS Driver Found.\r\nTo run Pitchcraft Glorymen ,\r\n"
              b"you require at least 1024 Kbytes of EMS.\r\n"
              b"Look in your dos manual and insert the relevant lines in your config.sys\r\n\r\n")


def msg_ems_short(digits):
    return (b"Pitchcraft ERROR MESSAGE #3.\r\nTo run Pitchcraft you require at least 1024 Kbytes of LIM EMS.\r\n"
            b"At the moment you only have " + digits + b" Kbytes available \r\n"
            b"Allocate more EMS in your CONFIG.SYS\r\n\r\n")


MSG_NO_MEMORY = b"Not Enough Memory, Check your MEM"
TAIL = "0E" + "20" * 13 + "0D"
FCBS = "00" * 12 + "," + "00" * 12
# What vector 64h holds before the shell starts: in the BIOS's ROM, so in
# no memory block on either machine.
PRESET_VECTOR = "F000:5678"

SHELLS = ("gameshel", "quickshl")
STARTUP = {"gameshel": ["cred.dat", "lan.dat", "fli.dat"], "quickshl": ["cred.dat", "fli.dat"]}
CASES = {}


def case(fn):
    CASES[fn.__name__] = fn
    return fn


# What the cases expect where the machines differ:
# - EMS: DOSBox has its own; FreeDOS has no memory manager, so a case that
#   wants EMS there loads the fake driver with 64 pages first.
# - A program EXEC refuses: DOSBox refuses a zero-byte file with 5 (and never
#   reports 11, bad format: it loads any MZ header it is given).  FreeDOS
#   runs a zero-byte file as a program, which may hang or come back having
#   done nothing; a folder of the module's name is refused with 2 there.
# - An EXE too large to load: FreeDOS adds the minimum allocation to the
#   image size in 16 bits, so 0xFFFF wraps and loads; 0xA000 does not fit.
# - The other drive a module can leave current: DOSBox's Z:, FreeDOS's A:.
# - The soak: QEMU makes far fewer module starts a second than DOSBox.
MACHINE_TRAITS = {
    "dosbox": dict(ems_lines=[], refused=("file", b"5"), too_large=0xFFFF, other_drive="Z", soak_starts=199),
    "freedos": dict(ems_lines=["FAKEEMS 64"], refused=("folder", b"2"), too_large=0xA000, other_drive="A",
                    soak_starts=100),
}


def traits():
    return MACHINE_TRAITS[Drive.machine.name]


def refused_module_files(module):
    """Session arguments that lay `module` out as a program EXEC refuses, and the status it gives."""
    kind, status = traits()["refused"]
    return (dict(folders=[module]) if kind == "folder" else dict(extra_files=[(module, b"")])), status


class Failure(Exception):
    pass


def check(cond, what, *context):
    if not cond:
        raise Failure("\n".join([what] + [str(c) for c in context]))


def names(runs):
    return [r["name"].lower() for r in runs]


class Session:
    """One shell run: modules, script and what it left behind.  With
    `dirty` set, DIRTY.COM goes resident after the `before` lines (so after
    FAKEEMS) and claims that many bytes of stack on every call."""

    dirty = None

    def __init__(self, paths, shell, modules=MODULES, script="", extra_files=(), ems=True, before=(), after=(),
                 folders=()):
        self.shell = shell
        self.exe = shell.upper() + ".EXE"
        with Drive(shell) as d:
            d.put(self.exe, paths[shell])
            d.put("VECS.COM", paths["vecs"])
            d.put("FAKEEMS.COM", paths["fakeems"])
            d.put("DIRTY.COM", paths["dirty"])
            d.put_modules(paths["module"], modules)
            for name, data in extra_files:
                d.put(name, data=data)
            for name in folders:
                d.put_folder(name)
            d.put("SCRIPT.TXT", data=script.encode())
            resident = [f"DIRTY {self.dirty}"] if self.dirty is not None else []
            ems_lines = traits()["ems_lines"] if ems else []
            self.seconds = d.run(["SET FIXMARK=1", *ems_lines, *before, *resident,
                                  f"VECS 64={PRESET_VECTOR} > V1.TXT",
                                  f"{self.exe} > OUT.TXT",
                                  "IF ERRORLEVEL 1 ECHO NONZERO > EL.TXT",
                                  *after,
                                  "VECS > V2.TXT"], ems=ems)
            self.out = d.read("OUT.TXT")
            self.log = parse_log(d.read("LOG.TXT"))
            self.has_log = d.path("LOG.TXT") is not None
            # DOSBox opens the redirection even when the IF is false.
            self.errorlevel = (d.read("EL.TXT") or b"").strip()
            self.before = self._vecs(d.read("V1.TXT"))
            self.after = self._vecs(d.read("V2.TXT"))
            self.dumps = {n: d.read(n) for n in ("IMG.BIN", "WATCH.TXT")}

    @staticmethod
    def _vecs(data):
        check(data is not None, "VECS.COM left no output")
        return dict(w.split("=") for w in data.decode().split())

    def context(self):
        return f"[{self.shell}] out={self.out!r} modules={names(self.log)}"

    def expect_clean_end(self):
        """Exit code 0 and vector 64h as before the shell."""
        check(self.out is not None, "the shell's output file is missing", self.context())
        check(self.errorlevel == b"", "exit code was not 0", self.context())
        check(self.after["v64"] == PRESET_VECTOR, f"vector 64h is {self.after['v64']} after the shell",
              self.context())

    def expect_every_start_sane(self):
        """What every module start receives: tail, FCBs, environment, the same vector."""
        check(self.log, "no module ran", self.context())
        vec = self.log[0]["vec"]
        check(vec != PRESET_VECTOR, "vector 64h not installed", self.context())
        for r in self.log:
            where = f"start {r['start']} {r['name']}"
            check(r["tail"][:30] == TAIL, f"{where}: command tail {r['tail']}", self.context())
            check(r["fcb"] == FCBS, f"{where}: default FCBs {r['fcb']}", self.context())
            check(r["env"] == 1, f"{where}: environment is not a copy of the shell's", self.context())
            check(r["vec"] == vec, f"{where}: vector 64h {r['vec']}, first start saw {vec}", self.context())
            check("bad" not in r and "guard" not in r, f"{where}: fixture complaint {r}", self.context())


def expect_order(s, expected):
    check(names(s.log) == expected, f"[{s.shell}] module order\n got      {names(s.log)}\n expected {expected}",
          s.context())


def expect_fields(s, name, rows, keys):
    """rows: per start of module `name`, a tuple of the values of `keys`."""
    starts = [r for r in s.log if r["name"].lower() == name]
    got = [tuple(r[k] for k in keys) for r in starts]
    check(got == rows, f"[{s.shell}] {name} runs saw {keys}\n got      {got}\n expected {rows}")


# A whole session: start-up, menu, qf.dat, calib.exe, a fixture with a
# replay and a deciding run, a second fixture, cu.dat back to the menu, quit.
H, V, F2H, F2V = 5, 7, 9, 11
FULL_SCRIPT = f"""
cred.dat#1 module_result=0
gg.dat#1 menu_choice=2
gg.dat#2 calibrate_request=1
calib.exe#1 calibrate_request=0
gg.dat#3 team_a={H} opponent_a={V} team_b={F2H} opponent_b={F2V} must_decide=1 two_fixtures=1
gg.dat#3 fixture1_tally1=1 fixture1_tally2=1 fixture2_tally1=0 fixture2_tally2=0 fixture2_control=0x44
gg.dat#3 fixture2_marker=0 side1_attr1=0x11 side2_attr1=0x21 side1_attr2=0x12 side2_attr2=0x22
gg.dat#3 side1_attr3=0x13 side2_attr3=0x23
gam.dat#7 fixture2_tally1=3
cu.dat#1 module_result=1
gg.dat#8 menu_choice=1
"""
FULL_TAIL = ["gg.dat", "qf.dat", "gg.dat", "calib.exe", "gg.dat",
             "gg.dat", "gam.dat", "gg.dat", "gam.dat", "gam.dat", "gam.dat", "gam.dat",
             "gg.dat", "gam.dat", "gg.dat", "gam.dat", "cu.dat", "gg.dat"]
FULL_ORDER = {"gameshel": ["cred.dat", "lan.dat", "fli.dat"] + FULL_TAIL,
              "quickshl": ["cred.dat", "fli.dat"] + FULL_TAIL}
GAM_KEYS = ("fixture_number", "second_half", "replay", "decider", "side1_team", "side2_team",
            "fixture_home", "fixture_away", "side1_attr1", "side2_attr1", "side1_attr3", "side2_attr3",
            "fixture2_marker", "fixture_control", "prematch_mode")
A1, A2 = (0x11, 0x21, 0x13, 0x23), (0x21, 0x11, 0x23, 0x13)  # attributes travel with their team
FULL_GAM = [
    (1, 0, 0, 0, H, V, H, V, *A1, 0, 0x31, 1),
    (1, 1, 0, 0, V, H, H, V, *A2, 0, 0x31, 1),
    (1, 0, 1, 0, H, V, H, V, *A1, 0, 0x31, 1),  # replay, no pre-match run before it
    (1, 1, 1, 0, V, H, H, V, *A2, 0, 0x31, 1),
    (1, 0, 1, 1, H, V, H, V, *A1, 0, 0x31, 1),  # deciding run
    (2, 0, 0, 0, F2H, F2V, F2H, F2V, *A1, 2, 0x44, 1),
    (2, 1, 0, 0, F2V, F2H, F2H, F2V, *A2, 2, 0x44, 1),
]
GG_KEYS = ("prematch_mode", "menu_choice", "fixture_number", "second_half", "side1_team", "side2_team")
FULL_GG = [
    (0, 0, 0, 0, 2, 0), (0, 0, 0, 0, 2, 0), (0, 0, 0, 0, 2, 0),  # menu, again after qf.dat, after calib.exe
    (1, 0, 0, 0, H, V),          # pre-match before fixture 1: loop fields not yet written
    (1, 0, 1, 1, V, H),          # pre-match before the second run
    (1, 0, 1, 0, F2H, F2V),      # pre-match before fixture 2 still sees fixture 1's number
    (1, 0, 2, 1, F2V, F2H),
    (0, 0, 2, 1, F2V, F2H),      # menu after cu.dat
]


@case
def full_session(paths):
    for shell in SHELLS:
        s = Session(paths, shell, script=FULL_SCRIPT)
        s.expect_clean_end()
        s.expect_every_start_sane()
        check(s.out == b"", "the shell printed something", s.context())
        expect_order(s, FULL_ORDER[shell])
        expect_fields(s, "gam.dat", FULL_GAM, GAM_KEYS)
        expect_fields(s, "gg.dat", FULL_GG, GG_KEYS)
        expect_fields(s, "qf.dat", [(2,)], ("menu_choice",))
        expect_fields(s, "cu.dat", [(2, 1, 0, 0)], ("fixture_number", "second_half", "replay", "decider"))


# cred.dat leaving 1, then results straight from the menu with fixture 1
# marked as not played: res.dat runs and the menu follows.
@case
def startup_and_direct_results(paths):
    script = ("cred.dat module_result=1\n"
              "gg.dat#1 module_result=0 direct_results=1 fixture1_tally1=99 team_a=3 opponent_a=4\n"
              "gg.dat#2 menu_choice=1\n")
    order = {"gameshel": ["cred.dat", "gg.dat", "res.dat", "gg.dat"],
             "quickshl": ["cred.dat", "fli.dat", "gg.dat", "res.dat", "gg.dat"]}
    for shell in SHELLS:
        s = Session(paths, shell, script=script)
        s.expect_clean_end()
        s.expect_every_start_sane()
        check(s.out == b"", "the shell printed something", s.context())
        expect_order(s, order[shell])
        # Fixture 1's setup took effect although the fixture was skipped.
        expect_fields(s, "res.dat", [(3, 4, 3, 4, 0)],
                      ("side1_team", "side2_team", "fixture_home", "fixture_away", "prematch_mode"))


# cu.dat leaving 0 plays the fixtures again without a menu run; leaving 2
# goes back to the start-up modules, which skip_intro then leaves out; a
# gam.dat leaving 1 abandons the fixture for the menu.
@case
def cu_results_and_skip_intro(paths):
    script = ("gg.dat#1 team_a=1 opponent_a=2 fixture1_tally1=1 fixture1_tally2=0 must_decide=1\n"
              "cu.dat#2 module_result=2\n"
              "cred.dat#2 module_result=0\n"
              "gg.dat#6 skip_intro=1\n"
              "cu.dat#3 module_result=2\n"
              "gam.dat#7 module_result=1\n"
              "gg.dat#11 menu_choice=1\n")
    fixture = ["gg.dat", "gam.dat", "gg.dat", "gam.dat"]
    startup = STARTUP
    for shell in SHELLS:
        s = Session(paths, shell, script=script)
        s.expect_clean_end()
        s.expect_every_start_sane()
        check(s.out == b"", "the shell printed something", s.context())
        expect_order(s, startup[shell] + ["gg.dat"] + fixture + ["cu.dat"] + fixture + ["cu.dat"]
                     + startup[shell] + ["gg.dat"] + fixture + ["cu.dat"]
                     + ["gg.dat"] + ["gg.dat", "gam.dat"] + ["gg.dat"])
        menu_runs = [r["n"] for r in s.log if r["name"] == "GG.DAT" and r["prematch_mode"] == 0]
        check(menu_runs == [1, 6, 9, 11], f"[{shell}] menu runs of gg.dat: {menu_runs}", s.context())


@case
def block_image(paths):
    with open(paths["block_image"], "rb") as f:
        image = f.read()
    check(len(image) == 1029, "the host image is not 1029 bytes")
    for shell in SHELLS:
        s = Session(paths, shell, script="#1 dump=IMG.BIN\ngg.dat menu_choice=1\n")
        s.expect_clean_end()
        got = s.dumps["IMG.BIN"]
        check(got is not None, "the first module wrote no dump", s.context())
        diff = [i for i in range(1029) if got[i] != image[i]]
        check(not diff, f"[{shell}] block at the first start differs at offsets "
              + ", ".join(f"+0x{i:03X}: {got[i]:02X} not {image[i]:02X}" for i in diff[:12]))


# Status characters only: no module prints anything itself.
@case
def missing_modules(paths):
    printed = {"gameshel": b"222", "quickshl": b"22"}
    for shell in SHELLS:
        s = Session(paths, shell, modules=["gg.dat"], script="gg.dat menu_choice=1\n")
        s.expect_clean_end()
        check(s.out == printed[shell], f"[{shell}] expected {printed[shell]!r}", s.context())
        expect_order(s, ["gg.dat"])
        # Nothing ran before the menu, so it sees the block as it started.
        check(s.log[0]["menu_choice"] == 0 and s.log[0]["module_result"] == 0, "block changed", s.context())


@case
def menu_missing(paths):
    for shell in SHELLS:
        s = Session(paths, shell, modules=[])
        s.expect_clean_end()
        startup = b"222" if shell == "gameshel" else b"22"
        # The failed menu start shows its status like any other first.
        expected = startup + b"2" + b"Cannot start gg.dat, DOS error 2\r\n"
        check(s.out == expected, f"[{shell}] expected {expected!r}", s.context())
        check(not s.has_log, "a module ran", s.context())


# A module EXEC refuses shows its status and the flow goes on.
@case
def refused_module(paths):
    files, status = refused_module_files("fli.dat")
    for shell in SHELLS:
        s = Session(paths, shell, modules=[m for m in MODULES if m != "fli.dat"], script="gg.dat menu_choice=1\n",
                    **files)
        s.expect_clean_end()
        check(s.out == status, f"[{shell}] expected {status!r}", s.context())
        check(names(s.log)[-1:] == ["gg.dat"], "the flow did not go on to the menu", s.context())


@case
def module_too_large(paths):
    for shell in SHELLS:
        s = Session(paths, shell, modules=[m for m in MODULES if m != "fli.dat"],
                    extra_files=[("fli.dat", mz_image(min_alloc=traits()["too_large"]))],
                    script="gg.dat menu_choice=1\n")
        s.expect_clean_end()
        check(s.out == MSG_NO_MEMORY, f"[{shell}] expected {MSG_NO_MEMORY!r}", s.context())
        startup = ["cred.dat", "lan.dat"] if shell == "gameshel" else ["cred.dat"]
        expect_order(s, startup)


# A module that moves vector 64h: the shell points it home again at the
# next exchange of sides rather than copying the block over foreign memory.
@case
def vector_moved(paths):
    script = ("gg.dat#1 team_a=1 opponent_a=2\n"
              "gam.dat#1 movevec=0x9000\n"
              "gg.dat#3 checkfill=0x9000\n"
              "cu.dat#1 module_result=1\n"
              "gg.dat#4 menu_choice=1\n")
    for shell in SHELLS:
        s = Session(paths, shell, script=script)
        s.expect_clean_end()
        s.expect_every_start_sane()
        check(s.out == b"", "the shell printed something", s.context())
        expect_order(s, STARTUP[shell] + ["gg.dat", "gg.dat", "gam.dat", "gg.dat", "gam.dat", "cu.dat", "gg.dat"])
        gam1 = [r for r in s.log if r["name"] == "GAM.DAT"][0]
        check(gam1.get("moved") == 1, "the fixture did not move the vector", s.context())
        home = s.log[0]["vec"]
        after = [r for r in s.log if r["start"] > gam1["start"]]
        check(after and all(r["vec"] == home for r in after),
              "vector 64h not pointed home: " + str([r["vec"] for r in after]), s.context())
        gg3 = [r for r in s.log if r["name"] == "GG.DAT"][2]
        check(gg3.get("fill") == 1, "the shell wrote over the memory the vector was moved to", s.context())
        check(gg3["side1_team"] == 2 and gg3["second_half"] == 1, "sides not exchanged", s.context())


# 15 keystrokes (all the BIOS buffer holds) waiting when the shell starts:
# the first module finds none.  The same keys are still there for a module
# started twice without the shell, so the shell is what flushed them.
@case
def keyboard_flushed(paths):
    with open(paths["module"], "rb") as f:
        checker = f.read()
    for shell in SHELLS:
        s = Session(paths, shell, script="gg.dat menu_choice=1\n", extra_files=[("KEYCHK.COM", checker)],
                    before=["VECS KEYS > NUL", "KEYCHK", "KEYCHK"])
        s.expect_clean_end()
        check(names(s.log)[:3] == ["keychk.com", "keychk.com", "cred.dat"], "unexpected order", s.context())
        check(s.log[0]["keys"] == 1 and s.log[1]["keys"] == 1, "keys were not waiting before the shell",
              s.context())
        s.log = s.log[2:]
        s.expect_every_start_sane()
        check(all(r["keys"] == 0 for r in s.log),
              "a module found keys waiting: " + str([(r["name"], r["keys"]) for r in s.log]), s.context())


# EMS start-up checks: (autoexec before the shell, DOSBox EMS on, expected
# output or None for "passes and the flow starts", expected fake-driver
# counters after the shell).
EMS_CASES = {
    "ems_dosbox": ([], True, None, None),
    "ems_none": ([], False, MSG_NO_EMS, None),
    "ems_zero_vector": (["VECS 67=0000:0000 > NUL"], False, MSG_NO_EMS, None),
    "ems_fake_64": (["FAKEEMS 64"], False, None,
                    dict(free="0040", live="0000", c41="0001", c43="0001", last43="0040", c44="0004",
                         maps="05AF", mapbad="0000", c45="0001", c42="0000")),
    "ems_fake_63": (["FAKEEMS 63"], False, msg_ems_short(b"1008"),
                    dict(c41="0001", c43="0001", last43="0040", c42="0001", c44="0000", c45="0000")),
    "ems_fake_40": (["FAKEEMS 40"], False, msg_ems_short(b" 640"), None),
    "ems_fake_1": (["FAKEEMS 1"], False, msg_ems_short(b" 016"), None),
    "ems_fake_0": (["FAKEEMS 0"], False, msg_ems_short(b" 000"), None),
    "ems_fake_refused": (["FAKEEMS 64 FAILALLOC"], False, msg_ems_short(b"1024"),
                         dict(live="0000", c42="0001", c45="0000")),
    "ems_fake_refused_nocount": (["FAKEEMS 64 FAILALLOC FAILCOUNT"], False, MSG_NO_EMS,
                                 dict(live="0000", c43="0001", c42="0001", c45="0000")),
    "ems_fake_noframe": (["FAKEEMS 64 NOFRAME"], False, MSG_NO_EMS,
                         dict(c41="0001", c42="0000", c43="0000", c44="0000", c45="0000")),
}


def ems_case(name, before, ems, expected, counters):
    def run(paths):
        for shell in SHELLS:
            s = Session(paths, shell, script="gg.dat menu_choice=1\n", ems=ems, before=before)
            s.expect_clean_end()
            if expected is None:
                check(s.out == b"", "the check did not pass silently", s.context())
                check(names(s.log)[:1] == ["cred.dat"] and names(s.log)[-1] == "gg.dat",
                      "the flow did not start", s.context())
            else:
                check(s.out == expected, f"[{shell}] expected {expected!r}", s.context())
                check(not s.has_log, "a module ran after a failed check", s.context())
            for key, value in (counters or {}).items():
                check(s.after.get(key) == value, f"[{shell}] fake driver {key}={s.after.get(key)}, expected {value}",
                      s.after)
    run.__name__ = name
    return run


for _name, _args in EMS_CASES.items():
    CASES[_name] = ems_case(_name, *_args)


# A module that leaves the machine changed costs nothing: the flow is the
# one a well-behaved module would have given, every start finds the block,
# the strategy and the link as the first one did, and so does AFTER.COM (the
# module fixture once more) when the shell has ended.  Upper memory only
# makes a module that needs more than the upper memory fail to load, so
# fli.dat is one.  FreeDOS has no upper memory: it refuses the link and
# loads such a module low anyway, so there the strategy every start logs
# is what shows the shell put it back.  (the culprit's script, autoexec
# lines before the shell, extra files)
BIG_MODULE = ("fli.dat", mz_image(min_alloc=0x3000))
LEFT_CASES = {
    "left_vector_rom": ("cred.dat setvec=F000:0000\n", [], []),
    "left_vector_zero": ("cred.dat setvec=0000:0000\n", [], []),
    "left_subfolder": ("fli.dat cd=SUB\n", ["MD SUB"], []),
    "left_other_drive": ("fli.dat drive={other_drive}\n", [], []),
    "left_upper_memory_only": ("cred.dat umblink=1 strategy=0x41\ngg.dat umblink=1 strategy=0x41\n", [],
                               [BIG_MODULE]),
}


def left_case(name, culprit, before, extra):
    def run(paths):
        with open(paths["module"], "rb") as f:
            checker = f.read()
        for shell in SHELLS:
            s = Session(paths, shell, modules=[m for m in MODULES if m not in dict(extra)],
                        script=culprit.format(**traits()) + "gg.dat menu_choice=1\n", before=before,
                        extra_files=[*extra, ("AFTER.COM", checker)], after=["AFTER"])
            s.expect_clean_end()
            check(s.out == b"", "the shell printed something", s.context())
            check(names(s.log)[-1:] == ["after.com"], "AFTER.COM did not run after the shell", s.context())
            found = s.log[0]
            for r in s.log:
                check((r["strat"], r["link"]) == (found["strat"], found["link"]),
                      f"[{shell}] start {r['start']} {r['name']}: strategy {r['strat']:04X} link {r['link']:02X}, "
                      f"the first start found {found['strat']:04X} {found['link']:02X}", s.context())
            s.log = s.log[:-1]
            if "setvec" in culprit:
                check(s.log[0].get("moved") == 1, "cred.dat did not move the vector", s.context())
            s.expect_every_start_sane()
            startup = [m for m in STARTUP[shell] if m not in dict(extra)]
            expect_order(s, startup + ["gg.dat"])
    run.__name__ = name
    return run


for _name, _args in LEFT_CASES.items():
    CASES[_name] = left_case(_name, *_args)


# The menu, the match and cu.dat decide where the flow goes next: one that
# cannot start ends the shell with its name and status, exit code 0, vector
# 64h as found.  gam.dat is refused, cu.dat missing.  (module, the starts
# before it, refused rather than missing)
CANNOT_START_CASES = {
    "cannot_start_gam": ("gam.dat", ["gg.dat", "gg.dat"], True),
    "cannot_start_cu": ("cu.dat", ["gg.dat", "gg.dat", "gam.dat", "gg.dat", "gam.dat"], False),
}


def cannot_start_case(name, module, ran, refused):
    def run(paths):
        files, status = refused_module_files(module) if refused else ({}, b"2")
        for shell in SHELLS:
            s = Session(paths, shell, modules=[m for m in MODULES if m != module],
                        script="gg.dat#1 team_a=1 opponent_a=2\ngg.dat#4 menu_choice=1\ncu.dat module_result=1\n",
                        **files)
            s.expect_clean_end()
            s.expect_every_start_sane()
            expected = status + b"Cannot start " + module.encode() + b", DOS error " + status + b"\r\n"
            check(s.out == expected, f"[{shell}] expected {expected!r}", s.context())
            expect_order(s, STARTUP[shell] + ran)
    run.__name__ = name
    return run


for _name, _args in CANNOT_START_CASES.items():
    CASES[_name] = cannot_start_case(_name, *_args)


# Many module starts in one run: the menu and qf.dat in turn, then quit;
# on DOSBox until just below the module fixture's 200-start guard.
@case
def soak(paths):
    for shell in SHELLS:
        loops = (traits()["soak_starts"] - len(STARTUP[shell]) - 1) // 2
        script = f"gg.dat menu_choice=2\ngg.dat#{loops + 1} menu_choice=1\n"
        s = Session(paths, shell, script=script)
        s.expect_clean_end()
        s.expect_every_start_sane()
        check(s.out == b"", "the shell printed something", s.context())
        expect_order(s, STARTUP[shell] + ["gg.dat", "qf.dat"] * loops + ["gg.dat"])


# The probe shows the resident hook at work, so the cases over it cannot
# pass for want of a changed register: without it nothing changes.  Its
# two calls in a row show the halves set, not flipped back; the carry of
# a call a hook above passes on is the machine's own with the hook too.
@case
def dirty_probe(paths):
    claim = 1024
    no_driver = ["VECS 67=0000:0000 > NUL"]
    bare_cf = None
    for before, resident in (([], []), ([], [f"DIRTY {claim}"]), (no_driver, [f"DIRTY {claim}"])):
        with Drive("probe") as d:
            d.put("DIRTY.COM", paths["dirty"])
            d.put("VECS.COM", paths["vecs"])
            d.run([*before, *resident, "DIRTY PROBE > P.TXT"])
            text = (d.read("P.TXT") or b"").decode()
        *words, cf = text.split() or [""]
        got = {words[i].split("=")[0]: dict(w.split("=") for w in words[i:i + 3]) for i in range(0, len(words), 3)}
        ints = ["i21", "i10"] if before else ["i21", "i10", "i67"]
        check(list(got) == ints and cf.startswith("cf="), f"probe {before} {resident}: {text!r}")
        for key in ints:
            want = "FF" if resident else "00"
            deep = int(got[key]["deep"], 16)
            check(got[key][key] == want, f"probe {resident}: {key}={got[key][key]}, expected {want}")
            check(got[key]["low"] == "Y", f"probe {resident}: {key} did not keep the low halves: {text!r}")
            check(deep >= claim if resident else deep <= 64, f"probe {resident}: {key} wrote {deep} bytes deep")
        bare_cf = bare_cf or cf
        check(cf == bare_cf, f"probe {resident}: {cf} from a chained call, the machine alone gives {bare_cf}")


# The shell's gateways themselves over the hook: each keeps ESI, EDI and
# EBP whole and clears ESP's upper half.  The compiled code keeps nothing
# in EDI or EBP across an INT today, so no session would show a gateway
# that lost them.
@case
def gateway_dirty(paths):
    with Drive("gateway") as d:
        d.put("DIRTY.COM", paths["dirty"])
        d.put("GATEWAY.COM", paths["gateway"])
        d.run(["DIRTY 1024", "GATEWAY > G.TXT"])
        text = (d.read("G.TXT") or b"").decode()
    got = dict(w.split("=") for w in text.split())
    check(set(got) >= {"i21", "i10"} and set(got.values()) == {"00"},
          f"a gateway lost registers (1 ESI, 2 EDI, 4 EBP, 8 ESP's upper half): {text!r}")


# The cases that matter again over the hook, with 1024 bytes claimed.
DIRTY_CLAIM = 1024
DIRTY_CASES = ["full_session", "missing_modules", "module_too_large", "vector_moved", "soak", *EMS_CASES,
               "left_vector_rom", "left_subfolder", "left_other_drive", "left_upper_memory_only", "cannot_start_gam"]


def dirty_case(base):
    def run(paths):
        Session.dirty = DIRTY_CLAIM
        try:
            CASES[base](paths)
        finally:
            Session.dirty = None
    return run


for _base in DIRTY_CASES:
    CASES[_base + "_dirty"] = dirty_case(_base)


# Every case runs on FreeDOS too but these, each for the reason given.
FREEDOS_LEFT_OUT = {
    "ems_dosbox": "DOSBox's own EMS driver; FreeDOS has none (the fake driver's cases stand for it)",
    "ems_dosbox_dirty": "the same, over the hook",
}


def machine_cases(machine, cases=CASES, left_out=FREEDOS_LEFT_OUT):
    """Every case runs on DOSBox; FreeDOS runs all but those left out, which must name cases that exist."""
    if machine == "dosbox":
        return list(cases)
    unknown = [c for c in left_out if c not in cases]
    if unknown:
        raise SystemExit(f"FreeDOS leaves out cases that do not exist: {', '.join(unknown)}")
    return [c for c in cases if c not in left_out]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--machine", choices=MACHINE_TRAITS, default="dosbox")
    ap.add_argument("--list", action="store_true")
    ap.add_argument("--paths")
    ap.add_argument("case", nargs="?")
    args = ap.parse_args()
    if args.list:
        print("\n".join(machine_cases(args.machine)))
        return 0
    if args.case not in machine_cases(args.machine):
        ap.error(f"no case {args.case} on {args.machine}")
    if args.machine == "freedos":
        Drive.machine = Freedos()
    return run_case(CASES, args.case, args.paths)


def run_case(cases, name, paths_files):
    """Runs one case over the paths in the JSON file (or files, merged);
    prints ok or FAIL and gives the exit status."""
    paths = {}
    for paths_file in [paths_files] if isinstance(paths_files, str) else paths_files:
        with open(paths_file) as f:
            paths.update(json.load(f))
    started = time.monotonic()
    try:
        cases[name](paths)
    except (Failure, DosboxError) as e:
        print(f"FAIL {name}: {e}")
        return 1
    print(f"ok {name} ({time.monotonic() - started:.1f} s)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
