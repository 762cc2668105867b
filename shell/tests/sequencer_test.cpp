/*
 * Runs the whole shell against scripted modules and checks which module starts when, and what the
 * parameter block holds at that moment. The scripts steer the flow by writing to the block, as
 * real modules would: the menu picks qf.dat, calib.exe, a fixture or the exit, gam.dat sets
 * tallies, and cu.dat decides where to go next. Each recorded start carries the block as it was
 * then, and an index into starts() is a position in order(), so one extra start shifts the later
 * indexes. Tests that loop over cases call SetUp() again to begin with a fresh machine.
 */
#include <algorithm>

#include "harness.h"

namespace {

using Names = std::vector<std::string>;

class Sequencer : public ShellTest {
protected:
    // The menu's actions on its successive runs; pre-match runs do nothing.
    void menu(std::vector<sim::Module> runs) {
        // Once the listed runs are used up, quit_menu ends the shell, so a script need not quit by
        // itself.
        machine().modules["gg.dat"] = [script = steps(std::move(runs), quit_menu)](ParamBlock& b) {
            // Tests for 1 and not for "other than 0", so that a menu run still takes its script
            // step when a module has left another value, such as the 5 that qf.dat leaves in one
            // test.
            if (b.prematch_mode != 1) script(b);
        };
    }
    static long count(const std::string& name) {
        const Names names = order();
        return std::count(names.begin(), names.end(), name);
    }
    // Starts beyond the listed runs perform `then`, which does nothing by default. With an empty
    // list `then` applies from the first start.
    void module(const std::string& name, std::vector<sim::Module> runs, sim::Module then = nothing) {
        machine().modules[name] = steps(std::move(runs), std::move(then));
    }
};

// The menu sets up fixture 1 between teams 7 and 8 and nothing else.
void one_fixture(ParamBlock& b) {
    b.team_a = 7;
    b.opponent_a = 8;
}

TEST_F(Sequencer, StartupModulesThenMenuThenQuit) {
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(order(), startup_order() + Names{"gg.dat"});
    EXPECT_EQ(starts().back().block.prematch_mode, 0);
    EXPECT_EQ(machine().events.back(), "mode 3");
}

TEST_F(Sequencer, SkipIntroRunsNoStartupModule) {
    param_block.skip_intro = 1;
    run();
    EXPECT_EQ(order(), Names{"gg.dat"});
}

// A result of 1 from cred.dat makes the full build skip lan.dat and fli.dat, while the quick build
// goes on to fli.dat regardless.
TEST_F(Sequencer, CredResultDecidesOnlyInTheFullBuild) {
    module("cred.dat", {[](ParamBlock& b) { b.module_result = 1; }});
    run();
    if (quick_build) EXPECT_EQ(order(), (Names{"cred.dat", "fli.dat", "gg.dat"}));
    else EXPECT_EQ(order(), (Names{"cred.dat", "gg.dat"}));
}

TEST_F(Sequencer, MenuChoiceTwoRunsQfThenTheMenuAgainWithPrematchModeKept) {
    param_block.skip_intro = 1;
    menu({[](ParamBlock& b) { b.menu_choice = 2; }, [](ParamBlock& b) { b.menu_choice = 2; }});
    uint16_t seen_by_qf = 0;
    module("qf.dat", {}, [&](ParamBlock& b) {
        seen_by_qf = b.menu_choice;
        b.menu_choice = 77;     // the shell clears it whatever qf left
        b.prematch_mode = 5;    // and does not write prematch_mode again
    });
    run();
    EXPECT_EQ(order(), (Names{"gg.dat", "qf.dat", "gg.dat", "qf.dat", "gg.dat"}));
    EXPECT_EQ(seen_by_qf, 2);
    // Start 2 is the menu run right after the first qf.dat. It sees 0 in place of the 77, yet
    // still the 5 in prematch_mode.
    EXPECT_EQ(starts()[2].block.menu_choice, 0);
    EXPECT_EQ(starts()[2].block.prematch_mode, 5);
}

// The first menu run sets both requests and qf.dat is served. The second finds calibrate_request
// still set but chooses to quit, so calib.exe never starts.
TEST_F(Sequencer, QuitWinsOverCalibrateAndQfComesFirst) {
    param_block.skip_intro = 1;
    menu({[](ParamBlock& b) {
              b.calibrate_request = 1;
              b.menu_choice = 2;
          },
          [](ParamBlock& b) { b.menu_choice = 1; }});
    run();
    EXPECT_EQ(order(), (Names{"gg.dat", "qf.dat", "gg.dat"}));
}

TEST_F(Sequencer, CalibrateFlushesTwiceThenReturnsToTheMenuWithoutClearingTheRequest) {
    param_block.skip_intro = 1;
    unsigned reads_before_calib = 0;
    menu({[&](ParamBlock& b) {
              b.calibrate_request = 1;
              reads_before_calib = machine().console_reads;
          },
          quit_menu});
    unsigned reads_at_calib = 0;
    module("calib.exe", {}, [&](ParamBlock& b) {
        reads_at_calib = machine().console_reads;
        b.prematch_mode = 9;  // set back to 0 before the next menu run
    });
    run();
    EXPECT_EQ(order(), (Names{"gg.dat", "calib.exe", "gg.dat"}));
    // One flush makes 100 reads, so two flushes lie between the menu and calib.exe.
    EXPECT_EQ(reads_at_calib - reads_before_calib, 200u);
    // With the request still set, the last menu run can end the shell only because quitting is
    // looked at before calibrating.
    EXPECT_EQ(starts()[2].block.calibrate_request, 1) << "the shell must not clear the request";
    EXPECT_EQ(starts()[2].block.prematch_mode, 0);
}

// The fourteen steps of one fixture with a replay and a deciding run.
TEST_F(Sequencer, ReplayAndDecidingRunRowByRow) {
    param_block.skip_intro = 1;
    param_block.direct_results = 1;
    menu({[](ParamBlock& b) {
        one_fixture(b);
        b.side1_attr1 = 100;  // attributes travel with their team
        b.side2_attr1 = 200;
        b.fixture_number = 0x42;
        b.second_half = 0x43;
    }});
    // Every run leaves a 3-3 draw that must be decided, which forces the longest path: two halves,
    // two replay halves and one deciding run, five gam.dat starts in all. direct_results then
    // leads to res.dat and not cu.dat.
    module("gam.dat", {}, [](ParamBlock& b) {
        b.must_decide = 1;
        b.fixture1_tally1 = b.fixture1_tally2 = 3;
    });
    run();
    const Names expected = {"gg.dat", "gg.dat", "gam.dat", "gg.dat", "gam.dat",
                            "gam.dat", "gam.dat", "gam.dat", "res.dat", "gg.dat"};
    ASSERT_EQ(order(), expected);
    struct Row {
        int start;
        unsigned number, second_half, replay, decider, side1, side2, attr1;
    };
    // Starts 0 and 9 are menu runs and are left out. Rows 1 and 2 show that the loop fields are
    // written after the first pre-match run, and row 3 that the sides are swapped before the
    // second one.
    const Row rows[] = {
        {1, 0x42, 0x43, 0, 0, 7, 8, 100},  // pre-match run sees the old loop fields
        {2, 1, 0, 0, 0, 7, 8, 100},
        {3, 1, 1, 0, 0, 8, 7, 200},
        {4, 1, 1, 0, 0, 8, 7, 200},
        {5, 1, 0, 1, 0, 7, 8, 100},  // replay: no pre-match run before either half
        {6, 1, 1, 1, 0, 8, 7, 200},
        {7, 1, 0, 1, 1, 7, 8, 100},  // the deciding run
        {8, 1, 0, 1, 0, 7, 8, 100},  // res.dat after fixture2_check cleared decider
    };
    for (const Row& r : rows) {
        const ParamBlock& b = starts()[r.start].block;
        SCOPED_TRACE("start " + std::to_string(r.start) + " " + starts()[r.start].name);
        EXPECT_EQ(b.fixture_number, r.number);
        EXPECT_EQ(b.second_half, r.second_half);
        EXPECT_EQ(b.replay, r.replay);
        EXPECT_EQ(b.decider, r.decider);
        EXPECT_EQ(b.side1_team, r.side1);
        EXPECT_EQ(b.side2_team, r.side2);
        // Team 7 brings 100 and team 8 brings 200, so this fails if a swap moves the teams without
        // their attributes.
        EXPECT_EQ(b.side1_attr1, r.attr1);
        EXPECT_EQ(b.prematch_mode, 1);
        EXPECT_EQ(b.fixture_home, 7);
        EXPECT_EQ(b.fixture_away, 8);
    }
}

// The tallies are what the menu leaves in the block; 99 there means that the fixture is not to be
// played. Each expected string also ends in the fixture number, so "3-1/1" is the second half of
// fixture 1 with the sides swapped.
struct PairingCase {
    const char* what;
    uint16_t teams_meet, two_fixtures, opponent_a;
    uint8_t tally1_1, tally2_1;
    Names gam_pairs;  // "side1-side2" of each gam.dat run
};

class Pairing : public Sequencer, public ::testing::WithParamInterface<PairingCase> {};

// Nothing asks for a decision here, so a fixture that is played gives exactly two gam.dat runs.
// Teams 1 and 2 and the second opponent, 4, are the same in all cases, which lets a pair name its
// fixture.
TEST_P(Pairing, FixturesPlayedAndTheirSides) {
    const PairingCase& c = GetParam();
    param_block.skip_intro = 1;
    param_block.direct_results = 1;
    menu({[c](ParamBlock& b) {
        b.team_a = 1;
        b.team_b = 2;
        b.opponent_a = c.opponent_a;
        b.opponent_b = 4;
        b.teams_meet = c.teams_meet;
        b.two_fixtures = c.two_fixtures;
        b.fixture1_tally1 = c.tally1_1;
        b.fixture2_tally1 = c.tally2_1;
        b.fixture2_control = 0x55;
    }});
    run();
    Names pairs;
    for (const auto& s : starts())
        if (s.name == "gam.dat")
            pairs.push_back(std::to_string(s.block.side1_team) + "-" + std::to_string(s.block.side2_team) + "/" +
                            std::to_string(s.block.fixture_number));
    EXPECT_EQ(pairs, c.gam_pairs) << c.what;
    EXPECT_EQ(order().back(), "gg.dat");
    // Holds even when neither fixture is played: the results still run before the menu returns.
    EXPECT_EQ(order()[order().size() - 2], "res.dat");
}

// Fixture 2 needs two_fixtures set, teams_meet clear, an opponent_a other than team_b and a tally
// other than 99. The cases after the first break one of these at a time or take fixture 1 away. In
// the sixth, fixture 1 is skipped and fixture 2 still carries number 2.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, Pairing,
    ::testing::Values(
        PairingCase{"two fixtures", 0, 1, 3, 0, 0, {"1-3/1", "3-1/1", "2-4/2", "4-2/2"}},
        PairingCase{"teams meet: no fixture 2", 1, 1, 3, 0, 0, {"1-2/1", "2-1/1"}},
        PairingCase{"opponent_a is team_b", 0, 1, 2, 0, 0, {"1-2/1", "2-1/1"}},
        PairingCase{"one fixture only", 0, 0, 3, 0, 0, {"1-3/1", "3-1/1"}},
        PairingCase{"fixture 2 tally 99", 0, 1, 3, 0, 99, {"1-3/1", "3-1/1"}},
        PairingCase{"fixture 1 not played", 0, 1, 3, 99, 0, {"2-4/2", "4-2/2"}},
        PairingCase{"neither played", 0, 0, 3, 99, 0, {}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// With the tally at 99 no gam.dat runs, but cu.dat must still find the teams placed and the menu's
// stale `replay` cleared to 0.
TEST_F(Sequencer, FixtureOneNotPlayedStillPlacesItsPairing) {
    param_block.skip_intro = 1;
    menu({[](ParamBlock& b) {
        one_fixture(b);
        b.fixture1_tally1 = 99;
        b.replay = 1;
    }});
    module("cu.dat", {[](ParamBlock& b) { b.module_result = 1; }});
    run();
    EXPECT_EQ(order(), (Names{"gg.dat", "cu.dat", "gg.dat"}));
    const ParamBlock& at_cu = starts()[1].block;
    EXPECT_EQ(at_cu.side1_team, 7);
    EXPECT_EQ(at_cu.side2_team, 8);
    EXPECT_EQ(at_cu.fixture_home, 7);
    EXPECT_EQ(at_cu.fixture_away, 8);
    EXPECT_EQ(at_cu.replay, 0);
}

TEST_F(Sequencer, SecondFixtureSetsItsOwnFields) {
    param_block.skip_intro = 1;
    param_block.direct_results = 1;
    menu({[](ParamBlock& b) {
        one_fixture(b);
        b.team_b = 9;
        b.opponent_b = 10;
        b.two_fixtures = 1;
        b.fixture2_tally1 = 0;
        b.fixture2_control = 0x66;
        b.fixture2_marker = 0;
    }});
    run();
    // menu, pre, gam, pre, gam, pre (fixture 2), gam, pre, gam, res, menu
    ASSERT_EQ(order().size(), 11u);
    // Start 5 is the pre-match run of fixture 2's first half. Teams and control value are already
    // those of fixture 2, while number and marker change only before start 6.
    const ParamBlock& pre2 = starts()[5].block;
    EXPECT_EQ(pre2.fixture_number, 1) << "the loop head writes it only after the pre-match run";
    EXPECT_EQ(pre2.fixture2_marker, 0);
    EXPECT_EQ(pre2.fixture_control, 0x66);
    EXPECT_EQ(pre2.side1_team, 9);
    EXPECT_EQ(pre2.fixture_home, 9);
    EXPECT_EQ(pre2.fixture_away, 10);
    const ParamBlock& gam2 = starts()[6].block;
    EXPECT_EQ(gam2.fixture_number, 2);
    EXPECT_EQ(gam2.fixture2_marker, 2);
    EXPECT_EQ(gam2.second_half, 0);
}

// Fixture 1 is skipped by its 99, and fixture 2 stays at 1-1, so it takes all five runs: two
// halves, two replay halves and the deciding run.
TEST_F(Sequencer, DecidingRunOfFixtureTwoGoesStraightToResults) {
    param_block.skip_intro = 1;
    menu({[](ParamBlock& b) {
        one_fixture(b);
        b.fixture1_tally1 = 99;
        b.team_b = 9;
        b.opponent_b = 10;
        b.two_fixtures = 1;
        b.fixture2_tally1 = 0;
    }});
    module("gam.dat", {}, [](ParamBlock& b) {
        b.must_decide = 1;
        b.fixture2_tally1 = b.fixture2_tally2 = 1;
    });
    module("cu.dat", {[](ParamBlock& b) { b.module_result = 1; }});
    run();
    EXPECT_EQ(order(), (Names{"gg.dat", "gg.dat", "gam.dat", "gg.dat", "gam.dat", "gam.dat", "gam.dat", "gam.dat",
                              "cu.dat", "gg.dat"}));
    // Start 8 is cu.dat. After fixture 1's deciding run the flag is cleared before the results,
    // but here it is still set.
    EXPECT_EQ(starts()[8].block.decider, 1) << "fixture 2's deciding run does not pass the fixture 2 check";
}

// Round 0 has a 2-2 draw with must_decide off, and round 1 has must_decide on with 2-1. Each
// leaves out one of the two conditions for a replay, so both must end after two halves.
TEST_F(Sequencer, PassEndsWithoutMustDecideOrWithUnequalTallies) {
    for (int unequal = 0; unequal < 2; ++unequal) {
        SetUp();
        param_block.skip_intro = 1;
        param_block.direct_results = 1;
        menu({one_fixture});
        module("gam.dat", {}, [unequal](ParamBlock& b) {
            b.must_decide = unequal;
            b.fixture1_tally1 = 2;
            b.fixture1_tally2 = unequal ? 1 : 2;
        });
        run();
        EXPECT_EQ(order(), (Names{"gg.dat", "gg.dat", "gam.dat", "gg.dat", "gam.dat", "res.dat", "gg.dat"}))
            << (unequal ? "unequal tallies" : "must_decide off");
    }
}

// A result of 1 from gam.dat sends the flow back to the menu without res.dat or cu.dat.
// must_decide keeps the fixture going long enough to reach run 5.
TEST_F(Sequencer, MatchResultAbandonsTheFixture) {
    // at the first run, the second run and the deciding run
    for (int at : {1, 2, 5}) {
        SetUp();
        param_block.skip_intro = 1;
        menu({one_fixture});
        int runs = 0;
        module("gam.dat", {}, [&runs, at](ParamBlock& b) {
            b.must_decide = 1;
            // Writes 0 on the other runs, so the fixture is abandoned at run `at` and at no other.
            b.module_result = ++runs == at;
        });
        run();
        EXPECT_EQ(runs, at);
        EXPECT_EQ(order().back(), "gg.dat");
        for (const auto& name : {"res.dat", "cu.dat"})
            EXPECT_EQ(count(name), 0) << name << " after abandoning at " << at;
        EXPECT_EQ(starts().back().block.prematch_mode, 0);
    }
}

// The draw is never broken, so nothing in the scores can stop the runs: 2 halves + 2 replay halves
// + 1 deciding run = 5.
TEST_F(Sequencer, ReplayAndDecidingRunAreCappedAtFiveRuns) {
    param_block.skip_intro = 1;
    menu({one_fixture});
    module("gam.dat", {}, [](ParamBlock& b) { b.must_decide = 1; });
    module("cu.dat", {[](ParamBlock& b) { b.module_result = 1; }});
    run();
    EXPECT_EQ(count("gam.dat"), 5);
}

// The menu leaves `decider` set. If it were still set during the first half, the fixture could
// pass for a deciding run and lose its second half.
TEST_F(Sequencer, StaleDeciderDoesNotShortenTheNextFixture) {
    param_block.skip_intro = 1;
    menu({[](ParamBlock& b) {
              one_fixture(b);
              b.decider = 1;
          },
          quit_menu});
    module("cu.dat", {[](ParamBlock& b) { b.module_result = 1; }});
    run();
    EXPECT_EQ(order(), (Names{"gg.dat", "gg.dat", "gam.dat", "gg.dat", "gam.dat", "cu.dat", "gg.dat"}));
}

// After cu.dat, 0 plays the fixtures again, 1 returns to the menu, and the other values tried, 2
// and 0xFFFF, go back to the start-up modules. The second cu.dat run answers 1, so the case with 0
// ends as well.
TEST_F(Sequencer, CuResultPicksTheNextStep) {
    struct Case {
        uint16_t result;
        Names after_cu;
    };
    const Case cases[] = {
        {0, {"gg.dat", "gam.dat", "gg.dat", "gam.dat", "cu.dat", "gg.dat"}},  // fixtures again, no menu
        {1, {"gg.dat"}},
        {2, startup_order() + Names{"gg.dat"}},
        {0xFFFF, startup_order() + Names{"gg.dat"}},
    };
    for (const Case& c : cases) {
        SetUp();
        menu({one_fixture});
        // Writes a known result, because in the full build cred.dat's result can skip the other
        // start-up modules, and cu.dat has just left its own value in the same field.
        module("cred.dat", {}, [](ParamBlock& b) { b.module_result = 0; });
        module("cu.dat", {[c](ParamBlock& b) { b.module_result = c.result; }},
               [](ParamBlock& b) { b.module_result = 1; });
        run();
        const Names expected = startup_order() + Names{"gg.dat", "gg.dat", "gam.dat", "gg.dat", "gam.dat", "cu.dat"} +
                               c.after_cu;
        EXPECT_EQ(order(), expected) << "cu.dat left " << c.result;
    }
}

TEST_F(Sequencer, ExitLeavesTextMode3AndRestoresVector64h) {
    machine().set_vector(0x64, 0xABCD, 0x0123);
    uint32_t during = 0;
    menu({[&](ParamBlock& b) {
        during = machine().vector(0x64);
        b.menu_choice = 1;
    }});
    EXPECT_EQ(run(), 0);
    // While a module runs, the vector is the far address of the shell's block, with the segment in
    // the high word and the offset in the low word.
    EXPECT_EQ(during, (uint32_t{sim::Machine::shell_seg} << 16) | sim::Machine::block_off());
    EXPECT_EQ(machine().vector(0x64), 0xABCD0123u);
    EXPECT_EQ(machine().video_mode, 3);
    EXPECT_EQ(machine().screen, "");
}

// The first gam.dat run points the vector at 3000:0000, which is linear address 0x30000. The side
// swap that follows must not write there, and the next start must again find the shell's own
// block.
TEST_F(Sequencer, ModuleThatMovesTheVectorIsPointedBackAtTheNextSwap) {
    param_block.skip_intro = 1;
    param_block.direct_results = 1;
    menu({one_fixture});
    module("gam.dat", {[](ParamBlock&) { sim::machine().set_vector(0x64, 0x3000, 0); }});
    run();
    for (uint32_t i = 0x30000; i < 0x30000 + PARAM_BLOCK_SIZE; ++i) ASSERT_EQ(machine().memory[i], 0);
    // Start 3 comes between the halves, so team 8 on side 1 proves that the swap reached the right
    // block.
    EXPECT_EQ(starts()[3].block.side1_team, 8) << "the pre-match run after the swap sees the shell's block";
}

// Thousands of fixtures through cu.dat: the flow must not nest.
TEST_F(Sequencer, LongRunKeepsTheStackFlat) {
    param_block.skip_intro = 1;
    // Starts are not kept here, so the test relies on exec_calls and its own counter and not on
    // starts().
    machine().keep_starts = false;
    machine().max_starts = 1000000;
    menu({one_fixture});
    unsigned fixtures = 0;
    // A 0-0 draw that must be decided makes each fixture take its longest path: 2 pre-match runs,
    // 5 gam.dat runs and 1 cu.dat run, 8 starts. 20000 fixtures give about 160000 starts, below
    // max_starts.
    module("gam.dat", {}, [](ParamBlock& b) {
        b.must_decide = 1;
        b.fixture1_tally1 = b.fixture1_tally2 = 0;
    });
    module("cu.dat", {}, [&fixtures](ParamBlock& b) { b.module_result = ++fixtures < 20000 ? 0 : 1; });
    run();
    EXPECT_EQ(fixtures, 20000u);
    EXPECT_GT(machine().exec_calls, 100000u);
    // Even one byte of stack kept per fixture would come to 20000 bytes, so 512 leaves no room for
    // a flow that calls itself.
    EXPECT_LT(machine().highest_stack - machine().lowest_stack, 512u);
}

}  // namespace
