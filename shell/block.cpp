#include "block.h"

#include "block_image.h"
#include "services.h"

constinit ParamBlock param_block = block_image::make();

uint16_t saved_vector_off;
uint16_t saved_vector_seg;
uint16_t block_installed;

static uint16_t block_offset() { return near_offset(&param_block); }

static void point_vector_at_block() {
    ivt_set_word(PARAM_BLOCK_VECTOR_OFF, block_offset());
    ivt_set_word(PARAM_BLOCK_VECTOR_SEG, shell_segment());
}

void install_block() {
    saved_vector_off = ivt_get_word(PARAM_BLOCK_VECTOR_OFF);
    saved_vector_seg = ivt_get_word(PARAM_BLOCK_VECTOR_SEG);
    block_installed = 1;
    point_vector_at_block();
}

void restore_block_vector() {
    if (!block_installed) return;
    ivt_set_word(PARAM_BLOCK_VECTOR_OFF, saved_vector_off);
    ivt_set_word(PARAM_BLOCK_VECTOR_SEG, saved_vector_seg);
    block_installed = 0;
}

void publish_block() {
    const uint16_t off = ivt_get_word(PARAM_BLOCK_VECTOR_OFF);
    const uint16_t seg = ivt_get_word(PARAM_BLOCK_VECTOR_SEG);
    // A module moved the vector: point it home again rather than copy the
    // block over memory that the shell does not own.
    if (off != block_offset() || seg != shell_segment()) {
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
    param_block.replay = 1;
    swap_sides();
}
