/*
 * Notes the former block vector at installation and, on the way out, puts it back before DOS ends
 * the program.
 */
#include "exit.h"

#include "dos_state.h"
#include "param_block.h"
#include "services.h"

uint32_t saved_block_vector;
uint16_t block_installed;

void save_block_vector() {
    saved_block_vector = ivt_get_vector(PARAM_BLOCK_VECTOR);
    block_installed = 1;
}

void restore_block_vector() {
    if (!block_installed) return;
    ivt_set_vector(PARAM_BLOCK_VECTOR, static_cast<uint16_t>(saved_block_vector >> 16),
                   static_cast<uint16_t>(saved_block_vector));
    // A second call then leaves the vector alone.
    block_installed = 0;
}

void end_shell() {
    restore_memory_state();
    restore_block_vector();
    dos_terminate(0);
}
