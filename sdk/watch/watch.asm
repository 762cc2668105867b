; WATCH.COM: a resident watch over every module start.
;
;   WATCH        goes resident; then start the game
;   WATCH OFF    lets module starts pass unwatched; WATCH ON again
;
; It hooks INT 21h (and INT 20h, the other way a program ends).
; An EXEC (4B00h) made by a program whose own memory holds the block that
; vector 64h points at is a module start: the game shell starting one of
; its modules.  Just before it the watch copies the block and the vector
; table and notes the video mode and the keys in the BIOS buffer; the
; drive, the directory and the memory rules are noted when the module
; first asks DOS to change one of them.  When the EXEC returns it compares
; and appends one line to WATCH.TXT in the directory that was current when
; WATCH was started:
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
; memory block with the copies in it, the environment freed; no EMS, no
; XMS, no file handle between starts.  It needs a 386 (so does the game)
; and DOS 3 or later.
        bits 16
        cpu 386
        org 0x100

%include "param_block.inc"

LINE      equ 96                ; the line being written
STACK     equ 160               ; the watch's own stack
BLOCK_DWORDS equ (PARAM_BLOCK_SIZE + 3) / 4 ; the block is copied and compared by dwords

start:  jmp install

; The PSP holds the line and the stack: once INT 21h 31h has returned to
; the parent, DOS reads this PSP no more (it is never made current, and
; it is nobody's parent).  The line is the stack while a module runs.
line       equ 0                ; the line being written
stack_top  equ 0x100
%if LINE + STACK > 0x100
%error "the line and the stack do not fit in the PSP"
%endif

old21      dd 0
old20      dd 0
sda        dd 0                 ; DOS's swappable data, 0 if not given
t_ss       dw 0
t_sp       dw 0
own_seg    dw 0
first_mcb  dw 0
caller_ss  dw 0
caller_sp  dw 0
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
last_diff  dw 0
first_diff dw 0
busy       db 0                 ; 1 while a module start is watched, 2 after WATCH OFF
ended      db 0                 ; 1 once the module's own end was seen
noted      db 0                 ; 1 once drive, directory and rules are noted
t_code     db 0
t_type     db 0                 ; as 4Dh gives it: 0 normal, 3 resident
drive0     db 0
link0      db 0
video0     db 0
keys0      db 0
r_cf       db 0

        db "WATCH>"             ; found right before the entry: resident already
; The functions it takes an interest in, sorted so that the many it does
; not (the shell's keyboard flush is 100 calls of 06h a start) go on soon.
hook21: cmp ah, 0x31
        jb .low
        je end21
        cmp ah, 0x4C
        je end21
        ja .high
        cmp ax, 0x4B00
        je exec
        cmp ah, 0x3B
        je state
        jmp chain21
.high:  cmp ah, 0x58
        je state
        jmp chain21
.low:   test ah, ah
        je end21
        cmp ah, 0x0E
        je state
chain21:
        jmp far [cs:old21]

; The drive, the directory and the memory rules are noted when the module
; first asks DOS to change one of them (0Eh, 3Bh, 5801h, 5803h), on a
; stack of the watch's own: a module that never asks costs no call.  The
; line buffer is that stack; no line is written while a module runs.
state:  cmp byte [cs:busy], 1
        jne chain21
        cmp byte [cs:noted], 0
        jne chain21
        cmp ah, 0x58
        jne .note
        test al, 1                      ; 5800h and 5802h only read
        jz chain21
.note:  mov [cs:t_ss], ss
        mov [cs:t_sp], sp
        mov ss, [cs:own_seg]
        mov sp, line + LINE
        pushf
        pushad
        push ds
        push es
        push cs
        pop ds
        push cs
        pop es
        mov byte [noted], 1
        mov ah, 0x19
        call dos
        mov [drive0], al
        mov si, dir0
        xor dl, dl
        call get_dir
        call rules
        mov [strat0], ax
        mov [link0], dl
        pop es
        pop ds
        popad
        popf
        mov ss, [cs:t_ss]
        mov sp, [cs:t_sp]
        jmp far [cs:old21]

; The module's own end is the last one before its EXEC returns (its own
; children end before it): note each, without a stack, and go on.
end21:  cmp byte [cs:busy], 1
        jne chain21
        mov byte [cs:ended], 1
        mov [cs:t_code], al
        mov byte [cs:t_type], 0
        cmp ah, 0x31
        jne .gone
        mov byte [cs:t_type], 3
        mov [cs:t_paras], dx
.gone:  test ah, ah
        jnz chain21
        mov byte [cs:t_code], 0
        jmp chain21

hook20: cmp byte [cs:busy], 1
        jne .chain
        mov byte [cs:ended], 1
        mov word [cs:t_code], 0
.chain: jmp far [cs:old20]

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
        les bx, [cs:sda]                ; the current PSP, from DOS's own data
        mov ax, es
        or ax, bx
        jz .ask
        mov bx, [es:bx + 0x10]
        jmp .psp
.ask:   mov ah, 0x62
        call dos                        ; BX = the caller's PSP
.psp:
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
        mov cx, 256
        rep movsd
        lds si, [PARAM_BLOCK_VECTOR_OFF]
        mov [es:blk_off], si
        mov [es:blk_seg], ds
        mov cx, BLOCK_DWORDS
        rep movsd
        push cs
        pop ds
        call machine
        mov [video0], ax
        xor ax, ax
        mov [ended], al
        mov [noted], al
        clc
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
.block: call maybe_flush                ; room for the longest member
        mov fs, [blk_seg]
        ; the first and the last dword that differ: the walk passes what
        ; lies before and stops past the last
        push di
        mov si, snap_block
        les di, [blk_off]
        mov cx, BLOCK_DWORDS
        repe cmpsd
        je .same
        sub si, snap_block + 4
        mov [first_diff], si
        std
        mov si, snap_block + BLOCK_DWORDS * 4 - 4
        les di, [blk_off]
        add di, BLOCK_DWORDS * 4 - 4
        mov cx, BLOCK_DWORDS
        repe cmpsd
.same:  cld
        push cs
        pop es
        pop di
        je .vectors
        add si, 4 + 3                   ; the last byte of the dword that differs
        sub si, snap_block
        mov [last_diff], si
        mov word [prefix_end], prefix
        mov si, fields_ParamBlock
        xor bx, bx
        call cmp_struct
.vectors:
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
        cmp bx, [last_diff]
        ja .ret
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
        ; a member before the first byte that differs, or the same
        ; throughout, is passed at once
        movzx ax, dl
        and al, 0x3F
        imul ax, cx
        add ax, bx
        cmp ax, [first_diff]
        jbe .passed
        sub ax, bx
        push si
        push cx
        mov cx, ax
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
        add ax, bx
.passed:
        mov bx, ax
        jmp cmp_struct
.differs:
        xor dh, dh
.elem:  test dl, 0x80
        jnz .struct
        ; the elements that are the same are passed in one run, not one
        ; by one: a module area of 194 bytes costs one string compare
        push si
        push di
        push es
        push cx
        movzx ax, dl
        and al, 0x3F
        imul cx, ax                     ; the member's bytes from BX on
        lea si, [snap_block + bx]
        mov di, bx
        add di, [blk_off]
        mov es, [blk_seg]
        repe cmpsb
        lea ax, [si - 1 - snap_block]   ; the first byte that differs
        pop cx
        pop es
        pop di
        pop si
        je .rest
        sub ax, bx
        test dl, 2
        jz .skip_n
        shr ax, 1                       ; whole words
.skip_n:
        add dh, al
        sub cx, ax
        test dl, 2
        jz .skip_b
        add ax, ax
.skip_b:
        add bx, ax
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
        dec cx
        jnz .elem
        jmp cmp_struct
.rest:  movzx ax, dl                    ; the rest of the member is the same
        and al, 0x3F
        imul ax, cx
        add bx, ax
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
.scan:  mov cx, 1024
        sub cx, bx
        shr cx, 2
        jz .done
        lea si, [snap_vecs + bx]
        push es
        push di
        push gs
        pop es
        mov di, bx
        repe cmpsd
        pop di
        pop es
        je .done
        lea bx, [si - 4 - snap_vecs]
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
        mov ax, 'h '
        stosw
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
        jmp .scan
.done:  ret

; CF set when vector BX/4 now points into a free memory block: memory
; that DOS took back at the module's end.
freed:  push es
        movzx eax, word [gs:bx + 2]
        movzx edx, word [gs:bx]
        shl eax, 4
        add eax, edx
        shr eax, 4                      ; the paragraph it points into
        movzx edx, word [first_mcb]
        mov cx, 1000                    ; a broken chain cannot hang the game
.walk:  mov es, dx
        inc edx
        cmp eax, edx
        jb .no
        movzx esi, word [es:3]
        add edx, esi
        cmp eax, edx
        jb .here
        cmp byte [es:0], 'M'
        loope .walk
.no:    clc
        pop es
        ret
.here:  cmp word [es:1], 1              ; CF when the owner is 0: free
        pop es
        ret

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
        cmp byte [noted], 0
        je .screen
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
.moved: call flush                      ; each directory may take 64 bytes
        mov si, txt_dir
        call put_str
        mov si, dir0
        call put_str
        call flush
        mov si, txt_to_root
        call put_str
        mov si, snap_block
        call put_str
.rules: call maybe_flush
        call rules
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
        call maybe_flush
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

; The snapshots follow the resident code; they lie over the install code
; below, which is done with by then.  The path is written at install, so
; it lies past the end of that code; it comes last, and the block keeps
; only as much of it as the path takes.
snap_vecs  equ resident_end
snap_block equ snap_vecs + 1024
name       equ snap_block + BLOCK_DWORDS * 4 ; the module's file name, 13
prefix     equ name + 13        ; "roster[12]." inside a struct, 16
path       equ prefix + 16      ; X:\DIR\WATCH.TXT, at most 80 bytes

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
        cld
        mov ax, 0x3521
        int 0x21
        cmp bx, 6
        jb .fresh
        mov si, hook21 - 6
        lea di, [bx-6]
        mov cx, 6
        repe cmpsb
        jne .fresh
        ; resident already: OFF and ON switch it
        call switch_word
        mov dx, msg_twice
        jz fail
        cmp byte [es:busy], 1           ; not from inside a module start
        je fail
        mov dx, msg_off
        mov byte [es:busy], 2           ; the EXEC hook passes every start on
        cmp al, 'F'
        je .said
        mov dx, msg_on
        mov byte [es:busy], 0
.said:  mov ah, 9
        int 0x21
        mov ax, 0x4C00
        int 0x21
.fresh: call switch_word
        mov dx, msg_absent
        jnz fail
        ; the report goes to the directory current now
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
        mov [path_end], di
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
        push ds
        mov ax, 0x5D06                  ; DOS 3.1 and later
        int 0x21
        mov ax, ds
        pop ds
        jc .no_sda
        mov [sda], si
        mov [sda+2], ax
.no_sda:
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
        mov dx, [path_end]              ; the PSP is at offset 0
        add dx, 15
        shr dx, 4
        mov ax, 0x3100
        int 0x21

; ZF clear with AL 'F' or 'N' when the command tail says OFF or ON.
switch_word:
        mov si, 0x81
.blank: lodsb
        cmp al, ' '
        je .blank
        and al, 0xDF
        cmp al, 'O'
        jne .none
        lodsb
        and al, 0xDF
        cmp al, 'F'
        je .said
        cmp al, 'N'
        je .said
.none:  cmp al, al
        ret
.said:  test al, al
        ret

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

path_end        dw 0
report_name     db "WATCH.TXT", 0
report_name_len equ $ - report_name
msg_cpu     db "WATCH needs an 80386 or later processor.", 13, 10, "$"
msg_dos     db "WATCH needs DOS 3 or later.", 13, 10, "$"
msg_twice   db "WATCH is resident already.", 13, 10, "$"
msg_off     db "WATCH is off: module starts pass unwatched until WATCH ON.", 13, 10, "$"
msg_on      db "WATCH is on.", 13, 10, "$"
msg_absent  db "WATCH is not resident.", 13, 10, "$"
msg_cannot  db "WATCH cannot write $"
msg_ok      db "WATCH is watching every module start: $"
crlf        db 13, 10, "$"

install_end:
%if install_end > path
%error "the install code reaches the path"
%endif
