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
uint16_t shell_segment();
uint16_t psp_segment();
uint16_t near_offset(const void* p);

// Words of the interrupt vector table at 0000:addr.
uint16_t ivt_get_word(uint16_t addr);
void ivt_set_word(uint16_t addr, uint16_t value);

// Copies len bytes from the shell's segment to seg:off.
void far_copy(uint16_t seg, uint16_t off, const void* src, uint16_t len);

// INT 21h
void dos_direct_console_input();                       // 06h, DL = FFh; result dropped
void dos_print_string(const char* text);               // 09h, "$"-terminated
void dos_resize_memory(uint16_t seg, uint16_t paragraphs);  // 4Ah, status dropped
// 4B00h: returns the carry flag; on carry *status holds AX.
uint16_t dos_exec(const char* name, const ExecParamBlock* params, uint16_t* status);
[[noreturn]] void dos_terminate(uint8_t code);         // 4Ch

// INT 10h
void bios_set_video_mode(uint8_t mode);                // AH = 00h

// INT 67h; each returns the driver's status byte (AH).
uint8_t ems_get_page_frame();                          // 41h
uint8_t ems_get_unallocated_pages(uint16_t* free_pages);  // 42h
uint8_t ems_allocate_pages(uint16_t pages, uint16_t* handle);  // 43h
void ems_map_handle_page(uint8_t physical, uint16_t logical, uint16_t handle);  // 44h
void ems_deallocate_pages(uint16_t handle);            // 45h
