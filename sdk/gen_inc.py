#!/usr/bin/env python3
"""Writes param_block.inc, the NASM view of param_block.h, from the
header's own struct definitions and numeric macros.

  gen_inc.py param_block.h param_block.inc

Every member line of every typedef'd struct becomes a local label of its
own size; a line it cannot read stops the build rather than drop a field.
"""
import sys

from launchkit.param_block import fail, parse


def render(consts, structs, source):
    out = ["; The parameter block for NASM, generated from %s at build time." % source,
           "; Do not edit: change the header and rebuild.", ""]
    width = max(len(n) for n, _ in consts)
    for name, value in consts:
        out.append("%-*s equ %s" % (width, name, value))
    for name, members in structs:
        out += ["", "struc %s" % name]
        width = max(len(f) for f, *_ in members) + 2
        for field, typ, unit, n, res, n_text in members:
            if res is None:  # an array of an earlier struct
                what = "resb %s_size" % typ + ("" if n == 1 else " * %s" % n_text)
            else:
                what = "%s %s" % (res, n_text)
            out.append("    %-*s %s" % (width, "." + field + ":", what))
        out.append("endstruc")
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) != 3:
        fail("usage: gen_inc.py HEADER OUTPUT")
    header, output = sys.argv[1:]
    with open(header) as f:
        consts, structs = parse(f.read())
    text = render(consts, structs, header.replace("\\", "/").rsplit("/", 1)[-1])
    with open(output, "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()
