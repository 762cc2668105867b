// EXEC (INT 21h AX=4B00h) as one inline-assembly body, for the shell and
// the small .COM programs alike.  EXEC may hand back any register changed,
// SS:SP included, so the stack is reloaded from the two words SS and SP
// were saved in before anything else; loading SS holds off interrupts for
// the one instruction that loads SP.  DS and ES are CS going in and coming
// out, EBP is kept, CL is the carry.
//   asm volatile(EXEC_CALL("saved_ss", "saved_sp")
//                : "+a"(ax), "+d"(dx), "+b"(bx), "=c"(carry) : : "esi", "edi", "memory", "cc");
#pragma once

#define EXEC_CALL(saved_ss, saved_sp) \
    "pushl %%ebp\n\t"                 \
    "movw %%ss, " saved_ss "\n\t"     \
    "movw %%sp, " saved_sp "\n\t"     \
    "pushl %%cs\n\t"                  \
    "popl %%ds\n\t"                   \
    "pushl %%cs\n\t"                  \
    "popl %%es\n\t"                   \
    "int $0x21\n\t"                   \
    "movw %%cs:" saved_ss ", %%ss\n\t" \
    "movw %%cs:" saved_sp ", %%sp\n\t" \
    "movzwl %%sp, %%esp\n\t"          \
    "setc %%cl\n\t"                   \
    "pushl %%cs\n\t"                  \
    "popl %%ds\n\t"                   \
    "pushl %%cs\n\t"                  \
    "popl %%es\n\t"                   \
    "cld\n\t"                         \
    "popl %%ebp"
