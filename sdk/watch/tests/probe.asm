; What the watch costs, seen from a program.
;
;   WPROBE MEM     "size=NNNNN blocks=N chain=ok psp=ok": the memory block
;                  that holds the INT 21h handler, in bytes with its PSP,
;                  how many blocks that program owns, whether DOS's chain
;                  of memory blocks ends as it should ("chain=broken"), and
;                  whether that program's PSP reads as one to a memory
;                  lister ("psp=over"): INT 20h at 0, no environment at
;                  2Ch, a parent at 16h that is a PSP, an empty tail
;   WPROBE STACK   "call=N exec=N child=N note=N": how many bytes below SP
;                  were written during an INT 21h 19h, during an EXEC of
;                  itself made with a block of its own published through
;                  vector 64h (a module start for the watch), and, in that
;                  child, during an INT 21h 19h and during its first 0Eh
;                  (the current drive selected again: the watch notes the
;                  drive, directory and memory rules then)
;   WPROBE CHILD   the child: measures its call, keeps the figure in the
;                  parent's memory and ends
;   WPROBE END     "code=XXXX": what 4Dh gives after the same kind of
;                  start of LEFTOVER.COM, in hex (type, then code)
;                  With WPROBE HOOK below the watch it adds
;                  " flags=PPPP,pppp,CCCC,cccc": the arithmetic flags the
;                  hook was given for a call made with all of them set and
;                  with none, by the probe and by its child (a module's
;                  call), in hex; 08D5 and 0000 each when they are passed on
;   WPROBE HOOK    stays resident with an INT 21h hook that answers AH=FEh
;                  with the flags it was given in AX (and BX 'FL'), and
;                  ends the caller of AH=FDh as DOS ends a program without
;                  its 4Ch: with 4C00h straight to the handler below it,
;                  and the next 4Dh through it gives type AL (1: Ctrl-C,
;                  2: a critical error answered Abort); AH=FCh raises a
;                  critical error as DOS does for a drive not ready
;                  (INT 24h, again while the answer is Retry): Abort
;                  ends the caller with 4C00h straight to the handler
;                  below, as some DOSes do (4Dh gives type 0), Fail
;                  comes back with CF set, Ignore without
;   WPROBE PARENT  leaves vector 64h pointing into its parent's memory
;                  (PSP:0010h), as a program run before the shell might
;   WPROBE WATCH   leaves it pointing into the resident watch's memory
        bits 16
        cpu 386
        org 0x100

DEPTH   equ 2048                ; the area below SP that is filled and read

start:  cld
        mov si, 0x81
.blank: lodsb
        cmp al, ' '
        je .blank
        cmp al, 'M'
        je mem
        cmp al, 'C'
        je child
        cmp al, 'P'
        je stale
        cmp al, 'W'
        je stale
        cmp al, 'H'
        je hook
        mov bp, ax                      ; STACK or END
        ; STACK: the block is any 1029 bytes of this program's own memory
        mov ah, 0x4A                    ; keep 16 KB, so the child fits
        mov bx, 0x400
        int 0x21
        mov sp, 0x3FFE
        xor ax, ax
        mov es, ax
        cli
        mov word [es:0x190], block
        mov [es:0x192], cs
        sti
        push cs
        pop es
        mov ax, bp
        cmp al, 'E'
        je end_code
        mov ax, 0x1900
        call measure
        mov [depth_call], ax
        mov di, flags_seen
        call flag_calls
        ; the EXEC of this program again, with the tail " CHILD"
        mov ax, cs
        mov [exec_tail + 2], ax
        mov [exec_fcb1 + 2], ax
        mov [exec_fcb2 + 2], ax
        call own_name
        mov ax, 0x4B00
        call measure
        mov [depth_exec], ax
        mov dx, txt_call
        mov ax, [depth_call]
        call print_num
        mov dx, txt_exec
        mov ax, [depth_exec]
        call print_num
        mov dx, txt_child
        mov ax, [depth_child]
        call print_num
        mov dx, txt_note
        mov ax, [depth_note]
        call print_num
        cmp byte [hooked], 0
        je .no_hook
        mov dx, txt_flags
        mov si, flags_seen
        mov cx, 4
.flag:  mov ah, 9
        int 0x21
        lodsw
        push ax
        mov al, ah
        call print_hex2
        pop ax
        call print_hex2
        mov dx, txt_comma
        loop .flag
.no_hook:
        mov dx, crlf
        mov ah, 9
        int 0x21
unhook: xor ax, ax
        mov es, ax
        mov word [es:0x190], 0
        mov word [es:0x192], 0
        mov ax, 0x4C00
        int 0x21

end_code:
        mov ax, cs
        mov [exec_tail + 2], ax
        mov [exec_fcb1 + 2], ax
        mov [exec_fcb2 + 2], ax
        mov dx, leftover
        mov bx, exec_params
        mov ax, 0x4B00
        int 0x21
        mov ah, 0x4D
        int 0x21
        push ax
        mov dx, txt_code
        mov ah, 9
        int 0x21
        pop ax
        push ax
        mov al, ah
        call print_hex2
        pop ax
        call print_hex2
        mov dx, crlf
        mov ah, 9
        int 0x21
        jmp unhook

; ES:DI <- the flags the hook below was given for AH=FEh made with all
; the arithmetic flags set, then with none (two words), when it is there.
FLAGS_ALL equ 0x08D5                    ; OF SF ZF AF PF CF
flag_calls:
        mov ax, FLAGS_ALL
        call .call
        xor ax, ax
.call:  or ah, 0x02                     ; IF on throughout
        push ax
        xor bx, bx
        mov ah, 0xFE
        popf
        int 0x21
        and ax, FLAGS_ALL
        stosw
        cmp bx, 'FL'
        jne .none
        mov byte [es:hooked], 1
.none:  ret

hook:   mov ax, 0x3521
        int 0x21
        mov [old21], bx
        mov [old21 + 2], es
        mov dx, hook21
        mov ax, 0x2521
        int 0x21
        mov dx, (end - start + 0x100 + 15) / 16
        mov ax, 0x3100
        int 0x21

hook21: pushf                           ; the flags as they came
        cmp ah, 0xFE
        je .answer
        cmp ah, 0xFD
        je .end
        cmp ah, 0xFC
        je .critical
        cmp ah, 0x4D
        jne .chain
        cmp byte [cs:ended], 0
        jne .type
.chain: popf
        jmp far [cs:old21]
.answer:
        pop ax
        mov bx, 'FL'
        iret
; Nothing above this hook sees the end, as with DOS's own Abort.
.end:   popf
        mov [cs:ended], al
        mov ax, 0x4C00
        jmp far [cs:old21]
.critical:
        popf
.again: mov ax, 0x3801                  ; retry, ignore and fail allowed; drive B:
        mov di, 2                       ; not ready
        push cs
        pop bp
        mov si, dev_header
        int 0x24
        cmp al, 1
        je .again
        cmp al, 2
        je .abort
        cmp al, 3                       ; CF when Fail
        cmc
        mov ax, 0x53
        retf 2
.abort: mov ax, 0x4C00
        jmp far [cs:old21]
; Told once, as DOS tells an exit code.
.type:  popf
        pushf
        call far [cs:old21]
        mov ah, [cs:ended]
        mov byte [cs:ended], 0
        iret

; Vector 64h <- PSP:0010h of the parent (AL 'P') or of the watch.
stale:  mov dx, [0x16]
        cmp al, 'P'
        je .set
        mov ax, 0xD700                  ; the watch's installation check
        mov bx, 'WA'
        int 0x2F
        mov dx, es
.set:   xor ax, ax
        mov es, ax
        cli
        mov word [es:0x190], 0x10
        mov [es:0x192], dx
        sti
        mov ax, 0x4C00
        int 0x21

; AL as two hex digits.
print_hex2:
        push ax
        shr al, 4
        call .digit
        pop ax
        and al, 15
.digit: add al, '0'
        cmp al, '9'
        jbe .put
        add al, 7
.put:   mov dl, al
        mov ah, 2
        int 0x21
        ret

; AX = the call to make (19h, or 4B00h with DS:DX the name and ES:BX the
; parameters); AX <- how deep below SP it wrote.
measure:
        mov [saved_sp], sp
        mov bp, ax
        mov di, sp
        sub di, DEPTH
        mov cx, DEPTH
        mov al, 0xA5
        rep stosb
        mov ax, bp
        mov bx, exec_params
        mov dx, prog_name
        cmp ah, 0x4B
        je .call
        mov dl, [cur_drive]
.call:  mov [at_call], sp
        int 0x21
        cli
        push cs
        pop ss
        mov sp, [cs:at_call]
        sti
        push cs
        pop ds
        push cs
        pop es
        mov di, sp
        sub di, DEPTH
        mov cx, DEPTH
        mov al, 0xA5
        repe scasb
        mov ax, cx
        inc ax
        mov sp, [saved_sp]
        ret

; The child: its own call, measured the same way; the figure goes to the
; parent through the PSP's parent field.
child:  mov ax, 0x1900
        call measure
        push ax
        mov es, [0x16]
        mov di, flags_seen + 4
        call flag_calls
        push cs
        pop es
        mov ah, 0x19
        int 0x21
        mov [cur_drive], al
        mov ax, 0x0E00
        call measure
        mov es, [0x16]
        mov [es:depth_note], ax
        pop ax
        mov [es:depth_child], ax
        mov ax, 0x4C00
        int 0x21

; This program's full name from the end of the environment.
own_name:
        push es
        mov es, [0x2C]
        xor di, di
        xor al, al
        mov cx, 0x8000
.var:   repne scasb
        cmp [es:di], al
        jne .var
        add di, 3                       ; the NUL, then the count word
        mov si, di
        mov di, prog_name
        push ds
        push es
        pop ds
        pop es
.copy:  lodsb
        stosb
        test al, al
        jnz .copy
        push es
        pop ds
        pop es
        ret

mem:    mov ax, 0x3521
        int 0x21
        mov dx, es                      ; the handler's segment: its PSP
        dec dx
        mov es, dx
        mov ax, [es:3]
        shl ax, 4
        mov [num_lo], ax
        inc dx                          ; DX = the owner
        mov [owner], dx
        mov ah, 0x52
        int 0x21
        mov ax, [es:bx-2]
        xor si, si
.walk:  mov es, ax
        cmp [es:1], dx
        jne .next
        inc si
.next:  add ax, [es:3]
        inc ax
        cmp byte [es:0], 'M'
        je .walk
        mov bp, txt_bad
        cmp byte [es:0], 'Z'
        jne .chain
        mov bp, txt_ok
.chain: mov dx, txt_size
        mov ax, [num_lo]
        call print_num
        mov dx, txt_blocks
        mov ax, si
        call print_num
        mov dx, bp
        mov ah, 9
        int 0x21
        mov dx, txt_psp_over
        mov es, [owner]
        cmp word [es:0], 0x20CD
        jne .psp
        cmp word [es:0x2C], 0
        jne .psp
        cmp byte [es:0x80], 0
        jne .psp
        mov es, [es:0x16]
        cmp word [es:0], 0x20CD
        jne .psp
        mov dx, txt_psp_ok
.psp:   mov ah, 9
        int 0x21
        mov dx, crlf
        mov ah, 9
        int 0x21
        mov ax, 0x4C00
        int 0x21

; Prints the $ text at DX, then AX in decimal.
print_num:
        push ax
        mov ah, 9
        int 0x21
        pop ax
        mov bx, 10
        xor cx, cx
.div:   xor dx, dx
        div bx
        push dx
        inc cx
        test ax, ax
        jnz .div
.out:   pop dx
        add dl, '0'
        mov ah, 2
        int 0x21
        loop .out
        ret

txt_call   db "call=$"
txt_exec   db " exec=$"
txt_child  db " child=$"
txt_note   db " note=$"
txt_size   db "size=$"
txt_blocks db " blocks=$"
txt_ok     db " chain=ok$"
txt_bad    db " chain=broken$"
txt_psp_ok db " psp=ok$"
txt_psp_over db " psp=over$"
owner      dw 0
txt_code   db "code=$"
txt_flags  db " flags=$"
txt_comma  db ",$"
leftover   db "LEFTOVER.COM", 0
crlf       db 13, 10, "$"
tail       db 6, " CHILD", 13
exec_params:
           dw 0                         ; the caller's environment
exec_tail  dw tail, 0
exec_fcb1  dw 0x5C, 0
exec_fcb2  dw 0x6C, 0
saved_sp   dw 0
at_call    dw 0
num_lo     dw 0
depth_call dw 0
depth_exec dw 0
depth_child dw 0
depth_note dw 0
cur_drive  db 0
hooked     db 0
ended      db 0                         ; the type of the end the hook made
dev_header dd -1
           dw 0x8000, 0, 0
           db "B:      "
old21      dd 0
flags_seen dw 0, 0, 0, 0
prog_name  times 80 db 0
block      times 1029 db 0
end:
