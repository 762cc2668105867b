; WATCH.COM: a resident watch over every module start.
;
;   WATCH        goes resident; then start the game
;
; It hooks INT 21h (and INT 20h, the other way a program ends).
; An EXEC (4B00h) made by a program whose own memory holds the block that
; vector 64h points at is a module start: the game shell starting one of
; its modules.  Just before it the watch copies the block, the vector
; table, the current drive and directory, the memory strategy and UMB
; link, the video mode and the number of keys in the BIOS buffer.  When
; the EXEC returns it compares and appends one line to WATCH.TXT in the
; directory that was current when WATCH was started:
;
;   3 gam.dat exit code 7 module_result 1->0 INT 60h 0000:0000->1A2B:0010 freed
;     directory \->\SUB strategy 00h->01h video mode 03h->13h 2 keys
;
; Every other EXEC (COMMAND.COM starting the shell, a module starting a
; program of its own) passes straight on; what a module's own children
; do counts as the module's.
;
; The contract it keeps itself: every register and flag as DOS returns
; them; none of the caller's stack (the work runs on its own stack); one
; memory block under 4 KB with the snapshots in it, the environment freed;
; no EMS, no XMS.  It needs a 386 (so does the game) and DOS 3 or later.
        bits 16
        cpu 386
        org 0x100

%include "param_block.inc"

LINE      equ 96                ; the line being written; the ending stack too
STACK     equ 160               ; the watch's own stack
RANGES    equ 8                 ; memory blocks a module may have freed

start:  jmp install

; In the PSP's FCB and command tail area, which nobody uses once resident.
path       equ 0x5C             ; X:\DIR\WATCH.TXT, 80 bytes
name       equ 0xAC             ; the module's file name, 13
prefix     equ 0xB9             ; "roster[12]." inside a struct, 16
ranges     equ 0xC9             ; first and end paragraph of each freed block

old21      dd 0
old20      dd 0
t_chain    dd 0                 ; where an ending call goes on to
own_seg    dw 0
first_mcb  dw 0
caller_ss  dw 0
caller_sp  dw 0
t_ss       dw 0
t_sp       dw 0
caller_psp dw 0                 ; the shell whose module is running
starts     dw 0
blk_off    dw 0
blk_seg    dw 0
strat0     dw 0
t_paras    dw 0
r_ax       dw 0
handle     dw 0
cur_name   dw 0
prefix_end dw 0
v_old      dw 0
v_new      dw 0
busy       db 0                 ; 1 while a module start is being watched
t_kind     db 0                 ; 21h or 20h
ended      db 0                 ; 1 once the module's own end was seen
t_code     db 0
t_type     db 0                 ; as 4Dh gives it: 0 normal, 3 resident
nranges    db 0
drive0     db 0
link0      db 0
video0     db 0
keys0      db 0
r_cf       db 0

        db "WATCH>"             ; found right before the entry: resident already
hook21: cmp ax, 0x4B00
        je exec
        cmp ah, 0x4C
        je end21
        cmp ah, 0x31
        je end21
        test ah, ah
        je end21
chain21:
        jmp far [cs:old21]

end21:  cmp byte [cs:busy], 0
        je chain21
        mov byte [cs:t_kind], 0x21
        jmp note_end

hook20: cmp byte [cs:busy], 0
        jne .ours
        jmp far [cs:old20]
.ours:  mov byte [cs:t_kind], 0x20
        jmp note_end

dos:    pushf                   ; DOS itself, never through the hook
        call far [cs:old21]
        ret

; ---- EXEC -------------------------------------------------------------
; Nothing goes on the caller's stack: the watch switches to its own before
; its first push and makes the EXEC from there.  DOS returns to the SS:SP
; it was called with, so the module's end comes back here too.
exec:   cmp byte [cs:busy], 0
        jne chain21                     ; nested: part of the running module
        mov [cs:caller_ss], ss
        mov [cs:caller_sp], sp
        mov ss, [cs:own_seg]
        mov sp, stack_top
        pushf
        pushad
        push ds
        push es
        push fs
        push gs
        call watched
        pop gs
        pop fs
        pop es
        pop ds
        popad
        jc .pass
        popf
        call dos                        ; the module runs
        mov [cs:r_ax], ax
        setc [cs:r_cf]
        pushf
        pushad
        push ds
        push es
        push fs
        push gs
        call report
        pop gs
        pop fs
        pop es
        pop ds
        popad
        popf
        mov byte [cs:busy], 0
        mov ss, [cs:caller_ss]
        mov sp, [cs:caller_sp]
        retf 2                          ; the flags DOS returned
.pass:  popf
        mov ss, [cs:caller_ss]
        mov sp, [cs:caller_sp]
        jmp far [cs:old21]

; CF clear when the caller's own memory holds the block that vector 64h
; points at (then everything is noted), set for any other EXEC.  DS:DX is
; the program's name.
watched:
        mov ah, 0x62
        call dos                        ; BX = the caller's PSP
        xor ax, ax
        mov es, ax
        movzx eax, word [es:PARAM_BLOCK_VECTOR_SEG]
        movzx ecx, word [es:PARAM_BLOCK_VECTOR_OFF]
        shl eax, 4
        add eax, ecx
        movzx ecx, bx
        shl ecx, 4
        sub eax, ecx
        jb .no
        lea si, [bx-1]
        mov es, si
        movzx esi, word [es:3]
        shl esi, 4
        cmp eax, esi
        cmc
        jc .no
        push cs
        pop es
        mov [es:caller_psp], bx
        mov byte [es:busy], 1
        inc word [es:starts]
        ; the name after the last '\' or ':'
        cld
        mov si, dx
.reset: mov di, name
.name:  lodsb
        cmp al, '\'
        je .reset
        cmp al, ':'
        je .reset
        stosb
        cmp di, name + 12
        jb .kept
        dec di
.kept:  test al, al
        jnz .name
        ; the vector table and the block
        xor si, si
        mov ds, si
        mov di, snap_vecs
        mov cx, 512
        rep movsw
        lds si, [PARAM_BLOCK_VECTOR_OFF]
        mov [es:blk_off], si
        mov [es:blk_seg], ds
        mov cx, PARAM_BLOCK_SIZE
        rep movsb
        push cs
        pop ds
        call machine
        mov [video0], ax
        mov ah, 0x19
        call dos
        mov [drive0], al
        mov si, dir0
        call get_dir
        call rules
        mov [strat0], ax
        mov [link0], dl
        xor ax, ax
        mov [ended], al
        mov [nranges], al
.no:    ret

; SI <- the current directory of drive DL (0 the current one); "" if refused.
get_dir:
        mov ah, 0x47
        call dos
        jnc .ok
        mov byte [si], 0
.ok:    ret

; AX = the allocation strategy, DL = the UMB link; FFFFh / FFh if refused.
rules:  mov ax, 0x5802
        call dos
        jnc .link
        mov al, -1
.link:  mov dl, al
        mov ax, 0x5800
        call dos
        jnc .ok
        mov ax, -1
.ok:    ret

; AL = the video mode, AH = the keys in the BIOS buffer.
machine:
        push ds
        push bx
        push cx
        mov ax, 0x40
        mov ds, ax
        mov bx, [0x80]
        mov cx, [0x82]
        test bx, bx
        jnz .have
        mov bx, 0x1E
        mov cx, 0x3E
.have:  sub cx, bx
        mov ax, [0x1C]
        sub ax, [0x1A]
        jns .count
        add ax, cx
.count: shr ax, 1
        mov ah, al
        mov al, [0x49]
        pop cx
        pop bx
        pop ds
        ret

; ---- a program ends ----------------------------------------------------
; When the module itself ends (its parent is the shell), note its exit
; code and the memory DOS is about to take back; then go on as called.
; The line buffer is the stack here: no line is written before the EXEC
; returns.  Only 16-bit registers are used, so only they are kept.
note_end:
        mov [cs:t_ss], ss
        mov [cs:t_sp], sp
        mov ss, [cs:own_seg]
        mov sp, line + LINE
        pushf
        pusha
        push ds
        push es
        push cs
        pop ds
        mov cx, ax                      ; CH the function, CL the code
        mov bp, dx                      ; what 31h keeps
        mov ah, 0x62
        call dos
        mov es, bx
        mov ax, [caller_psp]
        cmp [es:0x16], ax
        jne .go_on
        mov byte [ended], 1
        xor ax, ax                      ; AL exit code, AH type
        cmp byte [t_kind], 0x20
        je .noted
        test ch, ch
        jz .noted
        mov al, cl
        cmp ch, 0x31
        jne .noted
        mov ah, 3
        mov [t_paras], bp
.noted: mov [t_code], ax
        ; every block it owns is freed, unless it stays resident
        cmp ah, 3
        je .go_on
        mov di, ranges
        mov ax, [first_mcb]
        mov cx, 1000                    ; a broken chain cannot hang the game
.walk:  mov es, ax
        inc ax
        mov dx, [es:3]
        cmp [es:1], bx
        jne .next
        cmp di, ranges + RANGES * 4
        jae .next
        mov [di], ax
        add ax, dx
        mov [di+2], ax
        sub ax, dx
        add di, 4
        inc byte [nranges]
.next:  add ax, dx
        cmp byte [es:0], 'M'
        loope .walk
.go_on: mov si, old21
        cmp byte [t_kind], 0x20
        jne .chain
        mov si, old20
.chain: push cs
        pop es
        mov di, t_chain
        movsw
        movsw
        pop es
        pop ds
        popa
        popf
        mov ss, [cs:t_ss]
        mov sp, [cs:t_sp]
        jmp far [cs:t_chain]

; ---- the line ----------------------------------------------------------
on_error:
        mov al, 3                       ; a critical error in the watch's own
        iret                            ; writes fails the call

report:
        push cs
        pop ds
        push cs
        pop es
        cld
        xor ax, ax
        mov gs, ax
        mov ax, cs
        shl eax, 16
        mov ax, on_error
        xchg eax, [gs:0x24 * 4]
        push eax
        mov word [handle], -1
        mov di, line
        mov ax, [starts]
        call put_dec
        mov al, ' '
        stosb
        mov si, name
        call put_str
        cmp byte [r_cf], 0
        je .ran
        mov si, txt_not_started
        call put_str
        mov ax, [r_ax]
        call put_dec
        jmp .eol
.ran:   cmp byte [ended], 0
        jne .known
        mov ah, 0x4D                    ; the end went past the watch
        call dos
        mov [t_code], ax
        and word [t_paras], 0
.known: mov si, txt_exit
        call put_str
        movzx ax, byte [t_code]
        call put_dec
        mov al, [t_type]
        mov si, txt_ctrl_c
        cmp al, 1
        je .how
        mov si, txt_critical
        cmp al, 2
        je .how
        cmp al, 3
        jne .block
        mov si, txt_resident
        call put_str
        mov ax, [t_paras]
        call put_dec
        mov si, txt_paragraphs
.how:   call put_str
.block: mov fs, [blk_seg]
        mov word [prefix_end], prefix
        mov si, fields_ParamBlock
        xor bx, bx
        call cmp_struct
        call cmp_vectors
        call cmp_machine
.eol:   mov ax, 0x0A0D
        stosw
        call flush
        mov bx, [handle]
        inc bx
        jz .closed
        dec bx
        mov ah, 0x3E
        call dos
.closed:
        pop eax
        mov [gs:0x24 * 4], eax
        ret

; The members of one struct against the snapshot: " NAME OLD->NEW" for
; each element that differs.  SI -> the struct's table, BX = its offset in
; the block; BX comes back past the struct.  DL the member's flags, DH the
; element, CX the elements left, BP the member struct's table.
cmp_struct:
        lodsb
        test al, al
        jz .ret
        mov dl, al
        mov cx, 1
        test dl, 0x40
        jz .counted
        lodsb
        mov cl, al
.counted:
        test dl, 0x80
        jz .named
        lodsw
        mov bp, ax
.named: mov [cur_name], si
.skip:  lodsb
        test al, al
        jns .skip
        ; a member that is the same throughout is passed at once
        push si
        push cx
        movzx ax, dl
        and al, 0x3F
        imul cx, ax
        mov ax, cx
        lea si, [snap_block + bx]
        push di
        push es
        mov di, bx
        add di, [blk_off]
        mov es, [blk_seg]
        repe cmpsb
        pop es
        pop di
        pop cx
        pop si
        jne .differs
        add bx, ax
        jmp cmp_struct
.differs:
        xor dh, dh
.elem:  test dl, 0x80
        jnz .struct
        call get_vals
        je .same
        mov al, ' '
        stosb
        call put_prefix
        call put_member
        mov al, ' '
        stosb
        mov ax, [v_old]
        call put_dec
        mov ax, '->'
        stosw
        mov ax, [v_new]
        call put_dec
        call maybe_flush
.same:  movzx ax, dl
        and al, 0x3F
        add bx, ax
        jmp .next
.struct:
        push word [prefix_end]
        push di
        mov di, [prefix_end]
        call put_member
        mov al, '.'
        stosb
        mov [prefix_end], di
        pop di
        pusha
        push word [cur_name]
        mov si, bp
        call cmp_struct
        mov [bp_bx], bx
        mov [bp_di], di
        pop word [cur_name]
        popa
        mov bx, [bp_bx]
        mov di, [bp_di]
        pop word [prefix_end]
.next:  inc dh
        loop .elem
        jmp cmp_struct
.ret:   ret

; v_old, v_new: the element at BX (DL's size) before and now; ZF if equal.
get_vals:
        pusha
        mov si, bx
        add si, [blk_off]
        movzx ax, byte [snap_block + bx]
        movzx bp, byte [fs:si]
        test dl, 2
        jz .byte
        mov ax, [snap_block + bx]
        mov bp, [fs:si]
.byte:  mov [v_old], ax
        mov [v_new], bp
        cmp ax, bp
        popa
        ret

put_prefix:
        push si
        push cx
        mov si, prefix
        mov cx, [prefix_end]
        sub cx, si
        rep movsb
        pop cx
        pop si
        ret

; The member's name, and "[DH]" when it is an array.
put_member:
        push si
        mov si, [cur_name]
        call put_name
        test dl, 0x40
        jz .done
        mov al, '['
        stosb
        movzx ax, dh
        call put_dec
        mov al, ']'
        stosb
.done:  pop si
        ret

; A name from the table at SI: bytes below 20h are pieces.
put_name:
        lodsb
        push ax
        and al, 0x7F
        cmp al, 0x20
        jae .char
        push si
        mov si, pieces
        mov ah, al
.find:  dec ah
        jz .piece
.over:  lodsb
        test al, al
        jns .over
        jmp .find
.piece: call put_name
        pop si
        jmp .end
.char:  stosb
.end:   pop ax
        test al, al
        jns put_name
        ret

; " INT NNh OLD->NEW", and " freed" when NEW lies in memory DOS took back
; from the module at its end.  22h-24h are the parent's, put back by DOS.
cmp_vectors:
        xor bx, bx
.vector:
        mov eax, [gs:bx]
        cmp eax, [snap_vecs + bx]
        je .next
        cmp bx, 0x22 * 4
        jb .differs
        cmp bx, 0x24 * 4
        jbe .next
.differs:
        mov si, txt_int
        call put_str
        mov ax, bx
        shr ax, 2
        call put_hex2
        mov si, txt_h
        call put_str
        mov eax, [snap_vecs + bx]
        call put_far
        mov ax, '->'
        stosw
        mov eax, [gs:bx]
        call put_far
        call freed
        jnc .kept
        mov si, txt_freed
        call put_str
.kept:  call maybe_flush
.next:  add bx, 4
        cmp bx, 1024
        jb .vector
        ret

; CF set when vector BX/4 now points into one of the freed ranges.
freed:  movzx eax, word [gs:bx + 2]
        movzx edx, word [gs:bx]
        shl eax, 4
        add eax, edx
        movzx cx, byte [nranges]
        mov si, ranges
        jcxz .no
.range: movzx edx, word [si]
        shl edx, 4
        cmp eax, edx
        jb .other
        movzx edx, word [si + 2]
        shl edx, 4
        cmp eax, edx
        jb .yes
.other: add si, 4
        loop .range
.no:    clc
.yes:   ret

; SSSS:OOOO from EAX (segment in the high word).
put_far:
        push eax
        shr eax, 16
        call put_hex4
        mov al, ':'
        stosb
        pop eax
; AX as four hex digits.
put_hex4:
        push ax
        mov al, ah
        call put_hex2
        pop ax
; AL as two hex digits.
put_hex2:
        push ax
        shr al, 4
        call .digit
        pop ax
        and al, 15
.digit: add al, '0'
        cmp al, '9'
        jbe .put
        add al, 7
.put:   stosb
        ret

; AX in decimal.
put_dec:
        pusha
        mov bx, 10
        xor cx, cx
.div:   xor dx, dx
        div bx
        push dx
        inc cx
        test ax, ax
        jnz .div
.out:   pop ax
        add al, '0'
        stosb
        loop .out
        mov [bp_bx], di
        popa
        mov di, [bp_bx]
        ret

; The NUL-terminated string at SI.
put_str:
        lodsb
        test al, al
        jz .end
        stosb
        jmp put_str
.end:   ret

; " OLD->NEWh" of two hex bytes.
put_hex_pair:
        call put_hex2
        mov si, txt_h_to
        call put_str
        mov al, ah
        call put_hex2
        mov al, 'h'
        stosb
        ret

; The drive and directory, the memory rules, the screen and the keys.
cmp_machine:
        mov ah, 0x19
        call dos
        mov ah, [drive0]
        cmp al, ah
        je .dir
        push ax
        mov si, txt_drive
        call put_str
        pop ax
        xchg al, ah
        add ax, 'AA'
        stosb
        mov al, '-'
        stosb
        mov al, '>'
        stosb
        mov al, ah
        stosb
.dir:   mov dl, [drive0]
        inc dl
        mov si, snap_block              ; done with by now
        call get_dir
        mov si, dir0
        mov bx, snap_block
.same:  lodsb
        cmp al, [bx]
        jne .moved
        inc bx
        test al, al
        jnz .same
        jmp .rules
.moved: mov si, txt_dir
        call put_str
        mov si, dir0
        call put_str
        mov si, txt_to_root
        call put_str
        mov si, snap_block
        call put_str
.rules: call rules
        cmp ax, [strat0]
        je .link
        push ax
        mov si, txt_strategy
        call put_str
        pop ax
        mov ah, al
        mov al, [strat0]
        call put_hex_pair
.link:  mov dh, dl
        mov dl, [link0]
        cmp dl, dh
        je .screen
        mov si, txt_link
        call put_str
        mov ax, dx
        call put_hex_pair
.screen:
        call machine
        mov dx, ax
        cmp al, [video0]
        je .keys
        mov si, txt_video
        call put_str
        mov ah, dl
        mov al, [video0]
        call put_hex_pair
.keys:  cmp dh, [keys0]
        je .done
        mov al, ' '
        stosb
        movzx ax, dh
        call put_dec
        mov si, txt_keys
        call put_str
.done:  ret

maybe_flush:
        cmp di, line + LINE - 48
        jb flush.ret
; Appends line..DI to WATCH.TXT; DI = line again.
flush:  pusha
        mov bx, [handle]
        cmp bx, -1
        jne .write
        mov dx, path
        mov ax, 0x3D01
        call dos
        jc .done
        mov bx, ax
        mov [handle], ax
        mov ax, 0x4202
        xor cx, cx
        xor dx, dx
        call dos
.write: mov cx, di
        mov dx, line
        sub cx, dx
        mov ah, 0x40
        call dos
.done:  popa
        mov di, line
.ret:   ret

bp_bx           dw 0
bp_di           dw 0
dir0            times 65 db 0
txt_not_started db " not started, DOS error ", 0
txt_exit        db " exit code ", 0
txt_ctrl_c      db " Ctrl-C", 0
txt_critical    db " critical error", 0
txt_resident    db " resident ", 0
txt_paragraphs  db " paragraphs", 0
txt_int         db " INT ", 0
txt_h           db "h ", 0
txt_freed       db " freed", 0
txt_drive       db " drive ", 0
txt_dir         db " directory \", 0
txt_to_root     db "->\", 0
txt_strategy    db " strategy ", 0
txt_h_to        db "h->", 0
txt_link        db " UMB link ", 0
txt_video       db " video mode ", 0
txt_keys        db " keys", 0

%include "watch_fields.inc"

        align 2
resident_end:

; The snapshots, the line and the stack follow the resident code; they
; lie over the install code below, which is done with by then.
snap_vecs  equ resident_end
snap_block equ snap_vecs + 1024
line       equ snap_block + PARAM_BLOCK_SIZE + 1
stack_top  equ line + LINE + STACK
mem_end    equ stack_top

; ---- not resident --------------------------------------------------------

install:
        ; a 386: FLAGS bits 12-15 are always set on an 8086 or 186, always
        ; clear on a 286 in real mode (8086 code until the answer)
        pushf
        pop ax
        and ax, 0x0FFF
        push ax
        popf
        pushf
        pop ax
        and ax, 0xF000
        cmp ax, 0xF000
        je .old_cpu
        mov ax, 0x7000
        push ax
        popf
        pushf
        pop ax
        test ax, 0x7000
        jnz .cpu_ok
.old_cpu:
        mov dx, msg_cpu
        jmp fail
.cpu_ok:
        mov ah, 0x30
        int 0x21
        cmp al, 3
        mov dx, msg_dos
        jb fail
        mov ax, 0x3521
        int 0x21
        cmp bx, 6
        jb .fresh
        mov si, hook21 - 6
        lea di, [bx-6]
        mov cx, 6
        repe cmpsb
        mov dx, msg_twice
        je fail
.fresh: ; the report goes to the directory current now
        cld
        push cs
        pop es
        mov ah, 0x19
        int 0x21
        add al, 'A'
        mov di, path
        stosb
        mov ax, ':\'
        stosw
        mov si, di
        xor dl, dl
        mov ah, 0x47
        int 0x21
        xor al, al
        mov cx, 65
        repne scasb
        dec di
        cmp byte [di-1], '\'
        je .named
        mov al, '\'
        stosb
.named: mov si, report_name
        mov cx, report_name_len
        rep movsb
        mov dx, path
        xor cx, cx
        mov ah, 0x3C                    ; a fresh report for every install
        int 0x21
        jnc .created
        mov dx, msg_cannot
        mov ah, 9
        int 0x21
        call print_path
        mov ax, 0x4C01
        int 0x21
.created:
        mov bx, ax
        mov ah, 0x3E
        int 0x21
        mov ah, 0x52
        int 0x21
        mov ax, [es:bx-2]
        mov [first_mcb], ax
        mov [own_seg], cs
        mov ax, 0x3521
        int 0x21
        mov [old21], bx
        mov [old21+2], es
        mov ax, 0x3520
        int 0x21
        mov [old20], bx
        mov [old20+2], es
        mov dx, hook21
        mov ax, 0x2521
        int 0x21
        mov dx, hook20
        mov ax, 0x2520
        int 0x21
        mov dx, msg_ok
        mov ah, 9
        int 0x21
        call print_path
        mov es, [0x2C]                  ; the environment is not needed
        mov ah, 0x49
        int 0x21
        mov word [0x2C], 0
        mov dx, (RESIDENT + 15) / 16
        mov ax, 0x3100
        int 0x21

fail:   mov ah, 9
        int 0x21
        mov ax, 0x4C01
        int 0x21

print_path:
        push cs
        pop es
        mov di, path
        xor al, al
        mov cx, 80
        repne scasb
        mov byte [di-1], '$'
        mov dx, path
        mov ah, 9
        int 0x21
        mov byte [di-1], 0
        mov dx, crlf
        mov ah, 9
        int 0x21
        ret

report_name     db "WATCH.TXT", 0
report_name_len equ $ - report_name
msg_cpu     db "WATCH needs an 80386 or later processor.", 13, 10, "$"
msg_dos     db "WATCH needs DOS 3 or later.", 13, 10, "$"
msg_twice   db "WATCH is resident already.", 13, 10, "$"
msg_cannot  db "WATCH cannot write $"
msg_ok      db "WATCH is watching every module start: $"
crlf        db 13, 10, "$"

; The resident block, PSP included.
RESIDENT equ mem_end - $$ + 0x100
