#!/usr/bin/env python3
"""Size and stack report for the DOS shell builds.

    shell_report.py NAME EXE ELF SYMS SU_DIR PARAGRAPHS [NAME EXE ELF SYMS SU_DIR PARAGRAPHS ...]

For each build: MZ header size, load module size, uninitialised data, the
offset of the block in the image, the stack and the guard gap below it,
the deepest stack the shell itself can reach (-fstack-usage frames over
the call graph that objdump shows, with the pushes of the services and
the frame of the INT they make), and the room that leaves for interrupt
handlers.  Frames include the return address.  Fails past the two real
limits: less than 1024 bytes of handler room, or a PSP, image, data,
guard gap and stack that do not fit the PARAGRAPHS the shell keeps.  The
load module's size is reported, not limited: it only has to fit that
budget.
"""
import re
import subprocess
import sys
from pathlib import Path

# Pushes inside assembly, which the compiler's frame sizes miss; a gateway
# counts its return address and the three registers it keeps.
ASM_PUSHES = {"dos_exec": 4, "far_copy": 4, "dos_resize_memory": 4,
              "int21_gateway": 16, "int10_gateway": 16, "int67_gateway": 16}
# The interrupt frame the CPU pushes on the shell's stack; everything a
# handler pushes after it is the handler's own.
INT_FRAME = 6

HANDLER_ROOM = 1024
PSP_BYTES = 0x100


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
    if not args or len(args) % 6:
        raise SystemExit(__doc__)
    for i in range(0, len(args), 6):
        name, exe, elf, syms, su_dir, paragraphs = args[i:i + 6]
        data = Path(exe).read_bytes()
        header = int.from_bytes(data[8:10], "little") * 16
        load = len(data) - header
        symbols = {}
        for line in Path(syms).read_text().splitlines():
            parts = line.split()
            if len(parts) == 3:
                symbols[parts[2]] = int(parts[0], 16)
        bss = symbols["__bss_end"] - symbols["__bss_start"]
        stack = symbols["__stack_top"] - symbols["__stack_bottom"]
        gap = symbols["__stack_bottom"] - symbols["__bss_end"]
        depth, path = deepest("shell_main", call_graph(elf), frames(su_dir))
        own = depth + INT_FRAME
        room = stack - own
        need, keeps = PSP_BYTES + symbols["__stack_top"], int(paragraphs, 0) * 16
        print(f"{name}: header {header} bytes, load module {load} bytes, "
              f"uninitialised data {bss} bytes, ParamBlock at image offset 0x{symbols['param_block']:04X}")
        print(f"{name}: stack {stack} bytes over a {gap}-byte guard gap; the shell's own deepest use {own} bytes "
              f"with the INT frame: {' > '.join(path)}")
        print(f"{name}: room for interrupt handlers {room} bytes (at least {HANDLER_ROOM}); "
              f"PSP, image, data, guard gap and stack {need} of the {keeps} bytes the shell keeps")
        over = [what for what, bad in (("the handler room", room < HANDLER_ROOM), ("the memory budget", need > keeps))
                if bad]
        if over:
            print(f"{name}: over the limit: {', '.join(over)}")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
