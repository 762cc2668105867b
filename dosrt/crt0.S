# Entry of a .COM program.  DOS hands over CS = DS = ES = SS = PSP and
# SP at the top of whatever it gave; we move the stack into the image's
# own area so the program can shrink its block to the image.
    .code16
    .section .text.entry, "ax"
    .globl _start
_start:
    cld
    mov     $__stack_top, %sp
    movzwl  %sp, %esp           # the compiler addresses the stack through ESP
    mov     $__bss_start, %di   # DOS leaves the memory beyond the file as it was
    mov     $__bss_end, %cx
    sub     %di, %cx
    xor     %al, %al
    rep stosb
    calll   dos_main
    mov     $0x4c, %ah
    int     $0x21
