// The real-mode services over DOS, the BIOS and the EMS driver.
// This file and the assembly files beside it are the only places that
// speak to the machine directly.  There is no memcpy or memset: should
// the compiler ever want one, the link fails and says so.
#include "../services.h"
#include "../../dosrt/exec_call.h"

// Every INT goes through one of the gateways in gateways.S, by the rules
// written there.  EXEC reloads SS:SP itself and so makes its INT on its
// own, by the same rules.
#define INT21 "calll int21_gateway"
#define INT10 "calll int10_gateway"
#define INT67 "calll int67_gateway"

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
    uint32_t ax = 0x0600, dx = 0x00FF;
    asm volatile(INT21 : "+a"(ax), "+d"(dx) : : "ebx", "ecx", "memory", "cc");
}

void dos_print_string(const char* text) {
    uint32_t ax = 0x0900, dx = near_offset(text);
    asm volatile(INT21 : "+a"(ax), "+d"(dx) : : "ebx", "ecx", "memory", "cc");
}

void dos_resize_memory(uint16_t seg, uint16_t paragraphs) {
    uint32_t ax = 0x4A00, bx = paragraphs;
    asm volatile("pushl %%es\n\t"
                 "movw %w2, %%es\n\t"
                 INT21 "\n\t"
                 "popl %%es"
                 : "+a"(ax), "+b"(bx)
                 : "r"(seg)
                 : "ecx", "edx", "memory", "cc");
}

// EXEC reloads SS:SP from saved_ss/saved_sp (exec_call.h).  The two words
// are EXEC's alone; they sit in .bss below the guard gap.
extern "C" {
uint16_t saved_ss;
uint16_t saved_sp;
}

uint16_t dos_exec(const char* name, const ExecParamBlock* params) {
    uint32_t ax = 0x4B00;
    uint32_t dx = near_offset(name);
    uint32_t bx = near_offset(params);
    uint32_t carry;
    asm volatile(EXEC_CALL("saved_ss", "saved_sp")
                 : "+a"(ax), "+d"(dx), "+b"(bx), "=c"(carry)
                 :
                 : "esi", "edi", "memory", "cc");
    return static_cast<uint8_t>(carry) ? static_cast<uint16_t>(ax) : 0;
}

// Never returns, so nothing needs keeping.
void dos_terminate(uint8_t code) {
    asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4C00 | code)) : "memory");
    __builtin_unreachable();
}

// Some video BIOSes do not keep BP across a mode set; the gateway keeps it.
void bios_set_video_mode(uint8_t mode) {
    uint32_t ax = mode;
    asm volatile(INT10 : "+a"(ax) : : "ebx", "ecx", "edx", "memory", "cc");
}

uint8_t ems_get_page_frame() {
    uint32_t ax = 0x4100;
    asm volatile(INT67 : "+a"(ax) : : "ebx", "ecx", "edx", "memory", "cc");
    return static_cast<uint8_t>(ax >> 8);
}

EmsReply ems_get_unallocated_pages() {
    uint32_t ax = 0x4200, bx;
    asm volatile(INT67 : "+a"(ax), "=b"(bx) : : "ecx", "edx", "memory", "cc");
    return {static_cast<uint16_t>(bx), static_cast<uint8_t>(ax >> 8)};
}

EmsReply ems_allocate_pages(uint16_t pages) {
    uint32_t ax = 0x4300, bx = pages, dx;
    asm volatile(INT67 : "+a"(ax), "+b"(bx), "=d"(dx) : : "ecx", "memory", "cc");
    return {static_cast<uint16_t>(dx), static_cast<uint8_t>(ax >> 8)};
}

void ems_map_handle_page(uint8_t physical, uint16_t logical, uint16_t handle) {
    uint32_t ax = 0x4400 | physical, bx = logical, dx = handle;
    asm volatile(INT67 : "+a"(ax), "+b"(bx), "+d"(dx) : : "ecx", "memory", "cc");
}

void ems_deallocate_pages(uint16_t handle) {
    uint32_t ax = 0x4500, dx = handle;
    asm volatile(INT67 : "+a"(ax), "+d"(dx) : : "ebx", "ecx", "memory", "cc");
}

// The calls of dos/int21.h go through this one INT 21h; SI carries BX's
// value too, for the calls that take their buffer in DS:SI.
uint16_t dos_int21(uint32_t eax, uint32_t edx, uint32_t ebx) {
    const uint32_t esi = ebx;
    bool carry;
    asm volatile(INT21
                 : "+a"(eax), "+d"(edx), "+b"(ebx), "=@ccc"(carry)
                 : "S"(esi)
                 : "ecx", "memory");
    return carry ? dos_refused : static_cast<uint16_t>(eax);
}
