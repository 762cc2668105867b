# The gateways every INT of the services goes through (services.cpp), in a
# file of their own so that a test program can link the very same code.
# DOS, BIOS and EMS handlers on real PCs may return with the upper half of
# any 32-bit register changed while the compiled code keeps values and
# addresses in them:
# - a gateway keeps ESI, EDI and EBP in full (pushl/popl around the INT)
#   and clears ESP's upper half right after the INT, before the next
#   memory access (the compiled code addresses its stack through ESP);
# - the caller declares EAX, EBX, ECX and EDX changed in full: 32-bit
#   in/out operands or clobbers, never a 16-bit input-only operand that
#   the compiler would think survives.  Other inputs therefore sit in
#   ESI, EDI or EBP, which the gateway keeps.
# The gateways leave the flags as the handler returned them.
    .code16gcc
    .macro int_gateway name, n
    .section .text.\name, "ax"
    .globl \name
\name:
    pushl   %ebp
    pushl   %esi
    pushl   %edi
    int     $\n
    movzwl  %sp, %esp
    popl    %edi
    popl    %esi
    popl    %ebp
    retl
    .endm
    int_gateway int21_gateway, 0x21
    int_gateway int10_gateway, 0x10
    int_gateway int67_gateway, 0x67
