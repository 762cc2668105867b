"""The one reader of param_block.h: its typedef'd structs, member by member,
and its numeric macros.  What it cannot read stops the caller (the build's
generators) rather than drop a field."""
import os
import re
import sys

WIDTHS = {"uint8_t": 1, "int8_t": 1, "char": 1, "uint16_t": 2, "int16_t": 2,
          "uint32_t": 4, "int32_t": 4}
RES = {1: "resb", 2: "resw", 4: "resd"}

STRUCT = re.compile(r"typedef\s+struct\s+(?:\w+\s+)*?(\w+)\s*\{(.*?)\}\s*(\w+)\s*;", re.S)
MEMBER = re.compile(r"(\w+)\s+(\w+)\s*(?:\[\s*(\w+)\s*\])?\s*;")
DEFINE = re.compile(r"^#define\s+(\w+)\s+(0[xX][0-9A-Fa-f]+|\d+)\b", re.M)


def fail(why):
    """Ends the running generator, named in the message."""
    sys.exit("%s: %s" % (os.path.basename(sys.argv[0]), why))


def parse(text):
    """(consts, structs): consts as [(name, value text)]; structs as
    [(name, [(field, type, unit, count, NASM res or None for a struct,
    count as written)])], in the header's order."""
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


def read(path):
    with open(path) as f:
        return parse(f.read())


def member_names(path):
    """Every member name of the header's structs."""
    return {member[0] for _, members in read(path)[1] for member in members}
