; The watch bench's clock: the BIOS tick count and how far the timer has
; counted into the current tick, so a run of 20 ticks is timed to a few
; microseconds rather than to a tick.
;
;   CLOCK SET    puts timer 0 in mode 2 at the BIOS's rate (65536 counts a
;                tick), where it counts down once a tick, not twice
;   CLOCK        prints "TICKS COUNTS", COUNTS from 0 to 65535
        bits 16
        cpu 386
        org 0x100

start:  mov si, 0x81                     ; a tail past its blanks: some
.blank: lodsb                           ; command interpreters pass one
        cmp al, ' '                     ; for a bare CLOCK
        je .blank
        cmp al, 9
        je .blank
        cmp al, 13
        je read
        cli
        mov al, 0x34                    ; timer 0, low then high byte, mode 2
        out 0x43, al
        xor al, al
        out 0x40, al                    ; 0: 65536, the BIOS's own divisor
        out 0x40, al
        sti
        mov ax, 0x4C00
        int 0x21

read:   push ds
        xor ax, ax
        mov ds, ax
        cli
        out 0x43, al                    ; latch timer 0
        in al, 0x40
        mov ah, al
        in al, 0x40
        xchg al, ah
        mov ebx, [0x46C]
        mov cx, ax
        mov al, 0x0A                    ; the interrupt controller's IRR
        out 0x20, al
        in al, 0x20
        sti
        pop ds
        test al, 1                      ; the tick that ends at 0 is not
        jz .counted                     ; counted yet
        inc ebx
.counted:
        neg cx                          ; counted down from 65536
        mov eax, ebx
        mov di, line
        call put_dec
        mov al, ' '
        stosb
        movzx eax, cx
        call put_dec
        mov ax, 0x0A0D
        stosw
        mov byte [di], '$'
        mov dx, line
        mov ah, 9
        int 0x21
        mov ax, 0x4C00
        int 0x21

; EAX in decimal at DI.
put_dec:
        mov ebx, 10
        xor si, si
.div:   xor edx, edx
        div ebx
        push dx
        inc si
        test eax, eax
        jnz .div
.out:   pop ax
        add al, '0'
        stosb
        dec si
        jnz .out
        ret

line:   times 24 db 0
