#include "dos_state.h"

#include "services.h"

uint8_t start_drive;
char start_directory[65];
uint16_t start_strategy = dos_refused;
uint16_t start_umb_link = dos_refused;

void note_dos_state() {
    start_drive = dos_get_drive();
    start_directory[0] = '\\';
    if (!dos_get_directory(start_directory + 1)) start_directory[0] = 0;
    start_strategy = dos_get_alloc_strategy();
    start_umb_link = dos_get_umb_link();
}

// Drive before directory: 3Bh acts on the current drive.
void restore_dos_state() {
    if (start_directory[0] != 0) {
        dos_set_drive(start_drive);
        dos_set_directory(start_directory);
    }
    restore_memory_state();
}

// The link state first, so that the strategy ends up exactly as noted
// even where a change of link touches it.
void restore_memory_state() {
    if (start_umb_link != dos_refused) dos_set_umb_link(start_umb_link);
    if (start_strategy != dos_refused) dos_set_alloc_strategy(start_strategy);
}
