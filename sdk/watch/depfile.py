#!/usr/bin/env python3
"""Makes NASM's dependency file usable: the NASM on Debian 12 (2.16.01)
lists the included files only in its dependency pass (-M -MG), and then
by the name each %include gives, not where it was found.  Each name is
looked up in the -I folders, in their order, as NASM does.

    depfile.py RAW.d OUT.d DIR...
"""
import os
import sys


def main(raw, out, *dirs):
    with open(raw) as f:
        target, _, deps = f.read().replace("\\\n", " ").partition(" : ")
    found = []
    for name in deps.split():
        if not os.path.isabs(name) and not os.path.exists(name):
            name = next((os.path.join(d, name) for d in dirs if os.path.exists(os.path.join(d, name))), name)
        found.append(os.path.abspath(name))
    with open(out, "w") as f:
        f.write(f"{target.strip()}: " + " ".join(p.replace(" ", "\\ ") for p in found) + "\n")


if __name__ == "__main__":
    main(*sys.argv[1:])
