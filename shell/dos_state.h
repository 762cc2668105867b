// What a module may leave changed for the next one: the current drive and
// directory, DOS's allocation strategy and upper-memory link.  Noted once
// at start-up, put back before every module start.
#pragma once

#include <stdint.h>

extern uint8_t start_drive;
// "\" and the directory as 47h gives it; empty until noted, or when DOS
// refused it (only for a drive that is no good to go back to either).
extern char start_directory[65];
// dos_refused until noted, or when DOS refused the query.
extern uint16_t start_strategy;
extern uint16_t start_umb_link;

void note_dos_state();
void restore_dos_state();
// Strategy and link only: also on the way out.
void restore_memory_state();
