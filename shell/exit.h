// The one way out of the shell, and the vector it puts back on the way.
#pragma once

#include <stdint.h>

// Former contents of vector 64h, noted before the block is installed.
extern uint32_t saved_block_vector;
extern uint16_t block_installed;

void save_block_vector();
void restore_block_vector();

// Puts DOS's allocation strategy and link state and vector 64h back, then
// ends the program with exit code 0.
[[noreturn]] void end_shell();
