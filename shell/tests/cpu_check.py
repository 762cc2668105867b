#!/usr/bin/env python3
"""The processor check at the shell's entry, read back from the built files.

    cpu_check.py code SHELL.EXE SHELL.SYM ...
        From _start to cpu_message every byte is an 8086 instruction, the
        jumps in it lead only to the refusal or past the message, and the
        message is one $-terminated line that names the 80386.
    cpu_check.py refusal dosbox_paths.json GAMESHELL.SYM QUICKSHELL.SYM
        Each shell started at cpu_refuse under DOSBox, as an 8086 or 286
        would reach it: the message, exit code 0, vector 64h as it was and
        no EMS call, no module.
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

from dosbox_run import DosboxError
from shell_cases import SHELLS, Failure, Session

# Everything the 8086 has, as objdump names it.  The first opcode byte is
# checked as well, since some names (push, imul, shl) also cover 186/386 forms.
I8086 = set("""
aaa aad aam aas adc add and call cbtw clc cld cli cltd cmc cmp cmps cmpsb cmpsw cwtl cwtd daa das
dec div hlt idiv imul in inc int int3 into iret jae ja jbe jb jcxz je jge jg jle jl jmp jne jno jnp
jns jo jp js lahf lcall lds lea les ljmp lods lodsb lodsw loop loope loopne lret mov movs movsb
movsw mul neg nop not or out pop popf push pushf rcl rcr ret rol ror sahf sar sbb scas scasb
scasw shl shr stc std sti stos stosb stosw sub test wait xchg xlat xor
""".split())
PREFIXES = {0x26, 0x2E, 0x36, 0x3E, 0xF0, 0xF2, 0xF3}
# 0x0F (two-byte opcodes, 286 and later), 0x60-0x6F (pusha, bound, FS/GS,
# operand and address size, push/imul immediate, ins/outs), shifts by an
# immediate count, enter/leave.
NOT_8086 = {0x0F, 0xC0, 0xC1, 0xC8, 0xC9} | set(range(0x60, 0x70))


def symbols(path):
    out = {}
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 3:
                out[parts[2]] = int(parts[0], 16)
    return out


def load_module(exe):
    with open(exe, "rb") as f:
        data = f.read()
    if data[:2] != b"MZ":
        raise Failure(f"{exe}: no MZ header")
    return data, int.from_bytes(data[8:10], "little") * 16


def disassemble(code, start, stop):
    """(offset, bytes, mnemonic, operands) for each instruction in [start, stop)."""
    with tempfile.NamedTemporaryFile(suffix=".bin") as f:
        f.write(code)
        f.flush()
        text = subprocess.run(["objdump", "-D", "-b", "binary", "-m", "i8086", "-w",
                               f"--start-address={start}", f"--stop-address={stop}", f.name],
                              check=True, capture_output=True, text=True).stdout
    rows = []
    for line in text.splitlines():
        m = re.match(r"\s*([0-9a-f]+):\t((?:[0-9a-f]{2} )+)\s*\t?(\S*)\s*(.*)$", line)
        if m:
            rows.append((int(m.group(1), 16), bytes.fromhex(m.group(2)), m.group(3), m.group(4)))
    return rows


def check_code(exe, sym):
    s = symbols(sym)
    for name in ("_start", "cpu_refuse", "cpu_message", "cpu_ok"):
        if name not in s:
            raise Failure(f"{sym}: symbol {name} missing")
    start, refuse, message, ok = s["_start"], s["cpu_refuse"], s["cpu_message"], s["cpu_ok"]
    if not start < refuse < message < ok:
        raise Failure(f"symbols out of order: _start {start:#x} cpu_refuse {refuse:#x} "
                      f"cpu_message {message:#x} cpu_ok {ok:#x}")
    data, header = load_module(exe)
    if int.from_bytes(data[0x14:0x16], "little") != start:
        raise Failure("the header does not start the program at _start")
    code = data[header:]
    rows = disassemble(code, start, message)
    if not rows or rows[0][0] != start or rows[-1][0] + len(rows[-1][1]) != message:
        raise Failure(f"the instructions do not fill {start:#x}..{message:#x} exactly")
    faults = []
    for i, (at, raw, name, operands) in enumerate(rows):
        if i and at != rows[i - 1][0] + len(rows[i - 1][1]):
            faults.append(f"{at:#x}: gap before this instruction")
        k = 0
        while k < len(raw) - 1 and raw[k] in PREFIXES:
            k += 1
        if raw[k] in NOT_8086 or name not in I8086:
            faults.append(f"{at:#x}: {raw.hex(' ')}  {name} {operands}: not an 8086 instruction")
        if name.startswith("j") or name in ("call", "loop", "loope", "loopne"):
            target = int(operands.split()[0], 16) if operands.startswith("0x") else None
            if target not in (refuse, ok):
                faults.append(f"{at:#x}: {name} {operands} leads neither to cpu_refuse nor to cpu_ok")
            if at >= refuse:
                faults.append(f"{at:#x}: {name} in the refusal path")
    text = code[message:ok]
    if not (text.endswith(b"\r\n$") and text.count(b"$") == 1 and text.count(b"\n") == 1
            and text.count(b"\r") == 1 and b"80386" in text and text[:-3].isascii()):
        faults.append(f"the message {text!r} is not one $-terminated line naming the 80386")
    if faults:
        raise Failure(f"{os.path.basename(exe)}:\n  " + "\n  ".join(faults))
    print(f"{os.path.basename(exe)}: entry check {refuse - start} bytes ({start:#x}..{refuse:#x}), "
          f"refusal path {message - refuse} bytes of code and {ok - message} of message, "
          f"{ok - start} bytes in all, {len(rows)} instructions, all 8086")


def check_refusal(paths_file, syms):
    with open(paths_file) as f:
        paths = json.load(f)
    with tempfile.TemporaryDirectory() as tmp:
        for shell, sym in zip(SHELLS, syms):
            s = symbols(sym)
            data, header = load_module(paths[shell])
            patched = bytearray(data)
            patched[0x14:0x16] = s["cpu_refuse"].to_bytes(2, "little")
            path = os.path.join(tmp, shell + ".exe")
            with open(path, "wb") as f:
                f.write(patched)
            message = data[header + s["cpu_message"]:header + s["cpu_ok"] - 1]  # without the '$'
            run = Session(dict(paths, **{shell: path}), shell, ems=False, before=["FAKEEMS 64"])
            if run.out != message:
                raise Failure(f"[{shell}] printed {run.out!r}, expected {message!r}")
            run.expect_clean_end()
            if run.has_log:
                raise Failure(f"[{shell}] a module ran after the refusal")
            calls = {k: v for k, v in run.after.items() if re.fullmatch(r"c4[0-5]", k)}
            if len(calls) != 6 or any(v != "0000" for v in calls.values()):
                raise Failure(f"[{shell}] the EMS driver was called: {run.after}")
            print(f"[{shell}] refused with {message!r}, exit code 0, vector 64h and EMS untouched")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("mode", choices=["code", "refusal"])
    p.add_argument("files", nargs="+")
    a = p.parse_args()
    try:
        if a.mode == "code":
            if not a.files or len(a.files) % 2:
                p.error("code needs pairs of EXE and SYM")
            for exe, sym in zip(a.files[::2], a.files[1::2]):
                check_code(exe, sym)
        else:
            check_refusal(a.files[0], a.files[1:])
    except (Failure, DosboxError) as e:
        print(f"FAIL: {e}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
