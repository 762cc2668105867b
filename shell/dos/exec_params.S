# The DOS EXEC parameter block.  Its three segment words are the image's
# only relocations: the loader puts the shell's segment into them.
    .section .data.exec, "aw"
    .globl exec_param_block
    .p2align 1
exec_param_block:
    .word   0                   # environment: a copy of the shell's own
    .word   exec_command_tail
    .word   0
    .word   exec_fcb1
    .word   0
    .word   exec_fcb2
    .word   0
