/* The runtime for programs written in C: the program defines
   int dos_main(void), whose return value is the exit code. */
#ifndef DOSRT_C_H
#define DOSRT_C_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int dos_main(void);
void dosrt_far_read(uint16_t seg, uint16_t off, void* dst, uint16_t n);
void dosrt_far_write(uint16_t seg, uint16_t off, const void* src, uint16_t n);
void dosrt_puts(const char* s); /* to stdout */

#ifdef __cplusplus
}
#endif

#endif
