# Program entry.  DOS hands over DS = ES = PSP; CS and SS are the load
# segment, which holds code, data, the block and the stack.
    .code16
    .section .text.entry, "ax"
    .globl _start
_start:
# The processor check comes first and is 8086 code up to cpu_ok: the rest
# of the shell uses 32-bit registers.  FLAGS bits 12-15 always read as set
# on an 8086 or 186 and as clear on a 286 in real mode; a 386 keeps bits
# 12-14 as they are written.
    pushf
    pop     %ax
    mov     %ax, %cx            # the flags as DOS left them
    and     $0x0fff, %ax
    push    %ax
    popf
    pushf
    pop     %ax
    and     $0xf000, %ax
    cmp     $0xf000, %ax
    je      cpu_refuse          # 8086
    mov     %cx, %ax
    or      $0xf000, %ax
    push    %ax
    popf
    pushf
    pop     %ax
    push    %cx
    popf
    test    $0xf000, %ax
    jnz     cpu_ok              # a 386 or later
    .globl cpu_refuse, cpu_message, cpu_ok
cpu_refuse:                     # nothing has been changed yet: say why and leave
    push    %cs
    pop     %ds
    mov     $cpu_message, %dx
    mov     $0x09, %ah
    int     $0x21
    mov     $0x4c00, %ax
    int     $0x21
cpu_message:
    .ascii  "This game needs an 80386 or later processor.\r\n$"
cpu_ok:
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
