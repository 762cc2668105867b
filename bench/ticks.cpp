// Prints the BIOS tick count (0040:006C, 18.2 per second) and a newline.
#include "dosrt.h"

extern "C" int dos_main() {
    char line[16];
    str_copy(utoa(bios_ticks(), line), "\r\n");
    dos_puts(line);
    return 0;
}
