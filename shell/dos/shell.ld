/* One segment from offset 0: code, data, the block, then the stack. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
    . = 0;
    .text : { *(.text.entry) *(.text .text.*) }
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
        . = . + 256;
        __stack_top = .;
    }
    ASSERT(__stack_top <= 0xFFF0, "the shell must fit one segment")

    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.gnu*) }
}
