// The play sequencer: which module runs next.
#pragma once

[[noreturn]] void run_sequencer();
void prematch_step();
// Runs "gam.dat"; true when it left module_result at 0.
bool run_match();
