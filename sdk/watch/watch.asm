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
; them; at most 64 bytes of the caller's stack; one memory block of at
; most 4 KB with the copies in it, the environment freed; no EMS, no XMS,
; no file handle between starts.  The line is written in a block of its
; own, taken once the module has ended and given back before the shell
; goes on.  What a careful module never leaves (vectors, drive, directory,
; memory rules, screen, keys, an end other than an exit code) is written
; by code that is read back from WATCH.COM for the starts that need it,
; so WATCH.COM stays where it was started from.  It needs a 386 (so does
; the game) and DOS 3.1 or later.
        bits 16
        cpu 386
        org 0x100

%include "param_block.inc"

LINE       equ 96               ; the line being written
STACK_TOP  equ 384              ; the report's stack, below it
VEC_COPY   equ STACK_TOP        ; the vector copy, moved there for the rest
WORK_PARAS equ (VEC_COPY + 1024) / 16 ; what is borrowed once the module ended
BLOCK_DWORDS equ (PARAM_BLOCK_SIZE + 3) / 4 ; the block is copied by dwords

; What is noted while a module runs lies in the watch's own PSP: once
; INT 21h 31h has returned to the parent, DOS reads it no more (it is
; never made current, and it is nobody's parent).  The path is written
; at install past what DOS reads of it then.
        absolute 0
caller_ss  resw 1
caller_sp  resw 1
name_ptr   resd 1               ; the EXEC's program name, the caller's DS:DX
blk_ptr    resd 1               ; the block, as vector 64h gave it
work       resw 1               ; the segment the line is written in
strat0     resw 1
t_paras    resw 1
r_ax       resw 1
handle     resw 1
next       resw 1               ; the next offset where the block differs
cur_name   resw 1               ; the member being reported
parent     resw 1               ; the struct member around it, 0 outside one
pflags     resw 1               ; its flags, and the element reported
t_code     resb 1               ; the module's own end: its code, and its
t_type     resb 1               ; type as 4Dh gives it (3: resident), FFh unseen
noted      resb 1               ; 1 once drive, directory and rules are noted
drive0     resb 1
link0      resb 1
video0     resb 1
keys0      resb 1
r_cf       resb 1
cold_ok    resb 1               ; the rest of the report: 1 read back, 2 not
vars_end:
%if vars_end > 0x5C
%error "what is noted does not fit below the PSP's FCBs"
%endif
; Written at install, past all that DOS reads of the PSP until then.
        absolute 0x5C
old21      resd 1
old20      resd 1
sda        resd 1               ; DOS's swappable data
first_mcb  resw 1
starts     resw 1
rest_sum   resw 1               ; the rest of the report as installed, summed
busy       resb 1               ; 1 while a module start is watched, 2 after WATCH OFF
path       resb 77              ; X:\DIR\WATCH.TXT
dir0       resb 65              ; the module's directory before it moved
%if $ > 0x100
%error "the PSP cannot hold the watch's data"
%endif

        section .text
start:  jmp install

        db "WATCH>"             ; found right before the entry: resident already
; The shell's own calls (its keyboard flush is 100 calls of 06h a start)
; go on after two compares; a module's after a few more.
hook21: cmp ax, 0x4B00
        je exec
        cmp byte [cs:busy], 1
        jne chain21
        cmp ah, 0x4C
        je end21
        cmp ah, 0x31
        je end21
        test ah, ah
        je end21
        cmp ah, 0x0E
        je state
        cmp ah, 0x3B
        je state
        cmp ah, 0x58
        je state
chain21:
        jmp far [cs:old21]

; The drive, the directory and the memory rules are noted when the module
; first asks DOS to change one of them (0Eh, 3Bh, 5801h, 5803h): a module
; that never asks costs no call.
state:  cmp byte [cs:noted], 0
        jne chain21
        cmp ah, 0x58
        jne .note
        test al, 1                      ; 5800h and 5802h only read
        jz chain21
.note:  pushf
        pushad
        push ds
        push cs
        pop ds
        inc byte [noted]
        mov ah, 0x19
        call dos
        mov [drive0], al
        mov si, dir0
        xor dl, dl
        call get_dir
        call rules
        mov [strat0], ax
        mov [link0], dl
        pop ds
        popad
        popf
        jmp chain21

; The module's own end is the last one before its EXEC returns (its own
; children end before it): note each, without a stack, and go on.
end21:  push ax
        cmp ah, 0x31
        jne .exit
        mov [cs:t_paras], dx
        mov ah, 3
        jmp .note
.exit:  test ah, ah
        jnz .code
        xor al, al                      ; 00h: code 0
.code:  xor ah, ah
.note:  mov [cs:t_code], ax
        pop ax
        jmp chain21

hook20: cmp byte [cs:busy], 1
        jne .chain
        and word [cs:t_code], 0
.chain: jmp far [cs:old20]

dos:    pushf                   ; DOS itself, never through the hook
        call far [cs:old21]
        ret

; ---- EXEC -------------------------------------------------------------
; The EXEC is made from the caller's stack, as without the watch, with
; 40 bytes of the caller's registers above it while the copies are made
; and after the module has ended.  The line is written on a stack of its
; own in the block it borrows.
exec:   cmp byte [cs:busy], 0
        jne chain21                     ; nested: part of the running module
        pushf
        pushad
        push ds
        push es
        call watched
        pop es
        pop ds
        popad
        jc .pass
        popf
        call dos                        ; the module runs
        pushf
        pushad
        push ds
        push es
        push fs
        push gs
        push cs
        pop ds
        mov [r_ax], ax
        setc [r_cf]
        mov ah, 0x48
        mov bx, WORK_PARAS
        call dos
        jc .gone                        ; no memory free: no line
        mov [work], ax
        mov [caller_ss], ss
        mov [caller_sp], sp
        mov ss, ax
        mov sp, STACK_TOP
        call report
        mov ss, [caller_ss]
        mov sp, [caller_sp]
        mov es, [work]
        mov ah, 0x49
        call dos
.gone:  mov byte [busy], 0
        pop gs
        pop fs
        pop es
        pop ds
        popad
        popf
        retf 2                          ; the flags DOS returned
.pass:  popf
        jmp chain21

; CF clear when the caller's own memory holds the block that vector 64h
; points at (then everything is noted), set for any other EXEC.  DS:DX is
; the program's name.
watched:
        mov [cs:name_ptr], dx
        mov [cs:name_ptr + 2], ds
        les bx, [cs:sda]                ; the current PSP, from DOS's own data
        mov bx, [es:bx + 0x10]
        xor si, si
        mov ds, si
        mov ax, [PARAM_BLOCK_VECTOR_OFF]
        shr ax, 4
        add ax, [PARAM_BLOCK_VECTOR_SEG] ; the paragraph the block starts in
        jc .no
        sub ax, bx
        jb .no
        dec bx
        mov es, bx
        cmp ax, [es:3]                  ; within the caller's memory block
        jae .no
        push cs
        pop es
        mov byte [es:busy], 1
        inc word [es:starts]
        cld
        mov di, snap_vecs
        mov cx, 256
        rep movsd
        lds si, [PARAM_BLOCK_VECTOR_OFF]
        mov [es:blk_ptr], si
        mov [es:blk_ptr + 2], ds
        mov cx, BLOCK_DWORDS
        rep movsd
        push cs
        pop ds
        call machine
        mov [video0], ax
        mov dword [t_code], 0xFF00      ; no end seen, nothing noted
        clc
        ret
.no:    stc
        ret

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
        pop ds
        ret

; ---- the line ----------------------------------------------------------
; DS is the watch, ES:DI the line, FS the block's segment, GS the vectors.
on_error:
        mov al, 3                       ; a critical error in the watch's own
        iret                            ; writes fails the call

report: push cs
        pop ds
        mov es, [work]
        cld
        xor ax, ax
        mov gs, ax
        mov [parent], ax
        mov [cold_ok], al
        dec ax
        mov [handle], ax
        mov ax, cs
        shl eax, 16
        mov ax, on_error
        xchg eax, [gs:0x24 * 4]
        push eax
        xor di, di
        mov ax, [starts]
        call put_dec
        mov al, ' '
        stosb
        ; the program's name: what follows its last '\', '/' or ':'
        push ds
        lds si, [name_ptr]
        mov bx, di
.reset: mov di, bx
.name:  lodsb
        cmp al, '\'
        je .reset
        cmp al, '/'
        je .reset
        cmp al, ':'
        je .reset
        test al, al
        jz .named
        stosb
        lea cx, [bx + 12]
        cmp di, cx
        jb .name
        dec di
        jmp .name
.named: pop ds
        ; what the quick line cannot say is read back from WATCH.COM
        call need_rest
        jz .quick
        call load_rest
        mov [cold_ok], al
        dec al
        jnz .lost
        call rest_head
        jc .eol
        jmp .block
.lost:  cmp byte [t_type], 0xFF         ; the exit code, when it is known
        je .mark
        call put_exit
.mark:  mov si, txt_lost
        call put_str
        jmp .block
.quick: call put_exit
.block: call cmp_block
        cmp byte [cold_ok], 1
        jne .eol
        call rest_tail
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

put_exit:
        mov si, txt_exit
        call put_str
        movzx ax, byte [t_code]
        jmp put_dec

; ZF clear when the start has more to say than the quick line can: the
; module was not started (no end is seen then) or ended otherwise than
; with an exit code, it asked to change the drive, directory or memory
; rules, or the screen, the keys or a vector (22h-24h aside) differ.
need_rest:
        cmp word [t_type], 0            ; t_type and noted
        jne .done
        call machine
        cmp ax, [video0]
        jne .done
        push es
        push di
        push gs
        pop es
        xor di, di
        mov si, snap_vecs
        mov cx, 0x22
        repe cmpsd
        jne .vecs
        add si, 12
        add di, 12
        mov cl, 256 - 0x25
        repe cmpsd
.vecs:  pop di
        pop es
.done:  ret

; AL <- 1 once the rest of the report is read back from WATCH.COM over
; the vector copy, which goes to the borrowed block first; 2 if it
; cannot be read or is not the one this watch was installed from.
load_rest:
        push di
        mov si, snap_vecs
        mov di, VEC_COPY
        mov cx, 256
        rep movsd
        mov dx, com_path
        mov ax, 0x3D00
        call dos
        jc .fail
        xchg ax, bx
        mov ax, 0x4200
        xor cx, cx
        mov dx, snap_vecs - 0x100
        call dos
        mov dx, snap_vecs
        mov cx, REST_BYTES
        mov ah, 0x3F
        call dos
        pushf
        push ax
        mov ah, 0x3E
        call dos
        pop ax
        popf
        jc .fail
        cmp ax, cx
        jne .fail
        mov si, dx
        xor bx, bx
        shr cx, 1
.sum:   lodsw
        rol bx, 1
        add bx, ax
        loop .sum
        cmp bx, [rest_sum]
        mov al, 1
        je .done
.fail:  mov al, 2
.done:  pop di
        ret

; ---- the block ---------------------------------------------------------
; Driven by where the block differs: each member that holds the next
; difference is split by division into the element that does, so a
; careful module's few changes cost a walk of the table and a compare.
cmp_block:
        mov fs, [blk_ptr + 2]
        xor bx, bx
        call find_diff
        mov si, fields_ParamBlock
; The members of the table at SI, the first at offset BX.  DL holds a
; member's flags, DH its elements and then the element reported, CL an
; element's size and BP the table of a member that is a struct.
walk:   cmp word [next], PARAM_BLOCK_SIZE
        jae .ret
        lodsb
        test al, al
        jz .ret
        mov dl, al
        mov dh, 1
        test dl, 0x40
        jz .one
        lodsb
        mov dh, al
.one:   test dl, dl
        jns .named
        lodsw
        mov bp, ax
.named: mov [cur_name], si
.skip:  lodsb
        test al, al
        jns .skip
        mov al, dl
        and ax, 0x3F
        mov cl, al
        mul dh
        add ax, bx                      ; the member's end
.again: cmp [next], ax
        jae .past
        push ax
        push bx
        mov ax, [next]
        sub ax, bx
        div cl
        mov dh, al
        mul cl
        add bx, ax                      ; the element that differs
        test dl, dl
        js .struct
        call put_finding
        jmp .after
.struct:
        pusha
        push word [cur_name]
        mov ax, [cur_name]
        mov [parent], ax
        mov [pflags], dx
        mov si, bp
        call walk
        and word [parent], 0
        pop word [cur_name]
        mov bp, sp
        mov [bp], di                    ; the line goes on where it got to
        popa
.after: movzx ax, cl
        add bx, ax
        cmp [next], bx
        jae .next
        call find_diff
.next:  pop bx
        pop ax
        jmp .again
.past:  xchg ax, bx
        jmp walk
.ret:   ret

; next <- the first offset from BX on where the block differs from its
; copy, PARAM_BLOCK_SIZE or more if none: by dwords, then the byte.
find_diff:
        pusha
        push es
        lea si, [snap_block + bx]
        les di, [blk_ptr]
        add di, bx
        mov cx, PARAM_BLOCK_SIZE + 3
        sub cx, bx
        shr cx, 2
        repe cmpsd
        mov ax, PARAM_BLOCK_SIZE
        je .at
        sub si, 4
        sub di, 4
        mov cx, 4
        repe cmpsb
        lea ax, [si - 1 - snap_block]   ; past the end counts as none
.at:    mov [next], ax
        pop es
        popa
        ret

; " NAME OLD->NEW" for the element at BX: DL its flags, DH its index,
; inside "PARENT[I]." when it is a struct's member.
put_finding:
        push si
        push dx
        push cx
        mov al, ' '
        stosb
        mov si, [parent]
        test si, si
        jz .own
        push dx
        mov dx, [pflags]
        call put_indexed
        pop dx
        mov al, '.'
        stosb
.own:   mov si, [cur_name]
        call put_indexed
        mov al, ' '
        stosb
        mov si, [blk_ptr]
        add si, bx
        mov ax, [snap_block + bx]
        mov cx, [fs:si]
        test dl, 2
        jnz .word
        xor ah, ah
        xor ch, ch
.word:  call put_dec
        call put_arrow
        xchg ax, cx
        call put_dec
        call maybe_flush
        pop cx
        pop dx
        pop si
        ret

; The name at SI, and "[DH]" when DL says an array.
put_indexed:
        call put_name
        test dl, 0x40
        jz .done
        mov al, '['
        stosb
        movzx ax, dh
        call put_dec
        mov al, ']'
        stosb
.done:  ret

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

; AX in decimal.
put_dec:
        push dx
        push cx
        push bx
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
        pop bx
        pop cx
        pop dx
        ret

put_arrow:
        push ax
        mov ax, '->'
        stosw
        pop ax
        ret

; The NUL-terminated string at SI; AX kept.
put_str:
        push ax
.char:  lodsb
        test al, al
        jz .end
        stosb
        jmp .char
.end:   pop ax
        ret

maybe_flush:
        cmp di, LINE - 48
        jb flush.ret
; Appends the line up to DI to WATCH.TXT; DI = 0 again.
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
        jc .done                        ; never over the report's start
.write: mov cx, di
        xor dx, dx
        push ds
        push es
        pop ds
        mov ah, 0x40
        call dos
        pop ds
.done:  popa
        xor di, di
.ret:   ret

txt_exit        db " exit code ", 0
txt_lost        db " (WATCH.COM unreadable)", 0
com_path        times 80 db 0   ; WATCH.COM, where the rest is read back from

%include "watch_fields.inc"

        align 2
resident_end:

; The copies follow the resident code.  The rest of the report lies where
; the vector copy will, the install code where the block copy will: both
; are done with by then.
snap_vecs  equ resident_end
snap_block equ snap_vecs + 1024
snap_end   equ snap_block + BLOCK_DWORDS * 4
RESIDENT_PARAS equ (snap_end - $$ + 0x100 + 15) >> 4

; ---- the rest ---------------------------------------------------------
; What a careful module never leaves is reported by the code from here
; on, which stays on disk: it is read back from WATCH.COM over the vector
; copy (once that has gone to the borrowed block) only for a start that
; needs it.  So it is assembled where the vector copy lies.

; " not started, DOS error E" (CF set: the line ends there), or " exit
; code C" and how the module ended.
rest_head:
        cmp byte [r_cf], 0
        je .ran
        mov si, txt_not_started
        call put_str
        mov ax, [r_ax]
        call put_dec
        stc
        ret
.ran:   cmp byte [t_type], 0xFF
        jne .known
        mov ah, 0x4D                    ; the end went past the watch
        call dos
        mov [t_code], ax
        and word [t_paras], 0
        ; 4Dh clears the code on most DOSes: it goes back to DOS's own
        ; data, where the shell's 4Dh reads it
        push es
        les bx, [sda]
        mov [es:bx + 0x14], ax
        pop es
.known: call put_exit
        mov al, [t_type]
        mov si, txt_ctrl_c
        dec al
        jz .how
        mov si, txt_critical
        dec al
        jz .how
        dec al
        jnz .done
        mov si, txt_resident
        call put_str
        mov ax, [t_paras]
        test ax, ax                     ; INT 27h: how many is not seen
        jz .done
        mov byte [es:di], ' '
        inc di
        call put_dec
        mov si, txt_paragraphs
.how:   call put_str
.done:  clc
        ret

rest_tail:
        call cmp_vectors
        jmp cmp_machine

; ---- the vectors -------------------------------------------------------
; " INT NNh OLD->NEW", and " freed" when NEW lies in memory DOS took back
; from the module at its end.  22h-24h are the parent's, put back by DOS.
cmp_vectors:
        xor bx, bx
.scan:  mov cx, 1024
        sub cx, bx
        shr cx, 2
        jz .done
        push ds
        push gs
        pop ds
        mov si, bx
        push di
        lea di, [VEC_COPY + bx]
        repe cmpsd
        pop di
        pop ds
        je .done
        lea bx, [si - 4]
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
        mov eax, [es:VEC_COPY + bx]
        call put_far
        call put_arrow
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
; that DOS took back at the module's end.  The block the line is written
; in may lie there now; it counts as free.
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
.here:  mov ax, es
        inc ax
        cmp ax, [work]
        stc
        je .out
        cmp word [es:1], 1              ; CF when the owner is 0: free
.out:   pop es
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

; " OLD->NEWh" of two hex bytes, AL and AH.
put_hex_pair:
        call put_hex2
        mov si, txt_h_to
        call put_str
        mov al, ah
        call put_hex2
        mov al, 'h'
        stosb
        ret

; ---- the machine -------------------------------------------------------
; The drive and directory, the memory rules, the screen and the keys.
cmp_machine:
        cmp byte [noted], 0
        je .screen
        mov ah, 0x19
        call dos
        mov ah, [drive0]
        cmp al, ah
        je .dir
        mov si, txt_drive
        call put_str
        add ax, 'AA'
        xchg al, ah
        stosb
        call put_arrow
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
        mov si, txt_strategy
        call put_str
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

txt_not_started db " not started, DOS error ", 0
txt_ctrl_c      db " Ctrl-C", 0
txt_critical    db " critical error", 0
txt_resident    db " resident", 0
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

        align 2
rest_end:
REST_BYTES equ rest_end - snap_vecs
%if REST_BYTES > 1024
%error "the rest of the report is larger than the vector copy"
%endif

; ---- not resident --------------------------------------------------------

install:
        ; a 386: FLAGS bits 12-15 are always set on an 8086 or 186, always
        ; clear on a 286 in real mode (8086 code until the answer)
        pushf                           ; put back after the test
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
        popf
        mov dx, msg_cpu
        jmp fail
.cpu_ok:
        popf
        mov ah, 0x30
        int 0x21
        cmp al, 3
        mov dx, msg_dos
        jb fail
        push ds
        mov ax, 0x5D06                  ; DOS's own data: DOS 3.1 and later
        int 0x21
        pop ds
        jc fail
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
        push cs
        pop es
        mov di, old21
        mov cx, path - old21
        xor al, al
        rep stosb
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
        mov [sda], si
        mov [sda+2], ax
        ; the rest of the report is read back from this file: its full
        ; name, and the sum that tells it from another build
        push ds
        mov ds, [0x2C]
        mov ax, ds
        test ax, ax
        jz .no_env
        xor si, si
.env:   lodsb
        or al, [si]
        jnz .env
        add si, 3                       ; past the NUL and the string count
        push cs
        pop es
        mov di, scratch
        mov ah, 0x60
        int 0x21
        pop ds
        jc .unnamed
        mov si, scratch
        mov di, com_path
        mov cx, 80
.copy:  lodsb
        stosb
        test al, al
        loopnz .copy
        jz .unnamed
        mov byte [com_path], 0          ; too long: never read back
        jmp .unnamed
.no_env:
        pop ds
.unnamed:
        mov si, snap_vecs
        mov cx, REST_BYTES / 2
        xor dx, dx
.sum:   lodsw
        rol dx, 1
        add dx, ax
        loop .sum
        mov [rest_sum], dx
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
        mov dx, RESIDENT_PARAS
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

report_name     db "WATCH.TXT", 0
report_name_len equ $ - report_name
msg_cpu     db "WATCH needs an 80386 or later processor.", 13, 10, "$"
msg_dos     db "WATCH needs DOS 3.1 or later.", 13, 10, "$"
msg_twice   db "WATCH is resident already.", 13, 10, "$"
msg_off     db "WATCH is off: module starts pass unwatched until WATCH ON.", 13, 10, "$"
msg_on      db "WATCH is on.", 13, 10, "$"
msg_absent  db "WATCH is not resident.", 13, 10, "$"
msg_cannot  db "WATCH cannot write $"
msg_ok      db "WATCH is watching every module start: $"
crlf        db 13, 10, "$"

install_end:
scratch equ install_end         ; the full name of WATCH.COM, 128 bytes

%if RESIDENT_PARAS * 16 > 4096
%error "the watch keeps more than 4 KB"
%endif
