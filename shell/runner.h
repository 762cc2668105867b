// Starting module programs with DOS EXEC.
#pragma once

#include <stdint.h>

#include "module_names.h"

// The nine module file names, stored one after the other.
#define MODULE_NAME_FIELD(id, file) char id[sizeof file];
struct ModuleNames {
    MODULE_NAMES(MODULE_NAME_FIELD)
};
#undef MODULE_NAME_FIELD
static_assert(sizeof(ModuleNames) == 72, "module_names");

extern const ModuleNames module_names;

extern "C" const uint8_t exec_command_tail[16];
extern "C" const uint8_t exec_fcb1[37];
extern "C" const uint8_t exec_fcb2[37];
extern const char exec_status_digits[25];
extern const char msg_exec_memory[];

// EXEC status of the last start, 0 when the module ran.
extern uint16_t last_exec_status;

void flush_keyboard();
void run_module(const char* name);

// "$"-terminated hexadecimal text of a status, no leading zeros.
const char* status_text(uint16_t status);
