/*
 * Drives the shell's module runner on the simulated machine, either one module at a time through
 * run_module or a whole session through run(), and checks what each start leaves behind. Scripted
 * modules and refused statuses go in first; the screen, video mode, vector 64h and order of runs
 * are read back afterwards. The machine is shared state, so a test that loops over cases calls
 * SetUp again to give each one a fresh machine.
 */
#include <cstring>

#include "harness.h"
#include "runner.h"
#include "services.h"
#include "startup.h"

namespace {

using Names = std::vector<std::string>;

class Runner : public ShellTest {};

TEST(RunnerData, NamesTailAndControlBlocks) {
    // The image's names, each with its NUL, one after the other: a name
    // that differs is named.
    const char* const expected_names[] = {"gg.dat",    "gam.dat", "fli.dat",  "res.dat", "cu.dat",
                                          "calib.exe", "lan.dat", "cred.dat", "qf.dat"};
    const char* stored = reinterpret_cast<const char*>(&module_names);
    for (const char* name : expected_names) {
        EXPECT_STREQ(stored, name);
        // Steps by the stored name's own length, so the nine names must lie without gaps; with
        // their NULs they fill 7+8+8+8+7+10+8+9+7 = 72 bytes.
        stored += std::strlen(stored) + 1;
    }
    EXPECT_EQ(stored, reinterpret_cast<const char*>(&module_names) + 72);
    const uint8_t tail[16] = {0x0E, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 0x0D, 0};
    EXPECT_EQ(std::memcmp(exec_command_tail, tail, 16), 0);
    for (int i = 0; i < 37; ++i) {
        EXPECT_EQ(exec_fcb1[i], 0) << i;
        EXPECT_EQ(exec_fcb2[i], 0) << i;
    }
    // Environment segment 0 makes DOS give the child a copy of the parent's environment.
    EXPECT_EQ(exec_param_block.env_segment, 0);
    // Two bytes per status, so a "$"-terminated print from byte 2n shows one character: byte 20
    // gives "A" for status 10.
    EXPECT_EQ(std::string(exec_status_digits, 24), "0$1$2$3$4$5$6$7$8$9$A$B$");
}

TEST_F(Runner, FlushMakesAllHundredReadsAndLeavesTheRest) {
    for (size_t waiting : {size_t{0}, size_t{3}, size_t{150}}) {
        SetUp();
        machine().keys.assign(waiting, 'k');
        flush_keyboard();
        EXPECT_EQ(machine().console_reads, 100u);
        // Testing against 100 first keeps the unsigned subtraction from wrapping when fewer keys
        // wait; 150 leaves 50.
        EXPECT_EQ(machine().keys.size(), waiting > 100 ? waiting - 100 : 0);
    }
}

TEST_F(Runner, KeystrokesAreFlushedBeforeTheModuleStarts) {
    machine().keys.assign(130, 'x');
    size_t left_for_module = 0;
    machine().modules["gam.dat"] = [&](ParamBlock&) { left_for_module = machine().keys.size(); };
    run_module(module_names.gam);
    EXPECT_EQ(left_for_module, 30u);
}

TEST_F(Runner, FailedStartShowsOneStatusCharacterAndLeavesTheBlock) {
    struct Case {
        uint16_t status;
        const char* shown;
    };
    // Statuses up to 11 have an entry in exec_status_digits; larger ones show as plain hex. Status
    // 8 is absent because it ends the shell instead of returning.
    const Case cases[] = {{1, "1"}, {2, "2"}, {3, "3"}, {5, "5"}, {10, "A"}, {11, "B"}, {0x12, "12"}, {0xFFFF, "FFFF"}};
    for (const Case& c : cases) {
        SetUp();
        install_block();
        machine().refused["res.dat"] = c.status;
        const ParamBlock before = param_block;
        run_module(module_names.res);
        EXPECT_EQ(machine().screen, c.shown) << "status " << c.status;
        EXPECT_EQ(machine().video_mode, 7) << "no mode change";
        EXPECT_EQ(std::memcmp(&before, &param_block, sizeof before), 0);
    }
}

TEST_F(Runner, MissingModuleFileShowsTwo) {
    machine().modules.erase("cred.dat");
    run_module(module_names.cred);
    EXPECT_EQ(machine().screen, "2");
}

TEST_F(Runner, NotEnoughMemoryEndsOnAFreshTextScreen) {
    install_block();
    // Set after install_block, so this value must not survive: the exit restores what the vector
    // held before the install.
    machine().set_vector(0x64, 0x1111, 0x2222);  // whatever it held is put back
    machine().refused["gam.dat"] = 8;
    machine().screen = "earlier text";
    // On the simulated machine the shell's exit arrives as a ShellExit exception, so a normal
    // return from run_module is the failure.
    try {
        run_module(module_names.gam);
        FAIL() << "returned after status 8";
    } catch (const sim::ShellExit& e) {
        EXPECT_EQ(e.code, 0);
    }
    EXPECT_EQ(machine().video_mode, 3);
    EXPECT_EQ(machine().screen, "Not Enough Memory, Check your MEM");
    EXPECT_EQ(machine().vector(0x64), 0u) << "the vector held 0000:0000 before the shell installed the block";
}

// The menu, the match and cu.dat: without their answer the flow would go
// on from a stale one, so the shell ends on the first failed start.
TEST_F(Runner, DecidingModuleThatCannotStartEndsTheShell) {
    struct Case {
        const char* name;
        uint16_t status;  // 0: the file is missing
        // A start that fails is not part of the order, so the culprit itself is missing from its
        // own row.
        Names ran;        // after the start-up modules
        const char* shown;
    };
    const Case cases[] = {
        {"gg.dat", 0, {}, "Cannot start gg.dat, DOS error 2\r\n"},
        {"gg.dat", 8, {}, "Not Enough Memory, Check your MEM"},
        {"gam.dat", 0, {"gg.dat", "gg.dat"}, "Cannot start gam.dat, DOS error 2\r\n"},
        {"gam.dat", 5, {"gg.dat", "gg.dat"}, "Cannot start gam.dat, DOS error 5\r\n"},
        {"cu.dat", 0, {"gg.dat", "gg.dat", "gam.dat", "gg.dat", "gam.dat"}, "Cannot start cu.dat, DOS error 2\r\n"},
        {"cu.dat", 0x12, {"gg.dat", "gg.dat", "gam.dat", "gg.dat", "gam.dat"},
         "Cannot start cu.dat, DOS error 12\r\n"},
    };
    for (const Case& c : cases) {
        SetUp();
        SCOPED_TRACE(std::string(c.name) + " status " + std::to_string(c.status));
        // Never sets menu_choice, so the flow goes on from menu to match instead of quitting.
        machine().modules["gg.dat"] = [](ParamBlock& b) {
            b.team_a = 7;
            b.opponent_a = 8;
        };
        // Must follow the gg.dat script above, since assigning that script would bring an erased
        // gg.dat back.
        if (c.status == 0) machine().modules.erase(c.name);
        else machine().refused[c.name] = c.status;
        machine().set_vector(0x64, 0x0BAD, 0x0F00);
        EXPECT_EQ(run(), 0);
        EXPECT_EQ(order(), startup_order() + c.ran);
        EXPECT_EQ(machine().video_mode, 3);
        EXPECT_EQ(machine().screen, c.shown);
        EXPECT_EQ(machine().vector(0x64), 0x0BAD0F00u);
    }
}

TEST_F(Runner, OtherMissingModulesLetTheFlowGoOn) {
    for (const char* gone : {"cred.dat", "lan.dat", "fli.dat", "qf.dat", "calib.exe", "res.dat"})
        machine().modules.erase(gone);
    int menu_runs = 0;
    machine().modules["gg.dat"] = [&](ParamBlock& b) {
        if (b.prematch_mode != 0) return;
        ++menu_runs;
        // Menu run 1 chooses 2, run 2 asks for calibration, run 3 leads into the fixture and run 4
        // quits. With the two prematch runs, that makes the six gg.dat entries expected below.
        b.menu_choice = menu_runs == 1 ? 2 : menu_runs == 4 ? 1 : 0;
        b.calibrate_request = menu_runs == 2;
        b.direct_results = 1;
        b.team_a = 7;
        b.opponent_a = 8;
    };
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(order(), (Names{"gg.dat", "gg.dat", "gg.dat", "gg.dat", "gam.dat", "gg.dat", "gam.dat", "gg.dat"}));
    size_t shown = 0;
    // Counted from the event log because the screen is empty again by the end.
    for (const auto& e : machine().events) shown += e == "print 2";
    EXPECT_EQ(shown, startup_order().size() + 3) << "start-up modules, qf.dat, calib.exe and res.dat";
    EXPECT_EQ(machine().video_mode, 3);
    // A failed deciding start also ends in mode 3, so only the empty screen tells the two endings
    // apart.
    EXPECT_EQ(machine().screen, "") << "quit, not a failed start, ended the shell";
}

}  // namespace
