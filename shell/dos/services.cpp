// The real-mode services over DOS, the BIOS and the EMS driver.
// This file and the two assembly files beside it are the only places
// that speak to the machine directly.  There is no memcpy or memset: should
// the compiler ever want one, the link fails and says so.
#include "../services.h"

#include "../runner.h"

extern "C" uint16_t dos_psp_segment;  // stored by the entry code

uint16_t psp_segment() { return dos_psp_segment; }

// FS is free: the compiled code never uses it.
uint32_t ivt_get_vector(uint8_t n) {
    uint32_t vector;
    asm volatile("movw %w1, %%fs\n\t"
                 "movl %%fs:(%k2), %0"
                 : "=r"(vector)
                 : "r"(static_cast<uint16_t>(0)), "r"(static_cast<uint32_t>(n) * 4)
                 : "memory");
    return vector;
}

void ivt_set_vector(uint8_t n, uint16_t seg, uint16_t off) {
    asm volatile("movw %w0, %%fs\n\t"
                 "movw %w2, %%fs:(%k1)\n\t"
                 "movw %w3, %%fs:2(%k1)"
                 :
                 : "r"(static_cast<uint16_t>(0)), "r"(static_cast<uint32_t>(n) * 4), "r"(off), "r"(seg)
                 : "memory");
}

void far_copy(uint16_t seg, uint16_t off, const void* src, uint16_t len) {
    uint32_t di = off;
    uint32_t si = reinterpret_cast<uintptr_t>(src);
    uint32_t cx = len;
    asm volatile("pushl %%es\n\t"
                 "movw %w3, %%es\n\t"
                 "rep movsb\n\t"
                 "popl %%es"
                 : "+D"(di), "+S"(si), "+c"(cx)
                 : "r"(seg)
                 : "memory");
}

void dos_direct_console_input() {
    uint16_t ax = 0x0600;
    asm volatile("int $0x21" : "+a"(ax) : "d"(static_cast<uint16_t>(0x00FF)) : "memory", "cc");
}

void dos_print_string(const char* text) {
    uint16_t ax = 0x0900;
    asm volatile("int $0x21" : "+a"(ax) : "d"(near_offset(text)) : "memory", "cc");
}

void dos_resize_memory(uint16_t seg, uint16_t paragraphs) {
    uint16_t ax = 0x4A00;
    asm volatile("pushl %%es\n\t"
                 "movw %w2, %%es\n\t"
                 "int $0x21\n\t"
                 "popl %%es"
                 : "+a"(ax), "+b"(paragraphs)
                 : "r"(seg)
                 : "memory", "cc");
}

// EXEC may hand back any register changed, SS:SP included, so the stack
// is reloaded from saved_ss/saved_sp before anything else.  Loading SS
// holds off interrupts for the one instruction that loads SP.
uint16_t dos_exec(const char* name, const ExecParamBlock* params) {
    uint16_t ax = 0x4B00;
    uint16_t dx = near_offset(name);
    uint16_t bx = near_offset(params);
    uint8_t carry;
    asm volatile("pushl %%ebp\n\t"
                 "movw %%ss, saved_ss\n\t"
                 "movw %%sp, saved_sp\n\t"
                 "pushl %%cs\n\t"
                 "popl %%ds\n\t"
                 "pushl %%cs\n\t"
                 "popl %%es\n\t"
                 "int $0x21\n\t"
                 "movw %%cs:saved_ss, %%ss\n\t"
                 "movw %%cs:saved_sp, %%sp\n\t"
                 "movzwl %%sp, %%esp\n\t"
                 "setc %%cl\n\t"
                 "pushl %%cs\n\t"
                 "popl %%ds\n\t"
                 "pushl %%cs\n\t"
                 "popl %%es\n\t"
                 "cld\n\t"
                 "popl %%ebp"
                 : "+a"(ax), "+d"(dx), "+b"(bx), "=c"(carry)
                 :
                 : "esi", "edi", "memory", "cc");
    return carry ? ax : 0;
}

void dos_terminate(uint8_t code) {
    asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4C00 | code)) : "memory");
    __builtin_unreachable();
}

// Some video BIOSes do not keep BP across a mode set.
void bios_set_video_mode(uint8_t mode) {
    uint16_t ax = mode;
    asm volatile("pushl %%ebp\n\t"
                 "int $0x10\n\t"
                 "popl %%ebp"
                 : "+a"(ax)
                 :
                 : "ebx", "ecx", "edx", "esi", "edi", "memory", "cc");
}

uint8_t ems_get_page_frame() {
    uint16_t ax = 0x4100;
    uint16_t bx;
    asm volatile("int $0x67" : "+a"(ax), "=b"(bx) : : "memory", "cc");
    return static_cast<uint8_t>(ax >> 8);
}

EmsReply ems_get_unallocated_pages() {
    uint16_t ax = 0x4200;
    uint16_t bx, dx;
    asm volatile("int $0x67" : "+a"(ax), "=b"(bx), "=d"(dx) : : "memory", "cc");
    return {bx, static_cast<uint8_t>(ax >> 8)};
}

EmsReply ems_allocate_pages(uint16_t pages) {
    uint16_t ax = 0x4300;
    uint16_t dx;
    asm volatile("int $0x67" : "+a"(ax), "+b"(pages), "=d"(dx) : : "memory", "cc");
    return {dx, static_cast<uint8_t>(ax >> 8)};
}

void ems_map_handle_page(uint8_t physical, uint16_t logical, uint16_t handle) {
    uint16_t ax = static_cast<uint16_t>(0x4400 | physical);
    asm volatile("int $0x67" : "+a"(ax), "+b"(logical), "+d"(handle) : : "memory", "cc");
}

void ems_deallocate_pages(uint16_t handle) {
    uint16_t ax = 0x4500;
    asm volatile("int $0x67" : "+a"(ax), "+d"(handle) : : "memory", "cc");
}

// The calls of dos/int21.h go through this one INT 21h, which assumes a
// DOS free to change any 32-bit register but SP and to leave ESP's upper
// half dirty: every register is an operand or clobbered in full, EBP is
// kept on the stack, and ESP is cut back to 16 bits before anything
// touches memory.
uint16_t dos_int21(uint32_t eax, uint32_t edx, uint32_t ebx) {
    uint32_t esi = ebx;
    bool carry;
    asm volatile("pushl %%ebp\n\t"
                 "int $0x21\n\t"
                 "movzwl %%sp, %%esp\n\t"
                 "popl %%ebp"
                 : "+a"(eax), "+d"(edx), "+b"(ebx), "+S"(esi), "=@ccc"(carry)
                 :
                 : "ecx", "edi", "memory");
    return carry ? dos_refused : static_cast<uint16_t>(eax);
}
