; A careless module for the watch's cases: what it leaves behind is
; chosen by the letters of the environment variable LEAVE (the shell
; passes its environment on), done in this order:
;
;   E  keeps 4 EMS pages              X  keeps 64 KB of XMS
;   G  grows the last EMS handle that holds pages by 2 (51h)
;   L  names the first EMS handle but 0 that holds pages "LEFTOVER" (5301h)
;   H  shrinks that handle by 2 pages (51h)   F  frees it (45h)
;   U  frees it and opens one of the same size (the driver gives the
;      lowest free number: the same)          Y  keeps 32 KB of XMS
;   M  installs a mouse event handler in its own memory
;   I  flips IRQ 5's mask bit (port 21h; DOSBox and FreeDOS start with it
;      masked) and masks IRQ 12 (port A1h)
;   B  turns Ctrl-Break checking on   V  turns verify on
;   K  leaves a Ctrl-Break pending: the BIOS's break flag (40:71h bit 7)
;      set and a ^C in the keyboard buffer
;   J  sets its own critical error handler (INT 21h 2524h), which gives
;      the answers LEAVE's small letters name, in turn: a Abort, r Retry,
;      i Ignore, f Fail (Fail once they are used up)
;   D  opens B:\X.TXT (on an empty drive: a critical error)
;   P  asks WPROBE HOOK below the watch for a critical error as DOS
;      raises one (INT 21h FCh)
;   O, N, W  runs WATCH OFF, WATCH ON, WATCH (from inside its own start)
;   S  writes "room=N" to ROOM.TXT: the bytes of the memory block DOS
;      gave it (all a module of its kind gets)
;
; and then ends by the first of these it finds, else with 4C00h:
;
;   T  INT 20h                        R  INT 27h, staying resident
;   C  a ^C put in the BIOS buffer, then read by INT 21h 01h
;   A  as by a critical error answered Abort, Q  as by Ctrl-C: through
;      WPROBE HOOK below the watch (INT 21h FDh), past the watch's 4Ch
;
; A driver that is not there is not asked.
        bits 16
        cpu 386
        org 0x100

start:  mov sp, stack_top
        mov ax, cs
        dec ax
        mov es, ax
        mov ax, [es:3]
        mov [room], ax
        push cs
        pop es
        mov ah, 0x4A                    ; room for WATCH
        mov bx, (stack_top - start + 0x100 + 15) / 16
        int 0x21
        call find_leave
        call put_room
        mov al, 'E'
        call has
        jnz .xms
        mov ax, 0x3567
        int 0x21
        mov ax, es
        or ax, bx
        jz .xms
        mov ah, 0x43
        mov bx, 4
        int 0x67
.xms:   call grow
        call first_handle
        mov bp, 64
        mov al, 'X'
        call has
        jz .keep
        mov bp, 32
        mov al, 'Y'
        call has
        jnz .mouse
.keep:  mov ax, 0x4300
        int 0x2F
        cmp al, 0x80
        jne .mouse
        mov ax, 0x4310
        int 0x2F
        mov [xms], bx
        mov [xms + 2], es
        mov ah, 0x09
        mov dx, bp
        call far [xms]
.mouse: mov al, 'M'
        call has
        jnz .irq
        mov ax, 0x3533
        int 0x21
        mov ax, es
        or ax, bx
        jz .irq
        push cs
        pop es
        mov ax, 0x0C
        mov cx, 1                       ; on every move
        mov dx, mouse_event
        int 0x33
.irq:   mov al, 'I'
        call has
        jnz .break
        in al, 0x21
        xor al, 0x20
        out 0x21, al
        in al, 0xA1
        or al, 0x10
        out 0xA1, al
.break: mov al, 'B'
        call has
        jnz .verify
        mov ax, 0x3301
        mov dl, 1
        int 0x21
.verify:
        mov al, 'V'
        call has
        jnz .pending
        mov ax, 0x2E01
        xor dl, dl
        int 0x21
.pending:
        mov al, 'K'
        call has
        jnz .watch
        push ds
        mov ax, 0x40
        mov ds, ax
        or byte [0x71], 0x80
        pop ds
        mov ah, 0x05
        mov cx, 0x2E03
        int 0x16
.watch: call critical
        mov al, 'O'
        mov si, tail_off
        call run_watch
        mov al, 'N'
        mov si, tail_on
        call run_watch
        mov al, 'W'
        mov si, tail_plain
        call run_watch
        mov al, 'T'
        call has
        jnz .resident
        int 0x20
.resident:
        mov al, 'R'
        call has
        jnz .ctrl_c
        mov dx, stack_top
        int 0x27
.ctrl_c:
        mov al, 'C'
        call has
        jnz .abort
        mov ah, 0x05
        mov cx, 0x2E03
        int 0x16
        mov ah, 0x01
        int 0x21
.abort: mov al, 'A'
        call has
        jnz .quit
        mov ax, 0xFD02
        int 0x21
.quit:  mov al, 'Q'
        call has
        jnz .exit
        mov ax, 0xFD01
        int 0x21
.exit:  mov ax, 0x4C00
        int 0x21

mouse_event:
        retf

grow:   mov al, 'G'
        call has
        jnz .done
        call ems_handles
        xor bx, bx                      ; the pages it will hold
.pick:  jcxz .picked
        cmp word [si + 2], 0
        je .next
        mov dx, [si]
        mov bx, [si + 2]
.next:  add si, 4
        loop .pick
.picked:
        test bx, bx
        jz .done
        add bx, 2
        mov ah, 0x51
        int 0x67
.done:  ret

put_room:
        mov al, 'S'
        call has
        jnz .done
        movzx eax, word [room]
        shl eax, 4
        mov di, room_end
        mov ebx, 10
.digit: xor edx, edx
        div ebx
        add dl, '0'
        dec di
        mov [di], dl
        test eax, eax
        jnz .digit
        sub di, 5
        mov dword [di], 'room'
        mov byte [di + 4], '='
        push di
        mov dx, room_name
        xor cx, cx
        mov ah, 0x3C
        int 0x21
        pop dx
        jc .done
        xchg ax, bx
        mov cx, room_end + 2
        sub cx, dx
        mov ah, 0x40
        int 0x21
        mov ah, 0x3E
        int 0x21
.done:  ret

; J, the answers, D and P.
critical:
        les di, [value]
        test di, di
        jz .done
        mov si, answers
.scan:  mov al, [es:di]
        inc di
        test al, al
        jz .scanned
        cmp al, 'a'
        jb .scan
        cmp al, 'z'
        ja .scan
        mov [si], al
        inc si
        jmp .scan
.scanned:
        push cs
        pop es
        mov al, 'J'
        call has
        jnz .raise
        mov dx, crit24
        mov ax, 0x2524
        int 0x21
.raise: mov al, 'D'
        call has
        jnz .stand_in
        mov dx, on_b
        mov ax, 0x3D00
        int 0x21
.stand_in:
        mov al, 'P'
        call has
        jnz .done
        mov ah, 0xFC
        int 0x21
.done:  push cs
        pop es
        ret

; The next answer: i, r, a, f as 0 to 3.
crit24: push bx
        mov bx, [cs:answer_at]
        inc word [cs:answer_at]
        mov al, [cs:answers + bx]
        mov bx, answer_codes
.code:  cmp al, [cs:bx]
        je .found
        inc bx
        cmp bx, answer_codes + 3
        jb .code
.found: sub bx, answer_codes
        xchg ax, bx
        pop bx
        iret

; L, H, F, U on the first EMS handle that holds pages.
first_handle:
        call ems_handles
.pick:  jcxz .done
        dec cx
        mov dx, [si]
        mov bx, [si + 2]
        add si, 4
        test dx, dx                     ; handle 0 is the system's
        jz .pick
        test bx, bx
        jz .pick
        mov al, 'L'
        call has
        jnz .shrink
        push bx
        mov si, ems_name
        mov ax, 0x5301
        int 0x67
        pop bx
.shrink:
        mov al, 'H'
        call has
        jnz .free
        sub bx, 2
        mov ah, 0x51
        int 0x67
.free:  mov al, 'F'
        call has
        jnz .reuse
        mov ah, 0x45
        int 0x67
.reuse: mov al, 'U'
        call has
        jnz .done
        mov ah, 0x45
        int 0x67
        mov ah, 0x43
        int 0x67
.done:  ret

; CX <- the EMS handles, SI <- 4Dh's list of them (none without EMS); ES = CS.
ems_handles:
        xor cx, cx
        mov ax, 0x3567
        int 0x21
        mov ax, es
        or ax, bx
        push cs
        pop es
        jz .done
        mov di, handles
        mov ah, 0x4D
        int 0x67
        test ah, ah
        jnz .done
        mov cx, bx
.done:  mov si, handles
        ret

; [value] <- the offset of LEAVE's value in the environment, 0 if none.
find_leave:
        mov es, [0x2C]
        xor di, di
.var:   cmp byte [es:di], 0
        je .none
        mov si, var_name
        mov cx, name_len
        repe cmpsb
        je .found
        xor al, al
        mov cx, -1
        repne scasb
        jmp .var
.found: mov [value], di
        mov [env], es
.none:  push cs
        pop es
        ret

; ZF set when LEAVE holds the letter AL.
has:    push es
        push di
        les di, [value]
        mov ah, al
        test di, di
        jz .no
.next:  mov al, [es:di]
        inc di
        cmp al, ah
        je .out
        test al, al
        jnz .next
.no:    or ah, 1                        ; ZF clear
.out:   pop di
        pop es
        ret

; WATCH with the tail at SI, when LEAVE holds the letter AL.
run_watch:
        call has
        jnz .done
        mov [params + 2], si
        mov [params + 4], cs
        mov [params + 8], cs
        mov [params + 12], cs
        push cs
        pop es
        mov bx, params
        mov dx, watch_name
        mov ax, 0x4B00
        int 0x21
.done:  ret

var_name   db "LEAVE="
name_len   equ $ - var_name
watch_name db "WATCH.COM", 0
ems_name   db "LEFTOVER"
on_b       db "B:\X.TXT", 0
answer_codes db "iraf"                  ; 0 to 3; anything else Fail
answer_at  dw 0
answers    times 16 db 0
tail_off   db 4, " OFF", 13
tail_on    db 3, " ON", 13
tail_plain db 0, 13
params     dw 0, 0, 0, 0x5C, 0, 0x6C, 0
value      dw 0
env        dw 0
xms        dd 0
room       dw 0                         ; paragraphs, as DOS gave them
room_name  db "ROOM.TXT", 0
           times 12 db 0
room_end   db 13, 10

        align 2
handles    equ $                        ; 4Dh's list, 255 handles at most
stack_top  equ handles + 255 * 4 + 2048 ; room for a resident hook's claim below the watch
