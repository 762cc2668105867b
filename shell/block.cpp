/*
 * Holds the block shared with the modules and keeps the interrupt vector that leads to it pointing
 * at it. Installing notes the old vector and then sets the new one; changes to the block are made
 * in place and end in publish_block, which checks the vector before it writes.
 */
#include "block.h"

#include "block_image.h"
#include "exit.h"
#include "services.h"

constinit ParamBlock param_block = block_image::make();

void point_vector_at_block() {
    ivt_set_vector(PARAM_BLOCK_VECTOR, shell_segment(), near_offset(&param_block));
}

void install_block() {
    // Noted before it is overwritten, or the block's own address would be put back at the end.
    save_block_vector();
    point_vector_at_block();
}

void publish_block() {
    const uint32_t v = ivt_get_vector(PARAM_BLOCK_VECTOR);
    const uint16_t seg = static_cast<uint16_t>(v >> 16);
    const uint16_t off = static_cast<uint16_t>(v);
    // A module moved the vector: point it home again rather than copy the
    // block over memory that the shell does not own.
    if (seg != shell_segment() || off != near_offset(&param_block)) {
        point_vector_at_block();
        return;
    }
    far_copy(seg, off, &param_block, sizeof param_block);
}

static void exchange(uint16_t ParamBlock::*a, uint16_t ParamBlock::*b) {
    const uint16_t t = param_block.*a;
    param_block.*a = param_block.*b;
    param_block.*b = t;
}

void swap_sides() {
    exchange(&ParamBlock::side1_team, &ParamBlock::side2_team);
    exchange(&ParamBlock::side1_attr1, &ParamBlock::side2_attr1);
    exchange(&ParamBlock::side1_attr2, &ParamBlock::side2_attr2);
    exchange(&ParamBlock::side1_attr3, &ParamBlock::side2_attr3);
    param_block.second_half = 1;
    publish_block();
}

void start_replay() {
    // Set first, as swap_sides publishes the block.
    param_block.replay = 1;
    swap_sides();
}
