/* param_block.h as an author's program sees it, in any dialect: the
   layout is checked here too, by array sizes, where the header itself
   has no static assertions to do it. */
#ifdef OWN_TYPES
typedef unsigned char uint8_t;
typedef unsigned short uint16_t;
#define PARAM_BLOCK_NO_STDINT
#endif
#include "param_block.h"
#include "param_block.h" /* a second include is harmless */

#define CHECK(name, cond) typedef char check_##name[(cond) ? 1 : -1];

CHECK(size, sizeof(ParamBlock) == PARAM_BLOCK_SIZE)
CHECK(roster_record, sizeof(RosterRecord) == 20)
CHECK(side1_team, offsetof(ParamBlock, side1_team) == 0x35)
CHECK(fixture_control, offsetof(ParamBlock, fixture_control) == 0x44)
CHECK(decider, offsetof(ParamBlock, decider) == 0x87)
CHECK(roster, offsetof(ParamBlock, roster) == 0x171)
CHECK(area_3f1, offsetof(ParamBlock, area_3f1) == 0x3F1)
CHECK(vector, PARAM_BLOCK_VECTOR_OFF == PARAM_BLOCK_VECTOR * 4 && PARAM_BLOCK_VECTOR_SEG == PARAM_BLOCK_VECTOR_OFF + 2)
CHECK(constants, ROSTER_RECORDS == 32 && TALLY_NOT_PLAYED == 99)

/* A block a module might keep; reading and writing members must compile. */
unsigned module_reads(ParamBlock* b);
unsigned module_reads(ParamBlock* b)
{
    b->module_result = 0;
    b->fixture1_tally1 = TALLY_NOT_PLAYED;
    return (unsigned)b->side1_team + b->roster[ROSTER_RECORDS - 1].surname[0];
}
