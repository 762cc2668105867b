// The least any shell must do per module start, for comparison: publish
// a block through vector 64h, then for each start flush the keyboard with
// 100 calls of INT 21h 06h and EXEC the module, in the order the shell
// uses: the three start-up modules, then the menu and "qf.dat" until the
// menu asks to quit.
#include "dosrt.h"
#include "param_block.h"

namespace {

ParamBlock block;
const uint8_t tail[16] = {0x0E, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 0x0D, 0};

void start(const char* name) {
    for (uint8_t i = 0; i < 100; ++i) dos_direct_input(nullptr);
    const uint16_t status = dos_exec(name, tail);
    if (status != 0) {
        char line[40];
        str_copy(utoa(status, str_copy(str_copy(str_copy(line, "cannot start "), name), ": ")), "\r\n");
        dos_puts(line);
        dos_exit(1);
    }
}

}  // namespace

extern "C" int dos_main() {
    dos_resize(image_paragraphs());
    uint16_t old_seg, old_off;
    get_vector(PARAM_BLOCK_VECTOR, &old_seg, &old_off);
    set_vector(PARAM_BLOCK_VECTOR, cs_segment(), static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&block)));
    start("cred.dat");
    start("lan.dat");
    start("fli.dat");
    for (;;) {
        start("gg.dat");
        if (block.menu_choice == 1) break;
        if (block.menu_choice == 2) {
            start("qf.dat");
            block.menu_choice = 0;
        }
    }
    set_vector(PARAM_BLOCK_VECTOR, old_seg, old_off);
    return 0;
}
