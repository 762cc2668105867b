// The play sequencer: which module runs next.
#pragma once

[[noreturn]] void run_sequencer();
void prematch_step();
void run_match();
