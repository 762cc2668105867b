/* A flat .COM: loaded at PSP:0100, code first, then constants and data;
   the zeroed data and a fixed stack follow the file in memory. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
    . = 0x100;
    .text : { KEEP(*(.text.entry)) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    .ctors_check : { *(.init_array .init_array.* .ctors .ctors.*) }
    ASSERT(SIZEOF(.ctors_check) == 0, "static constructors would never run")
    __image_end = .;

    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*) *(COMMON)
        . = ALIGN(2);
        __bss_end = .;
    }
    .stack (NOLOAD) : {
        . = ALIGN(16);
        . = . + 4096;
        __stack_top = .;
    }
    ASSERT(__stack_top <= 0xFFF0, "a .COM must fit one segment")

    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.gnu*) }
}
