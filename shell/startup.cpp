/*
 * Takes the shell from its entry to the sequencer, with a check for enough EMS on the way. The
 * check is a trial: it allocates 64 pages, maps the first four and gives them back before any
 * module starts. Two flags record how far it got, and the release acts only when both are 1. A
 * failed check sets mode 3, prints one message and ends the shell.
 */
#include "startup.h"

#include "block.h"
#include "config.h"
#include "dos_state.h"
#include "exit.h"
#include "sequencer.h"
#include "services.h"

uint16_t ems_handle;
uint16_t ems_handle_held;
uint16_t ems_frame_held;

const char msg_no_ems[] =
    "Pitchcraft ERROR MESSAGE #2.\r\n"
    "No EMS Driver Found.\r\n"
    "To run Pitchcraft Glorymen ,\r\n"
    "you require at least 1024 Kbytes of EMS.\r\n"
    "Look in your dos manual and insert the relevant lines in your config.sys\r\n"
    "\r\n$";

#define EMS_SHORT_HEAD                                                  \
    "Pitchcraft ERROR MESSAGE #3.\r\n"                                  \
    "To run Pitchcraft you require at least 1024 Kbytes of LIM EMS.\r\n" \
    "At the moment you only have "

char msg_ems_short[] = EMS_SHORT_HEAD "0000 Kbytes available \r\n"
                                      "Allocate more EMS in your CONFIG.SYS\r\n"
                                      "\r\n$";
// Points at the first '0' of the message; the -1 drops the terminating zero that sizeof counts.
char* const ems_kb_digits = msg_ems_short + sizeof(EMS_SHORT_HEAD) - 1;

static constexpr uint16_t ems_pages_needed = 64;  // 1024 KB in 16 KB pages

[[noreturn]] static void fail_with(const char* message) {
    bios_set_video_mode(3);
    dos_print_string(message);
    end_shell();
}

// K = free pages x 16, each position counted up by repeated subtraction
// from its stored '0'; only the thousands can be blank.  625 pages and more
// would need a fifth digit (and wrap 16 bits from 4096 on): they show 9999.
void fill_ems_kb_digits(uint16_t free_pages) {
    static const uint16_t place[4] = {1000, 100, 10, 1};
    uint16_t k = free_pages < 625 ? static_cast<uint16_t>(free_pages * 16) : 9999;
    ems_kb_digits[0] = k < 1000 ? ' ' : '0';
    // 40 pages give k = 640: the blank stays, then 6, 4 and 0 are counted, " 640". The last three
    // digits are not reset here, so the message must still hold its zeros.
    for (uint8_t i = 0; i < 4; ++i) {
        while (k >= place[i]) {
            k -= place[i];
            ++ems_kb_digits[i];
        }
    }
}

[[noreturn]] static void shortfall_report() {
    bios_set_video_mode(3);
    const EmsReply count = ems_get_unallocated_pages();
    if (count.status != 0) fail_with(msg_no_ems);
    fill_ems_kb_digits(count.value);
    dos_print_string(msg_ems_short);
    end_shell();
}

void ems_map_pages() {
    for (uint8_t page = 0; page < 4; ++page) ems_map_handle_page(page, page, ems_handle);
}

void ems_release() {
    if (ems_frame_held != 1 || ems_handle_held != 1) return;
    ems_deallocate_pages(ems_handle);
    ems_frame_held = 0;
    ems_handle_held = 0;
}

void ems_probe() {
    if (ivt_get_vector(0x67) == 0) fail_with(msg_no_ems);  // 0000:0000, nothing else is tested
    if (ems_get_page_frame() != 0) fail_with(msg_no_ems);
    ems_frame_held = 1;
    const EmsReply alloc = ems_allocate_pages(ems_pages_needed);
    if (alloc.status != 0) shortfall_report();
    ems_handle = alloc.value;
    ems_handle_held = 1;
    ems_map_pages();
    ems_release();
}

extern "C" void shell_main() {
    // Must come first: DOS commonly gives a program all free memory, which would leave EXEC none
    // for the modules.
    dos_resize_memory(psp_segment(), shell_paragraphs);
    ems_probe();
    note_dos_state();
    install_block();
    run_sequencer();
}
