// A tiny runtime for small DOS .COM programs built with the host compiler
// in 16-bit form.  The program runs with CS = DS = ES = SS = its PSP
// segment; near pointers are plain 32-bit pointers below 64K.
#pragma once

#include <stddef.h>
#include <stdint.h>

extern "C" int dos_main();  // its return value is the exit code

// Files and console.  Handles 0, 1 and 2 are stdin, stdout and stderr.
void dos_write(uint16_t handle, const void* p, uint16_t n);
void dos_puts(const char* s);  // to stdout, so redirectable
int dos_open_read(const char* path);    // -1 on failure
int dos_create(const char* path);       // truncates; -1 on failure
int dos_open_append(const char* path);  // opens or creates, positioned at the end
int dos_read(uint16_t h, void* p, uint16_t n);  // bytes read, -1 on failure
void dos_close(uint16_t h);
bool dos_delete(const char* path);

// Memory outside the program's segment.
uint16_t far_peek16(uint16_t seg, uint16_t off);
void far_poke16(uint16_t seg, uint16_t off, uint16_t v);
uint8_t far_peek8(uint16_t seg, uint16_t off);
void far_poke8(uint16_t seg, uint16_t off, uint8_t v);
void far_read(uint16_t seg, uint16_t off, void* dst, uint16_t n);
void far_write(uint16_t seg, uint16_t off, const void* src, uint16_t n);

// Keyboard.
uint8_t dos_getch();       // INT 21h 08h: waits, no echo
int dos_key_waiting();     // INT 21h 0Bh: non-zero when a key is waiting
uint8_t dos_direct_input(bool* got);  // INT 21h 06h DL=FFh: never waits

// The program and its PSP.
uint16_t cs_segment();
uint16_t psp_segment();            // same as cs_segment() in a .COM
const char* dos_program_name();    // full path after the environment, "" if none
const uint8_t* dos_command_tail(); // PSP:80h, count byte first

// Any INT 21h by AX, BX, CX and DX, in and out; false when DOS sets
// carry.  Safe against handlers that change upper register halves.
struct DosRegs {
    uint16_t ax, bx, cx, dx;
};
bool dos_int21(DosRegs& r);

// Interrupt vectors.
void get_vector(uint8_t n, uint16_t* seg, uint16_t* off);
void set_vector(uint8_t n, uint16_t seg, uint16_t off);

// Memory and programs.
uint16_t image_paragraphs();  // PSP, image, data and stack
bool dos_resize(uint16_t paragraphs);  // of the program's own block
// EXEC (4B00h) with the given command tail (count byte first, CR ended)
// and the caller's environment; returns 0 or the DOS status.
uint16_t dos_exec(const char* path, const uint8_t* tail);
uint8_t dos_child_exit_code();  // INT 21h 4Dh, low byte
[[noreturn]] void dos_exit(uint8_t code);
[[noreturn]] void dos_resident_exit(uint16_t paragraphs, uint8_t code = 0);

// BIOS tick count at 0040:006C.
uint32_t bios_ticks();

// Formatting.  Each writes a NUL-terminated string into out and returns
// a pointer to that NUL, so calls chain.
char* utoa(uint32_t v, char* out);
char* hex4(uint16_t v, char* out);
char* hex2(uint8_t v, char* out);
char* str_copy(char* out, const char* s);
size_t str_len(const char* s);
bool str_eq_nocase(const char* a, const char* b);
// Parses decimal, or hex after 0x; advances *s past the digits.
bool parse_uint(const char** s, uint32_t* v);

extern "C" {
void* memcpy(void* dst, const void* src, size_t n);
void* memmove(void* dst, const void* src, size_t n);
void* memset(void* dst, int c, size_t n);
int memcmp(const void* a, const void* b, size_t n);
}
