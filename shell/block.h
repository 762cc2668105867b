// The shared block in the shell's own memory and the operations on it.
#pragma once

#include "param_block.h"

extern "C" ParamBlock param_block;

void install_block();
// Vector 64h at the block again, wherever a module left it.
void point_vector_at_block();
void publish_block();
void swap_sides();
void start_replay();
