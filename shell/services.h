// Real-mode services: the shell's whole contact with the machine.
// DOS (INT 21h), BIOS video (INT 10h), the EMS driver (INT 67h) and the
// interrupt vector table.  The DOS build reaches them directly; the host
// build runs the same callers over a simulated machine.
#pragma once

#include <stdint.h>

// DOS EXEC (4B00h) parameter block; the DOS loader fills in the segments.
struct ExecParamBlock {
    uint16_t env_segment;
    uint16_t tail_off, tail_seg;
    uint16_t fcb1_off, fcb1_seg;
    uint16_t fcb2_off, fcb2_seg;
};
static_assert(sizeof(ExecParamBlock) == 14, "ExecParamBlock");

extern "C" const ExecParamBlock exec_param_block;

// Segment and offsets within the shell's one segment (CS = DS = SS).
#if SHELL_DOS
inline uint16_t shell_segment() {
    uint16_t seg;
    asm("movw %%cs, %w0" : "=r"(seg));
    return seg;
}
#else
uint16_t shell_segment();
#endif
uint16_t psp_segment();
inline uint16_t near_offset(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }

// Interrupt vector n at 0000:4n as segment << 16 | offset.  A set stores
// the offset word first, then the segment word.
uint32_t ivt_get_vector(uint8_t n);
void ivt_set_vector(uint8_t n, uint16_t seg, uint16_t off);

// Copies len bytes from the shell's segment to seg:off.
void far_copy(uint16_t seg, uint16_t off, const void* src, uint16_t len);

// INT 21h
void dos_direct_console_input();                       // 06h, DL = FFh; result dropped
void dos_print_string(const char* text);               // 09h, "$"-terminated
void dos_resize_memory(uint16_t seg, uint16_t paragraphs);  // 4Ah, status dropped
// 4B00h: 0 when the child has run (carry clear), else the status in AX;
// DOS never fails EXEC with status 0.
uint16_t dos_exec(const char* name, const ExecParamBlock* params);
[[noreturn]] void dos_terminate(uint8_t code);         // 4Ch

// INT 10h
void bios_set_video_mode(uint8_t mode);                // AH = 00h

// INT 67h: the driver's status (AH) and the value it returned.
struct EmsReply {
    uint16_t value;
    uint8_t status;
};
uint8_t ems_get_page_frame();                          // 41h: status only
EmsReply ems_get_unallocated_pages();                  // 42h: BX, free pages
EmsReply ems_allocate_pages(uint16_t pages);           // 43h: DX, the handle
void ems_map_handle_page(uint8_t physical, uint16_t logical, uint16_t handle);  // 44h
void ems_deallocate_pages(uint16_t handle);            // 45h

// INT 21h: one character, and what a module may leave changed for the
// next one.  A query that DOS refuses (carry set, older DOS) answers
// dos_refused, which no strategy or link state can be.
inline constexpr uint16_t dos_refused = 0xFFFF;
void dos_print_char(char c);                           // 02h
uint8_t dos_get_drive();                               // 19h: 0 = A:
void dos_set_drive(uint8_t drive);                     // 0Eh
// 47h, DL = 0: the current directory without drive or leading "\" into
// 64 bytes; false when DOS refuses.
bool dos_get_directory(char* path64);
void dos_set_directory(const char* path);              // 3Bh, status dropped
uint16_t dos_get_alloc_strategy();                     // 5800h
void dos_set_alloc_strategy(uint16_t strategy);        // 5801h
uint16_t dos_get_umb_link();                           // 5802h: AL
void dos_set_umb_link(uint16_t link);                  // 5803h
#if SHELL_DOS
#include "dos/int21.h"
#endif
