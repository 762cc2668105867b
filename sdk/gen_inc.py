#!/usr/bin/env python3
"""Writes param_block.inc, the NASM view of param_block.h, from the
header's own struct definitions and numeric macros.

  gen_inc.py param_block.h param_block.inc

Every member line of every typedef'd struct becomes a local label of its
own size; a line it cannot read stops the build rather than drop a field.
"""
import re
import sys

WIDTHS = {"uint8_t": 1, "int8_t": 1, "char": 1, "uint16_t": 2, "int16_t": 2,
          "uint32_t": 4, "int32_t": 4}
RES = {1: "resb", 2: "resw", 4: "resd"}

STRUCT = re.compile(r"typedef\s+struct\s+(?:\w+\s+)*?(\w+)\s*\{(.*?)\}\s*(\w+)\s*;", re.S)
MEMBER = re.compile(r"(\w+)\s+(\w+)\s*(?:\[\s*(\w+)\s*\])?\s*;")
DEFINE = re.compile(r"^#define\s+(\w+)\s+(0[xX][0-9A-Fa-f]+|\d+)\b", re.M)


def fail(why):
    sys.exit("gen_inc.py: " + why)


def parse(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    consts = DEFINE.findall(text)
    known = dict((name, int(value, 0)) for name, value in consts)
    sizes = {}
    structs = []
    for tag, body, name in STRUCT.findall(text):
        if tag != name:
            fail("struct %s is typedef'd as %s" % (tag, name))
        members = []
        for stmt in filter(None, (s.strip() for s in body.split(";"))):
            m = MEMBER.fullmatch(stmt + ";")
            if not m:
                fail("%s: cannot read member %r" % (name, stmt))
            typ, field, count = m.groups()
            if typ in WIDTHS:
                unit, res = WIDTHS[typ], RES[WIDTHS[typ]]
            elif typ in sizes:
                unit, res = sizes[typ], None
            else:
                fail("%s.%s: unknown type %s" % (name, field, typ))
            if count is None:
                n, n_text = 1, "1"
            elif count.isdigit():
                n, n_text = int(count), count
            elif count in known:
                n, n_text = known[count], count
            else:
                fail("%s.%s: unknown count %s" % (name, field, count))
            members.append((field, typ, unit, n, res, n_text))
        sizes[name] = sum(unit * n for _, _, unit, n, _, _ in members)
        structs.append((name, members))
    if not structs or len(structs) != len(re.findall(r"\bstruct\b", text)):
        fail("every struct must be a typedef struct NAME { ... } NAME; found %d of %d"
             % (len(structs), len(re.findall(r"\bstruct\b", text))))
    return consts, structs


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
