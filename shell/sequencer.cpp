#include "sequencer.h"

#include "block.h"
#include "config.h"
#include "exit.h"
#include "runner.h"
#include "services.h"

namespace {

enum State : uint8_t {
    startup_sequence,
    menu_head,
    fixture1_setup,
    fixture1_loop,
    fixture2_check,
    fixture2_setup,
    fixture2_loop,
    after_match,
    quit_shell,
};

const char msg_cannot_start[] = "Cannot start $";
const char msg_dos_error[] = ", DOS error $";
const char msg_line_end[] = "\r\n$";

// For a module whose answer picks the next step: without it the flow
// would go on from a stale answer (the menu never quits, the match counts
// as played, the fixtures repeat), so stop here instead.
void run_deciding(const char* name) {
    run_module(name);
    if (last_exec_status == 0) return;
    bios_set_video_mode(3);
    dos_print_string(msg_cannot_start);
    for (const char* p = name; *p != 0; ++p) dos_print_char(*p);
    dos_print_string(msg_dos_error);
    dos_print_string(status_text(last_exec_status));
    dos_print_string(msg_line_end);
    end_shell();
}

void run_menu() { run_deciding(module_names.gg); }

enum PassEnd : uint8_t { pass_abandoned, pass_over, pass_again };

State after_pass(PassEnd end, State loop, State next) {
    if (end == pass_abandoned) return menu_head;
    return end == pass_again ? loop : next;
}

}  // namespace

// One pass of a fixture from its loop head: the two runs with the sides
// exchanged between them, or the single deciding run.  Level tallies under
// must_decide call for another pass, as a replay or then as the decider.
static PassEnd play_pass(const uint8_t& tally1, const uint8_t& tally2) {
    ParamBlock& b = param_block;
    if (!run_match()) return pass_abandoned;
    if (b.decider != 0) return pass_over;
    swap_sides();
    prematch_step();
    if (!run_match()) return pass_abandoned;
    if (b.must_decide == 0 || tally1 != tally2) return pass_over;
    if (b.replay != 0) b.decider = 1;
    start_replay();
    return pass_again;
}

// With replay or decider on there is no pre-match run and no module is started.
void prematch_step() {
    ParamBlock& b = param_block;
    if (b.replay != 0 || b.decider != 0) return;
    b.prematch_mode = 1;
    run_module(module_names.gg);
}

bool run_match() {
    run_deciding(module_names.gam);
    return param_block.module_result == 0;
}

void run_sequencer() {
    ParamBlock& b = param_block;
    State state = startup_sequence;
    for (;;) {
        switch (state) {
        case startup_sequence:
            state = menu_head;
            if (b.skip_intro != 0) break;
            run_module(module_names.cred);
            if (!quick_build) {
                if (b.module_result != 0) break;
                run_module(module_names.lan);
            }
            run_module(module_names.fli);
            break;

        case menu_head:
            b.prematch_mode = 0;
            run_menu();
            while (b.menu_choice == 2) {
                run_module(module_names.qf);
                b.menu_choice = 0;
                run_menu();
            }
            if (b.menu_choice == 1) {
                state = quit_shell;
            } else if (b.calibrate_request != 0) {
                flush_keyboard();
                run_module(module_names.calib);
            } else {
                state = fixture1_setup;
            }
            break;

        case fixture1_setup:
            b.side1_team = b.fixture_home = b.team_a;
            b.side2_team = b.fixture_away = b.teams_meet != 0 ? b.team_b : b.opponent_a;
            b.replay = 0;
            b.decider = 0;  // a new fixture never inherits a deciding run
            if (b.fixture1_tally1 == TALLY_NOT_PLAYED) {
                state = fixture2_check;
                break;
            }
            prematch_step();
            state = fixture1_loop;
            break;

        case fixture1_loop:
            b.fixture_number = 1;
            b.second_half = 0;
            state = after_pass(play_pass(b.fixture1_tally1, b.fixture1_tally2),
                               fixture1_loop, fixture2_check);
            break;

        case fixture2_check:
            b.decider = 0;
            state = after_match;
            if (b.two_fixtures == 0 || b.teams_meet != 0) break;
            if (b.fixture2_tally1 == TALLY_NOT_PLAYED || b.opponent_a == b.team_b) break;
            state = fixture2_setup;
            break;

        case fixture2_setup:
            b.side1_team = b.fixture_home = b.team_b;
            b.side2_team = b.fixture_away = b.opponent_b;
            b.fixture_control = b.fixture2_control;
            b.replay = 0;
            b.decider = 0;
            prematch_step();
            state = fixture2_loop;
            break;

        case fixture2_loop:
            b.fixture_number = 2;
            b.fixture2_marker = 2;
            b.second_half = 0;
            state = after_pass(play_pass(b.fixture2_tally1, b.fixture2_tally2),
                               fixture2_loop, after_match);
            break;

        case after_match:
            if (b.direct_results != 0) {
                run_module(module_names.res);
                state = menu_head;
                break;
            }
            run_deciding(module_names.cu);
            if (b.module_result == 0)
                state = fixture1_setup;
            else if (b.module_result == 1)
                state = menu_head;
            else
                state = startup_sequence;
            break;

        case quit_shell:
            bios_set_video_mode(3);
            end_shell();
        }
    }
}
