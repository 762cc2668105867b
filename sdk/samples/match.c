/* A match module (gam.dat) in C on param_block.h: one run of a fixture.
   The home side scores its team number mod 5 goals, the away side
   likewise; the result goes into the running fixture's two tallies, and
   module_result 0 tells the shell the run was played.

   The block is copied in, changed and copied back whole; the three calls
   to the project's runtime (dosrt_c.h) are all that touch DOS memory. */
#include "dosrt_c.h"
#include "param_block.h"

static ParamBlock block;

int dos_main(void)
{
    uint16_t where[2]; /* the far address: offset, then segment */
    uint8_t home, away;

    dosrt_far_read(0, PARAM_BLOCK_VECTOR_OFF, where, sizeof where);
    if (where[0] == 0 && where[1] == 0) {
        dosrt_puts("No parameter block: start me from the game shell.\r\n");
        return 1;
    }
    dosrt_far_read(where[1], where[0], &block, sizeof block);

    home = (uint8_t)(block.fixture_home % 5);
    away = (uint8_t)(block.fixture_away % 5);
    if (block.fixture_number == 2) {
        block.fixture2_tally1 = home;
        block.fixture2_tally2 = away;
    } else {
        block.fixture1_tally1 = home;
        block.fixture1_tally2 = away;
    }
    block.module_result = 0;

    dosrt_far_write(where[1], where[0], &block, sizeof block);
    return 0;
}
