// The simulator as a DOS program: finds the block through vector 64h,
// copies it in, lets the script or the keys change the copy, copies it
// back and appends one line to the transcript.  All decisions are in sim.cpp.
#include "dosrt.h"
#include "sim.h"

namespace {

using namespace modsim;

const char script_file[] = "SCRIPT.TXT";
const char transcript_file[] = "TRANSCR.TXT";

// Zeroed by the entry code; none of these has a constructor to run.
ParamBlock block;
Start start;
Text screen;
char script[16384];
char line[400];
char last_line[400];

void show() {
    dos_write(1, screen.str(), static_cast<uint16_t>(screen.size()));
    screen.clear();
}

void text_mode() {
    uint16_t ax = 0x0003;
    asm volatile("int $0x10" : "+a"(ax) : : "bx", "cx", "dx", "memory", "cc");
}

// Counts the transcript's lines and keeps the last one in last_line.
uint16_t read_transcript(size_t* last_len) {
    uint16_t count = 0;
    size_t cur = 0;
    *last_len = 0;
    const int h = dos_open_read(transcript_file);
    if (h < 0) return 0;
    char chunk[256];
    for (;;) {
        const int n = dos_read(static_cast<uint16_t>(h), chunk, sizeof chunk);
        if (n <= 0) break;
        for (int i = 0; i < n; ++i) {
            if (chunk[i] == '\n') {
                memcpy(last_line, line, cur);
                *last_len = cur;
                cur = 0;
                ++count;
            } else if (cur < sizeof line) {
                line[cur++] = chunk[i];
            }
        }
    }
    dos_close(static_cast<uint16_t>(h));
    if (cur > 0) {
        memcpy(last_line, line, cur);
        *last_len = cur;
        ++count;
    }
    return count;
}

// The whole script, or -1 when there is none.
int read_script() {
    const int h = dos_open_read(script_file);
    if (h < 0) return -1;
    int total = 0;
    for (;;) {
        const int n = dos_read(static_cast<uint16_t>(h), script + total,
                               static_cast<uint16_t>(sizeof script - total));
        if (n <= 0) break;
        total += n;
        if (total == static_cast<int>(sizeof script)) break;
    }
    dos_close(static_cast<uint16_t>(h));
    return total;
}

}  // namespace

extern "C" int dos_main() {
    const Module m = module_from_path(dos_program_name());
    if (m == no_module) {
        dos_puts("The module simulator runs under a module's name: copy it to\r\n");
        for (uint8_t n = 1; n < module_count; ++n) {
            dos_puts(module_file(static_cast<Module>(n)));
            dos_puts(n + 2 < module_count ? ", " : n + 1 < module_count ? " or " : ".\r\n");
        }
        return 1;
    }
    // The vector is only read: a module leaves it as it found it.
    const uint16_t off = far_peek16(0, PARAM_BLOCK_VECTOR_OFF);
    const uint16_t seg = far_peek16(0, PARAM_BLOCK_VECTOR_SEG);
    if (seg == 0 && off == 0) {
        dos_puts("Vector 64h holds no block: start the game shell, not the module.\r\n");
        return 1;
    }
    far_read(seg, off, &block, sizeof block);

    size_t last_len;
    const uint16_t done_before = read_transcript(&last_len);
    start.begin(m, block, static_cast<uint16_t>(done_before + 1));

    text_mode();
    screen.clear();
    char where[12];
    char* p = hex4(seg, where);
    *p++ = ':';
    hex4(off, p);
    start.describe(screen, where);
    show();

    const int script_len = read_script();
    if (script_len >= 0) {
        start.run_script(script, static_cast<size_t>(script_len),
                         done_before == 0 ? ScriptPos{1, false}
                                          : script_pos_from_transcript_line(last_line, last_len),
                         screen);
        show();
    } else {
        start.prompt(screen);
        show();
        while (!start.done()) {
            const uint8_t c = dos_getch();
            if (c == 0) {  // an extended key: its second byte means nothing here
                dos_getch();
                continue;
            }
            start.key(c, screen);
            show();
        }
        screen.nl();
    }

    far_write(seg, off, &block, sizeof block);

    screen.clear();
    start.transcript(screen);
    screen.nl();
    const int h = dos_open_append(transcript_file);
    if (h >= 0) {
        dos_write(static_cast<uint16_t>(h), screen.str(), static_cast<uint16_t>(screen.size()));
        dos_close(static_cast<uint16_t>(h));
    }
    show();
    return 0;
}
