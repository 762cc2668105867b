# Program entry.  DOS hands over DS = ES = PSP; CS and SS are the load
# segment, which holds code, data, the block and the stack.
    .code16
    .section .text.entry, "ax"
    .globl _start
_start:
    cli
    mov     %cs, %ax
    mov     %ax, %ss
    mov     $__stack_top, %sp
    sti
    movzwl  %sp, %esp           # the compiler addresses the stack through ESP
    mov     %ds, %bx            # the PSP segment, kept for the resize
    mov     %ax, %ds
    mov     %ax, %es
    cld
    mov     $__bss_start, %di   # DOS leaves the memory beyond the image as it was
    mov     $__bss_end, %cx
    sub     %di, %cx
    xor     %al, %al
    rep stosb
    mov     %bx, dos_psp_segment
    calll   shell_main
    mov     $0x4c00, %ax
    int     $0x21

    .section .data.entry, "aw"
    .globl dos_psp_segment
    .p2align 1
dos_psp_segment:
    .word   0
