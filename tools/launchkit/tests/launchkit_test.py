#!/usr/bin/env python3
"""launchkit's own checks.

    launchkit_test.py order        a session script's module order, per shell
    launchkit_test.py import_path  no script of the tree edits Python's import path: PYTHONPATH says it
"""
import os
import re
import sys

from launchkit import facts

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
    checks = {"order": order, "import_path": import_path}
    if len(sys.argv) != 2 or sys.argv[1] not in checks:
        sys.exit("usage: launchkit_test.py " + "|".join(checks))
    faults = checks[sys.argv[1]]()
    print("FAIL:\n  " + "\n  ".join(faults) if faults else "as expected")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
