; A match module (gam.dat) in NASM on param_block.inc: one run of a
; fixture.  The home side scores its team number mod 5 goals, the away
; side likewise; the result goes into the running fixture's two tallies,
; and module_result 0 tells the shell the run was played.
;
;   nasm -f bin -I path/to/sdk/ -o MATCHASM.COM match.asm
        cpu     8086
        org     100h

%include "param_block.inc"

start:
        xor     ax, ax
        mov     es, ax
        les     bx, [es:PARAM_BLOCK_VECTOR_OFF]  ; ES:BX = the block
        mov     ax, es
        or      ax, bx
        jz      no_block

        mov     cx, 5
        mov     ax, [es:bx+ParamBlock.fixture_home]
        xor     dx, dx
        div     cx
        mov     si, dx                           ; home goals
        mov     ax, [es:bx+ParamBlock.fixture_away]
        xor     dx, dx
        div     cx                               ; DX = away goals
        mov     dh, dl
        mov     ax, si
        mov     dl, al                           ; DL = home, DH = away

        lea     di, [bx+ParamBlock.fixture1_tally1]
        cmp     byte [es:bx+ParamBlock.fixture_number], 2
        jne     .write
        lea     di, [bx+ParamBlock.fixture2_tally1]
.write: mov     [es:di], dx                      ; tally1 = home, tally2 = away
        mov     word [es:bx+ParamBlock.module_result], 0
        mov     ax, 4C00h
        int     21h

no_block:
        mov     dx, msg_no_block
        mov     ah, 09h
        int     21h
        mov     ax, 4C01h
        int     21h

msg_no_block db "No parameter block: start me from the game shell.", 13, 10, "$"
