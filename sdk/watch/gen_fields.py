#!/usr/bin/env python3
"""Writes the tables of the block's members by name, from the same reading
of param_block.h that makes param_block.inc: watch_fields.inc for the
watch, or with --cpp a C++ list for the programs that show and set fields
by name (the module simulator, the DOSBox cases' module fixture).

  gen_fields.py param_block.h watch_fields.inc
  gen_fields.py --cpp param_block.h param_block_fields.h

The C++ list is PARAM_BLOCK_FIELDS(X): X(name) for each byte or word of
ParamBlock in the order of the struct, leaving out arrays, structs and
the area_ members (bytes of no known use).

The watch's table:
One entry per member, in the order of the struct:
  db length        of the whole entry, so a walk can pass over it
  dw end           the member's end, from the start of its struct
  db flags         bits 0-5: the element's size; 40h: an array, 80h: a struct
  [db count]       with 40h
  [dw table]       with 80h: the member struct's own table
  db name          the last byte with bit 7 set
and a 0 byte after the last member.  Names are short: a byte N below 20h
stands for piece N, found through the word table `pieces`; the pieces
are those that save the most bytes, each ending like a name.  A struct
larger than 63 bytes, an array of more than 255 elements or a member of
another width stops the build rather than be reported wrongly.
"""
import os
import sys

from launchkit.param_block import fail, parse


def pieces_for(names, limit=31):
    """Greedy: add the piece that shortens the names most, while one does."""
    chosen = []

    def size(pieces):
        return sum(len(encode(n, pieces)) for n in names) + sum(len(p) for p in pieces)

    while len(chosen) < limit:
        subs = {n[i:j] for n in names for i in range(len(n)) for j in range(i + 2, len(n) + 1)}
        best = min(sorted(subs), key=lambda p: size(chosen + [p]))
        if size(chosen + [best]) >= size(chosen):
            break
        chosen.append(best)
    return chosen


def encode(name, pieces):
    """The name as bytes: the longest piece wherever one fits."""
    out, i = [], 0
    while i < len(name):
        fits = [k for k, p in enumerate(pieces) if name.startswith(p, i)]
        if fits:
            k = max(fits, key=lambda k: len(pieces[k]))
            out.append(k + 1)
            i += len(pieces[k])
        else:
            out.append(ord(name[i]))
            i += 1
    return out


def db(codes):
    codes = codes[:-1] + [codes[-1] | 0x80]
    return "    db " + ", ".join("0x%02X" % c for c in codes)


def render(structs, source):
    names = [m[0] for _, members in structs for m in members]
    pieces = pieces_for(names)
    out = ["; The block's members for WATCH.COM, generated from %s at build time." % source,
           "; Do not edit: change the header and rebuild.", ""]
    for name, members in structs:
        out.append("fields_%s:" % name)
        end = 0
        for field, typ, unit, n, res, _ in members:
            if not field.isascii() or not field.isidentifier():
                fail("%s.%s: not a plain name" % (name, field))
            struct = res is None
            if not struct and unit not in (1, 2):
                fail("%s.%s: the watch reports bytes and words only" % (name, field))
            if unit > 63 or n > 255:
                fail("%s.%s: too large for the watch's table" % (name, field))
            end += unit * n
            flags = unit | (0x40 if n > 1 else 0) | (0x80 if struct else 0)
            code = encode(field, pieces)
            head = ["0x%02X" % flags] + (["%d" % n] if n > 1 else [])
            length = 3 + len(head) + 2 * struct + len(code)
            if length > 255:
                fail("%s.%s: the name is too long for the watch's table" % (name, field))
            out.append("    db %d\n    dw %d\n    db %s" % (length, end, ", ".join(head)))
            if struct:
                out.append("    dw fields_%s" % typ)
            out.append(db(code) + " ; " + field)
        out.append("    db 0")
    out.append("pieces:")
    out += ["    dw piece_%d" % (k + 1) for k in range(len(pieces))]
    for k, p in enumerate(pieces):
        out.append("piece_%d:" % (k + 1))
        out.append(db([ord(c) for c in p]) + " ; " + p)
    return "\n".join(out) + "\n"


def render_cpp(structs, source):
    fields = []
    for field, typ, unit, n, res, _ in dict(structs)["ParamBlock"]:
        if res is None or n > 1 or field.startswith("area_"):
            continue
        if unit not in (1, 2):
            fail("ParamBlock.%s: the programs read bytes and words only" % field)
        fields.append(field)
    out = ["// The block's named fields, generated from %s at build time." % source,
           "// Do not edit: change the header and rebuild.",
           "#pragma once",
           "#define PARAM_BLOCK_FIELDS(X) \\"]
    out += ["    X(%s)%s" % (field, " \\" if i + 1 < len(fields) else "") for i, field in enumerate(fields)]
    return "\n".join(out) + "\n"


def main():
    args = sys.argv[1:]
    cpp = args[:1] == ["--cpp"]
    if cpp:
        args = args[1:]
    if len(args) != 2:
        fail("usage: gen_fields.py [--cpp] HEADER OUTPUT")
    header, output = args
    with open(header) as f:
        _, structs = parse(f.read())
    if "ParamBlock" not in dict(structs):
        fail("no ParamBlock in %s" % header)
    text = (render_cpp if cpp else render)(structs, os.path.basename(header))
    with open(output, "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()
