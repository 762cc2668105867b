// The bench's menu module: asks for "qf.dat" BENCH_LOOPS times in a row,
// then for quit, counting in a module word of the block.  On the last
// start it appends a line to DONE.TXT so the run can be checked.
#include "dosrt.h"
#include "param_block.h"

extern "C" int dos_main() {
    uint16_t seg, off;
    get_vector(PARAM_BLOCK_VECTOR, &seg, &off);
    const uint16_t counter = off + offsetof(ParamBlock, area_af);
    const uint16_t done = far_peek16(seg, counter);
    if (done < BENCH_LOOPS) {
        far_poke16(seg, counter, done + 1);
        far_poke16(seg, off + offsetof(ParamBlock, menu_choice), 2);
        return 0;
    }
    far_poke16(seg, counter, 0);
    far_poke16(seg, off + offsetof(ParamBlock, menu_choice), 1);
    char line[24];
    str_copy(utoa(done, str_copy(line, "done ")), "\r\n");
    const int h = dos_open_append("DONE.TXT");
    if (h >= 0) {
        dos_write(h, line, static_cast<uint16_t>(str_len(line)));
        dos_close(h);
    }
    return 0;
}
