#!/usr/bin/env python3
"""Size and stack report for the DOS shell builds.

    shell_report.py NAME EXE ELF SYMS SU_DIR [NAME EXE ELF SYMS SU_DIR ...]

For each build: MZ header size, load module size, uninitialised data, the
offset of the block in the image, and the deepest stack the shell itself
can reach, from -fstack-usage frames over the call graph that objdump
shows.  Frames include the return address.  Fails only past the hard
limits: a load module above 4096 bytes or a shell stack above 256.
"""
import re
import subprocess
import sys
from pathlib import Path

# Pushes inside inline assembly, which the compiler's frame sizes miss.
ASM_PUSHES = {"dos_exec": 4, "far_copy": 4, "dos_resize_memory": 4, "bios_set_video_mode": 4}
# What an INT 21h call adds on the caller's stack: the interrupt frame and
# the registers DOS saves before switching to its own stack.
INT_FRAME = 6 + 18

LOAD_LIMIT, LOAD_TARGET = 4096, 3584
STACK_LIMIT, STACK_TARGET = 256, 128


def ident(name):
    """Bare function name of a demangled symbol or a .su entry."""
    name = name.split(" [clone")[0]
    name = name.split("(")[0]
    name = name.split(" ")[-1]
    return name.split("::")[-1].split(".")[0]


def frames(su_dir):
    sizes = {}
    for su in Path(su_dir).rglob("*.su"):
        for line in su.read_text().splitlines():
            fields = line.split("\t")
            if len(fields) >= 2:
                func = fields[0].split(":", 3)[-1]
                sizes[ident(func)] = max(sizes.get(ident(func), 0), int(fields[1]))
    return sizes


def call_graph(elf):
    out = subprocess.run(["objdump", "-d", "-C", "-M", "i8086", "--no-show-raw-insn", elf], check=True, capture_output=True,
                         text=True).stdout
    graph, current = {}, None
    for line in out.splitlines():
        head = re.match(r"^[0-9a-f]+ <(.+)>:$", line)
        if head:
            current = ident(head.group(1))
            graph.setdefault(current, set())
            continue
        call = re.search(r"\b(call|jmp)\w*\s+[0-9a-f]+ <([^>+]+)>", line)
        if call and current and ident(call.group(2)) != current:
            graph[current].add(ident(call.group(2)))
    return graph


def deepest(func, graph, sizes, seen=()):
    if func in seen:
        raise SystemExit(f"recursion through {func}: stack depth unbounded")
    own = sizes.get(func, 0) + ASM_PUSHES.get(func, 0)
    below = [deepest(c, graph, sizes, seen + (func,)) for c in graph.get(func, ())]
    best = max(below, default=(0, []))
    return own + best[0], [func] + best[1]


def main(args):
    failed = False
    for i in range(0, len(args), 5):
        name, exe, elf, syms, su_dir = args[i:i + 5]
        data = Path(exe).read_bytes()
        header = int.from_bytes(data[8:10], "little") * 16
        load = len(data) - header
        symbols = {}
        for line in Path(syms).read_text().splitlines():
            parts = line.split()
            if len(parts) == 3:
                symbols[parts[2]] = int(parts[0], 16)
        bss = symbols["__bss_end"] - symbols["__bss_start"]
        depth, path = deepest("shell_main", call_graph(elf), frames(su_dir))
        print(f"{name}: header {header} bytes, load module {load} bytes (target {LOAD_TARGET}, limit {LOAD_LIMIT}), "
              f"uninitialised data {bss} bytes, stack 256 bytes, ParamBlock at image offset "
              f"0x{symbols['param_block']:04X}")
        print(f"{name}: deepest shell stack {depth} bytes (target {STACK_TARGET}), "
              f"{depth + INT_FRAME} with an INT 21h frame: {' > '.join(path)}")
        if load > LOAD_LIMIT or depth + INT_FRAME > STACK_LIMIT:
            print(f"{name}: over the limit")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
