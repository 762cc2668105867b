// Smoke program of the runtime: prints its own path, its command tail and
// the BIOS tick count.
#include "dosrt.h"

extern "C" int dos_main() {
    char line[200];
    char* p = str_copy(line, "name=");
    p = str_copy(p, dos_program_name());
    p = str_copy(p, " tail=");
    const uint8_t* t = dos_command_tail();
    for (uint8_t i = 0; i <= t[0]; ++i) p = hex2(t[i], p);
    p = str_copy(p, " ticks=");
    p = utoa(bios_ticks(), p);
    p = str_copy(p, "\r\n");
    dos_puts(line);
    return 3;
}
