// C linkage over the C++ runtime, for programs written in C.
#include "dosrt_c.h"

#include "dosrt.h"

extern "C" {

void dosrt_far_read(uint16_t seg, uint16_t off, void* dst, uint16_t n) { far_read(seg, off, dst, n); }
void dosrt_far_write(uint16_t seg, uint16_t off, const void* src, uint16_t n) { far_write(seg, off, src, n); }
void dosrt_puts(const char* s) { dos_puts(s); }
}
