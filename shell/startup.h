// Program entry and start-up checks.
#pragma once

#include <stdint.h>

extern uint16_t ems_handle;
// 1 from a successful allocation until the release, which also needs ems_frame_held at 1 and
// clears both flags.
extern uint16_t ems_handle_held;
extern uint16_t ems_frame_held;

extern const char msg_no_ems[];
extern char msg_ems_short[];
extern char* const ems_kb_digits;

extern "C" [[noreturn]] void shell_main();

void ems_probe();
void ems_map_pages();
void ems_release();
void fill_ems_kb_digits(uint16_t free_pages);
