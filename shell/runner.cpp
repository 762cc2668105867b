/*
 * Starts one module at a time through DOS EXEC, after draining the keyboard and putting vector 64h
 * and the DOS state back. The status stays in last_exec_status for the caller; 8 ends the shell,
 * other failures are printed and control returns.
 */
#include "runner.h"

#include "block.h"
#include "dos_state.h"
#include "exit.h"
#include "services.h"

#define MODULE_NAME(id, file) file,
const ModuleNames module_names = {MODULE_NAMES(MODULE_NAME)};
#undef MODULE_NAME

// Length 14: the count takes in the 13 blanks and the carriage return.
extern "C" const uint8_t exec_command_tail[16] = {
    0x0E, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 0x0D, 0x00,
};
extern "C" const uint8_t exec_fcb1[37] = {};
extern "C" const uint8_t exec_fcb2[37] = {};

const char exec_status_digits[25] = "0$1$2$3$4$5$6$7$8$9$A$B$";
const char msg_exec_memory[] = "Not Enough Memory, Check your MEM$";

uint16_t last_exec_status;

static char status_buffer[5];

const char* status_text(uint16_t status) {
    // One digit and its "$" take two bytes, so status 8 points at offset 16, "8$".
    if (status <= 11) return &exec_status_digits[2 * status];
    char* p = &status_buffer[4];
    *p = '$';
    // Fills backwards from the "$": 0x12 gives "12$". Four digits at most fit, and the next such
    // call overwrites them.
    do {
        const uint8_t d = status & 0xF;
        *--p = static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10);
        status >>= 4;
    } while (status != 0);
    return p;
}

void flush_keyboard() {
    for (uint8_t i = 0; i < 100; ++i) dos_direct_console_input();
}

// A module that broke the contract costs itself, not the next one.
void run_module(const char* name) {
    flush_keyboard();
    point_vector_at_block();
    restore_dos_state();
    const uint16_t status = dos_exec(name, &exec_param_block);
    last_exec_status = status;
    if (status == 0) return;
    if (status == 8) {
        bios_set_video_mode(3);
        dos_print_string(msg_exec_memory);
        end_shell();
    }
    dos_print_string(status_text(status));
}
