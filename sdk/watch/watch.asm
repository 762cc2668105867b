; WATCH.COM: a resident watch over every module start.
;
;   WATCH        goes resident; then start the game
;   WATCH OFF    lets module starts pass unwatched; WATCH ON again
;
; It hooks INT 21h, INT 2Fh (its installation check) and, when a mouse driver is there, INT 33h.  An
; EXEC (4B00h) made by the shell is a module start: the program started
; by the last EXEC passed on, which has set vector 64h since to a block
; in its own memory (exec.inc).  Just before it the watch borrows a block
; of memory, copies the game's block and the vector table into it and
; notes how the machine stands: the screen, the keys, a pending Ctrl-Break
; and the EMS handles (the interrupt masks, XMS and the mouse handler
; are those read after the last start, unless something else was
; started in between or that start left something behind; the drive, the directory, the memory rules, Ctrl-Break and
; verify are noted once the module first asks DOS to change one of
; them).  When the EXEC returns it compares, appends one line to WATCH.TXT
; in the directory that was current when WATCH was started, and gives the
; block back:
;
;   3 gam.dat exit code 7 module_result 1->0 INT 60h 0000:0000->1A2B:0010 freed
;     directory \->\SUB strategy 00h->01h video mode 03h->13h 2 keys
;
; Every other EXEC (COMMAND.COM starting the shell, a module starting a
; program of its own) passes straight on; what a module's own children
; do counts as the module's.
;
; The contract it keeps itself: every register and flag as DOS returns
; them, and the caller's flags passed on; of the caller's stack, two
; words above a call it passes on, and at a module's EXEC 40 bytes before
; the module runs, 8 while it runs and 42 after (see exec.inc); at
; least 1024 bytes free below SP at each of its own DOS, EMS, XMS and
; mouse calls, on stacks it owns or borrowed (STACK_ROOM less what it has
; pushed); one resident memory block of at most 4.5 KB, the environment
; freed; no EMS, no XMS, no file handle between starts.  What a careful
; module never leaves (vectors, the machine, an end other than an exit
; code) and the words for a start DOS refused are written by code that is
; read back from WATCH.COM for the starts that need it, so WATCH.COM
; stays where it was started from.  A call that comes back in from below
; while the watch works goes straight on.  It needs a 386 (so does the
; game) and DOS 3.1 or later.
;
; The jobs, one file each, in the order they are assembled: what is noted
; where, the hooks, the EXEC, the machine's state, the line, the block's
; fields, writing; then the part read back (how the module ended, the
; vectors, the machine compared); then the install; then the words for a
; refused start, read back into the same room.
        bits 16
        cpu 386
        org 0x100

%include "param_block.inc"
%include "memory.inc"

        section .text
start:  jmp install

%include "hooks.inc"
%include "exec.inc"
%include "state.inc"
%include "report.inc"
%include "block.inc"
%include "text.inc"
%include "watch_fields.inc"

; Where the resident code ends, as a number: the words for a refused
; start are assembled to run there too.  The build stops when the code
; outgrows it (raise it by what it says).
RESIDENT_END equ 0x0C9E
        holds $ - $$ + 0x100 <= RESIDENT_END
        times RESIDENT_END - 0x100 - ($ - $$) db 0
resident_end:

; The rest of the report lies here while it runs; otherwise this room is
; the stack of the watch's DOS calls outside the borrowed block.  The
; install code lies here too: it is done with by then.
rest_start equ resident_end
REST_ROOM  equ STACK_ROOM       ; holds the rest and the words for a refused start
R_TOP      equ resident_end + REST_ROOM
RESIDENT_PARAS equ (R_TOP - $$ + 0x100 + 15) >> 4

%include "cold.inc"
%include "cold_vectors.inc"
%include "cold_state.inc"

        align 2
rest_end:
REST_BYTES equ rest_end - rest_start
        holds REST_BYTES <= REST_ROOM   ; the cold part fits the room it is read into

%include "install.inc"

; The words for a start DOS refused: on disk after the install code,
; assembled where the rest is read into.
        section refused follows=.text vstart=RESIDENT_END
refused_start:
%include "cold_refused.inc"
refused_end:
REFUSED_BYTES equ refused_end - refused_start
REFUSED_FILE  equ section.refused.start - 0x100 ; where it lies in WATCH.COM
        holds REFUSED_BYTES <= REST_ROOM

        holds RESIDENT_PARAS * 16 <= 4608 ; the watch keeps at most 4.5 KB
