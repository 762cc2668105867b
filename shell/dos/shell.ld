/* One segment from offset 0: code, data, the block, a guard gap, then the
   stack.  Interrupt handlers run on the shell's stack and may use 1024
   bytes of it at any point (the size report checks the room above the
   shell's own deepest use); should one use more, it first runs into the
   gap, which holds nothing, rather than into saved_ss/saved_sp and the
   rest of .bss and .data. */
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
        __stack_bottom = .;
        . = . + 1536;
        __stack_top = .;
    }
    ASSERT(__stack_top <= 0xFFF0, "the shell must fit one segment")

    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.gnu*) }
}
