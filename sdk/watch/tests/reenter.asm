; A resident program of the kind that calls DOS from its own INT 21h hook
; (a "verify every write" utility), for the watch's re-entry cases:
;
;   REENTER CALL ON   stays resident; on every INT 21h function ON (hex,
;                     e.g. 40 a write, 49 a give-back, 4C an end) it first
;                     makes CALL through the top of the INT 21h chain,
;                     changing nothing:
;                     0E  the current drive selected again (19h, 0Eh)
;                     3B  the directory "." made current
;                     58  the allocation strategy set as it is (5800h, 5801h)
;                     33  Ctrl-Break checking set as it is (3300h, 3301h)
;                     2E  verify set as it is (54h, 2Eh)
;
; Loaded before WATCH, it lies below it: its calls come back in at the
; watch while the watch is inside a call of its own or of the module's.
        bits 16
        cpu 386
        org 0x100

start:  jmp install

old21   dd 0
what    db 0                            ; CALL
on      db 0                            ; ON
inside  db 0                            ; its own calls are not hooked again

hook21: cmp ah, [cs:on]
        jne .chain
        cmp byte [cs:inside], 0
        jne .chain
        mov byte [cs:inside], 1
        pusha
        push ds
        mov bl, [cs:what]
        cmp bl, 0x0E
        je .drive
        cmp bl, 0x3B
        je .dir
        cmp bl, 0x58
        je .strategy
        cmp bl, 0x33
        je .break
        mov ah, 0x54
        int 0x21
        mov ah, 0x2E
        xor dl, dl
        int 0x21
        jmp .done
.drive: mov ah, 0x19
        int 0x21
        mov dl, al
        mov ah, 0x0E
        int 0x21
        jmp .done
.dir:   push cs
        pop ds
        mov dx, dot
        mov ah, 0x3B
        int 0x21
        jmp .done
.strategy:
        mov ax, 0x5800
        int 0x21
        mov bx, ax
        mov ax, 0x5801
        int 0x21
        jmp .done
.break: mov ax, 0x3300
        int 0x21
        mov ax, 0x3301
        int 0x21
.done:  pop ds
        popa
        mov byte [cs:inside], 0
.chain: jmp far [cs:old21]

dot     db ".", 0
resident_end:

install:
        mov si, 0x81
        call hex
        mov [what], al
        call hex
        mov [on], al
        mov ax, 0x3521
        int 0x21
        mov [old21], bx
        mov [old21 + 2], es
        mov dx, hook21
        mov ax, 0x2521
        int 0x21
        mov dx, (resident_end - start + 0x100 + 15) / 16
        mov ax, 0x3100
        int 0x21

; AL <- the next two hex digits at SI, past blanks.
hex:    lodsb
        cmp al, ' '
        je hex
        call .digit
        shl al, 4
        mov ah, al
        lodsb
        call .digit
        or al, ah
        ret
.digit: cmp al, 'A'
        jb .num
        and al, 0xDF
        sub al, 'A' - 10
        ret
.num:   sub al, '0'
        ret
