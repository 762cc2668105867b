// Starting module programs with DOS EXEC.
#pragma once

#include <stdint.h>

// The nine module file names, stored one after the other.
struct ModuleNames {
    char gg[7];
    char gam[8];
    char fli[8];
    char res[8];
    char cu[7];
    char calib[10];
    char lan[8];
    char cred[9];
    char qf[7];
};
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
