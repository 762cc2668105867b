// The shared block in the shell's own memory and the operations on it.
#pragma once

#include "param_block.h"

extern "C" ParamBlock param_block;

// Former contents of vector 64h, put back when the shell ends.
extern uint32_t saved_block_vector;
extern uint16_t block_installed;

void install_block();
void publish_block();
void swap_sides();
void start_replay();
void restore_block_vector();
