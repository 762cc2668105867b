; KEYWAIT.COM MODE: waits for a key the way MODE says, while its own INT 1Ch
; hook presses Enter (INT 16h 05h) after WAIT_TICKS timer ticks.  Writes
; the BIOS tick count (0040:006C) in hex to M1.TXT just before the wait and
; to M2.TXT just after it (M the mode), so the host can set the files' times against
; the guest's ticks.  MODE: D  DOS 08h
;                           B  INT 16h 00h
;                           I  INT 16h 01h, then INT 28h, until a key
;                           R  INT 16h 01h, then INT 2Fh 1680h, until a key
; Exit code 1 on a bad MODE or a file that cannot be written.
cpu 386
org 100h

%ifndef WAIT_TICKS
%define WAIT_TICKS 55
%endif

start:
        mov si, 81h
.skip:  lodsb
        cmp al, ' '
        je .skip
        and al, 0DFh                    ; upper case
        mov [mode], al
        mov [w1], al                    ; the files are named after the mode
        mov [w2], al

        mov ax, 351Ch
        int 21h
        mov [old1c], bx
        mov [old1c + 2], es
        mov dx, tick_hook
        mov ax, 251Ch
        int 21h

        mov dx, w1
        call write_ticks
        jc fail

        mov al, [mode]
        cmp al, 'D'
        je .dos
        cmp al, 'B'
        je .bios
        cmp al, 'I'
        je .idle
        cmp al, 'R'
        je .release
        jmp fail
.dos:   mov ah, 08h
        int 21h
        jmp waited
.bios:  xor ah, ah
        int 16h
        jmp waited
.idle:  mov ah, 01h
        int 16h
        jnz .take
        int 28h
        jmp .idle
.release:
        mov ah, 01h
        int 16h
        jnz .take
        mov ax, 1680h
        int 2Fh
        jmp .release
.take:  xor ah, ah                      ; the key, out of the buffer
        int 16h

waited: mov dx, w2
        call write_ticks
        jc fail
        call unhook
        mov ax, 4C00h
        int 21h
fail:   call unhook
        mov ax, 4C01h
        int 21h

unhook: push ds
        lds dx, [old1c]
        mov ax, 251Ch
        int 21h
        pop ds
        ret

; Creates the file named at DS:DX and writes the tick count in hex and CR LF.
write_ticks:
        push dx
        push es
        mov ax, 40h
        mov es, ax
        mov ax, [es:6Eh]
        mov bx, [es:6Ch]
        pop es
        mov di, text
        call hex4
        mov ax, bx
        call hex4
        pop dx
        xor cx, cx
        mov ah, 3Ch
        int 21h
        jc .out
        mov bx, ax
        mov dx, text
        mov cx, 10
        mov ah, 40h
        int 21h
        jc .out
        mov ah, 3Eh
        int 21h
.out:   ret

hex4:   mov cx, 4
.digit: rol ax, 4
        push ax
        and al, 0Fh
        add al, '0'
        cmp al, '9'
        jbe .put
        add al, 'A' - '9' - 1
.put:   mov [di], al
        inc di
        pop ax
        loop .digit
        ret

tick_hook:
        inc word [cs:count]
        cmp word [cs:count], WAIT_TICKS
        jne .chain
        push ax
        push cx
        mov ah, 05h
        mov cx, 1C0Dh                   ; Enter
        int 16h
        pop cx
        pop ax
.chain: jmp far [cs:old1c]

w1      db "?1.TXT", 0
w2      db "?2.TXT", 0
text    db "00000000", 13, 10
mode    db 0
count   dw 0
old1c   dd 0
