#!/usr/bin/env python3
"""launchkit's own checks.

    launchkit_test.py order        a session script's module order, per shell
    launchkit_test.py module_names the reader of module_names.h, and the header's nine names
    launchkit_test.py skip         a missing tool skips a test, and fails it under CI, naming the tool
    launchkit_test.py path_without a PATH of links but to some programs: absolute, relative, unreadable, duplicate
    launchkit_test.py import_path  no script of the tree edits Python's import path: PYTHONPATH says it
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

from launchkit import facts
from launchkit.path_without import path_without

ROOT = facts.ROOT

# (script, order under GAMESHEL.EXE, order under QUICKSHL.EXE)
ORDERS = [
    ("cred.dat module_result=0\nlan.dat?\nfli.dat\n",
     ["cred.dat", "lan.dat", "fli.dat"], ["cred.dat", "fli.dat"]),
    ("# gg.dat in a note\n\n   \ngg.dat menu_choice=1\n# the end\n", ["gg.dat"], ["gg.dat"]),
    ("CU.DAT?\nGam.Dat fixture1_tally1=1\n", ["cu.dat", "gam.dat"], ["cu.dat", "gam.dat"]),
    # Without "?" a line stands in the order, as a start the shell must make.
    ("lan.dat\n", ["lan.dat"], ["lan.dat"]),
]


def order():
    faults = []
    for script, full, quick in ORDERS:
        for is_quick, want in ((False, full), (True, quick)):
            got = facts.session_order(script, is_quick)
            if got != want:
                faults.append("%r (quick=%s): %s, expected %s" % (script, is_quick, got, want))
    return faults


# (the macro's lines, the names read or the words of the error)
HEADERS = [
    ('#define MODULE_NAMES(X) \\\n    X(gg, "gg.dat") \\\n    X(calib,"calib.exe")\n', ["GG.DAT", "CALIB.EXE"]),
    ('#define MODULE_NAMES(X) X(gg, "gg.dat")\n', "no #define MODULE_NAMES(X)"),
    # A line the reader cannot take would drop a name: it is named instead.
    ('#define MODULE_NAMES(X) \\\n    X(gg, "gg.dat") \\\n    X(qf, qf.dat)\n', "cannot read 'X(qf, qf.dat)'"),
    ('#define MODULE_NAMES(X) \\\n    X(gg, "gg.dat") X(qf, "qf.dat") \\\n    X(cu, "cu.dat")\n',
     "cannot read 'X(gg, \"gg.dat\") X(qf, \"qf.dat\") \\\\'"),
]


def module_names():
    faults = []
    for text, want in HEADERS:
        try:
            got = facts.module_names(text)
        except ValueError as e:
            got = str(e)
        if got != want and not (isinstance(want, str) and want in got):
            faults.append("%r: %r, expected %r" % (text, got, want))
    names = facts.MODULES
    bad = [n for n in names if not re.fullmatch(r"[A-Z0-9_]{1,8}\.[A-Z]{3}", n)]
    if len(names) != 9 or len(set(names)) != 9 or bad:
        faults.append("module_names.h gives %s (not DOS names: %s)" % (names, bad))
    return faults


# (tools asked for, CI, exit code, words said)
SKIPS = [
    (["sh"], None, 0, ""),
    (["sh", "no-such-tool-here"], None, 77, "no-such-tool-here is not installed: skipping"),
    (["no-such-tool-here"], "", 77, "no-such-tool-here is not installed: skipping"),
    (["sh", "no-such-tool-here", "nor-this-one"], "1", 1,
     "FAIL: no-such-tool-here and nor-this-one are not installed, and CI runs every road"),
    (["no-such-tool-here"], "true", 1, "FAIL: no-such-tool-here is not installed"),
]


def skip():
    faults = []
    for tools, ci, code, words in SKIPS:
        env = {k: v for k, v in os.environ.items() if k != "CI"}
        if ci is not None:
            env["CI"] = ci
        r = subprocess.run([sys.executable, "-m", "launchkit.skip", *tools], env=env, capture_output=True, text=True)
        if r.returncode != code or words not in r.stdout or (not words and r.stdout):
            faults.append("%s with CI=%r: exit %d, said %r" % (tools, ci, r.returncode, r.stdout))
    return faults


# (PATH, relative to the work folder, or "rel" from it as the current
# folder; hidden names; links: name -> program; folders a hidden one is in)
PATHS = [
    ("/abs/a:/abs/b", {"dosbox"}, {"hello": "a/hello", "node": "b/node"}, ["a"]),
    # The first of a name wins, as the shell's search does; hidden ones
    # are passed over wherever they stand.
    ("/abs/b:/abs/a", {"node", "dosbox"}, {"hello": "b/hello"}, ["a", "b"]),
    ("rel/a:/abs/b", {"node"}, {"hello": "a/hello", "dosbox": "a/dosbox"}, ["b"]),
    # Not there, a file in a folder's place, an empty entry.
    ("/abs/gone::/abs/a/hello:/abs/b", set(), {"hello": "b/hello", "node": "b/node"}, []),
]


def path_without_cases():
    faults = []
    work = tempfile.mkdtemp(prefix="path_without-")
    try:
        for folder, programs in (("a", ["hello", "dosbox"]), ("b", ["hello", "node"])):
            os.makedirs(os.path.join(work, folder, "sub"))
            for name in programs + ["notes"]:
                with open(os.path.join(work, folder, name), "w") as f:
                    f.write("#!/bin/sh\n")
                os.chmod(os.path.join(work, folder, name), 0o644 if name == "notes" else 0o755)
        here = os.getcwd()
        os.chdir(work)
        try:
            for path, hidden, links, hidden_in in PATHS:
                bin_dir = os.path.join(work, "bin")
                got_in = path_without(bin_dir, hidden, path.replace("/abs/", work + "/").replace("rel/", ""))
                got = {n: os.path.relpath(os.path.realpath(os.path.join(bin_dir, n)), work) for n in os.listdir(bin_dir)}
                dangling = [n for n in os.listdir(bin_dir) if not os.path.isabs(os.readlink(os.path.join(bin_dir, n)))]
                want_in = [os.path.join(work, f) for f in hidden_in]
                if got != links or got_in != want_in or dangling:
                    faults.append("%s without %s: %s (relative: %s), hidden in %s"
                                  % (path, sorted(hidden), got, dangling, got_in))
        finally:
            os.chdir(here)
    finally:
        shutil.rmtree(work)
    return faults


def import_path():
    """Python files and ./play, outside build trees (a folder with a CMakeCache.txt) and npm's."""
    faults = []
    for folder, dirs, files in os.walk(ROOT):
        dirs[:] = [d for d in dirs if d not in (".git", "node_modules")
                   and not os.path.exists(os.path.join(folder, d, "CMakeCache.txt"))]
        for name in files:
            path = os.path.join(folder, name)
            if not (name.endswith(".py") or path == os.path.join(ROOT, "play")):
                continue
            with open(path, errors="replace") as f:
                for n, line in enumerate(f, 1):
                    if re.search(r"\bsys\s*\.\s*path\b", line):
                        faults.append("%s:%d: %s" % (os.path.relpath(path, ROOT), n, line.strip()))
    return faults


def main():
    checks = {"order": order, "module_names": module_names, "skip": skip, "path_without": path_without_cases,
              "import_path": import_path}
    if len(sys.argv) != 2 or sys.argv[1] not in checks:
        sys.exit("usage: launchkit_test.py " + "|".join(checks))
    faults = checks[sys.argv[1]]()
    print("FAIL:\n  " + "\n  ".join(faults) if faults else "as expected")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
