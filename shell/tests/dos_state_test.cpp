#include <functional>

#include "harness.h"

namespace {

using Names = std::vector<std::string>;
using sim::Machine;

constexpr uint32_t preset_vector = 0x12345678;

class LeftChanged : public ShellTest {
protected:
    // `name`'s first run leaves the machine changed after doing its usual job.
    void misbehave(const std::string& name, std::function<void(Machine&)> leave) {
        machine().modules[name] = [usual = machine().modules[name], leave](ParamBlock& b) mutable {
            usual(b);
            if (leave) leave(sim::machine());
            leave = nullptr;
        };
    }
    static uint32_t home() { return uint32_t{Machine::shell_seg} << 16 | Machine::block_off(); }
};

struct Mess {
    const char* what;
    std::function<void(Machine&)> leave;
};

const Mess messes[] = {
    {"vector at ROM", [](Machine& m) { m.set_vector(0x64, 0xF000, 0x0000); }},
    {"vector at the vector table", [](Machine& m) { m.set_vector(0x64, 0x0000, 0x0000); }},
    {"a subfolder", [](Machine& m) { m.directories[2] = "GAME\\SUB"; }},
    {"the root", [](Machine& m) { m.directories[2] = ""; }},
    {"another drive", [](Machine& m) { m.drive = 3; }},
    {"a subfolder, then another drive and a folder there",
     [](Machine& m) {
         m.directories[2] = "GAME\\SUB";
         m.drive = 3;
         m.directories[3] = "TMP";
     }},
    {"upper memory only, linked", [](Machine& m) {
         m.umb_link = 1;
         m.strategy = 0x41;
     }},
    {"upper memory only, unlinked", [](Machine& m) { m.strategy = 0x40; }},
};

// At start-up and in the middle of a fixture: every later start finds the
// block, the game folder and the memory rules as the shell found them, and
// the flow is the one a well-behaved module would have given.
TEST_F(LeftChanged, NextStartFindsTheMachineAsTheShellFoundIt) {
    for (const char* culprit : {"cred.dat", "gam.dat"}) {
        for (const Mess& mess : messes) {
            SetUp();
            machine().set_vector(0x64, 0x1234, 0x5678);
            machine().modules["gg.dat"] = steps({[](ParamBlock& b) {
                                                    b.team_a = 7;
                                                    b.opponent_a = 8;
                                                }},
                                                [](ParamBlock& b) {
                                                    if (b.prematch_mode == 0) b.menu_choice = 1;
                                                });
            machine().modules["cu.dat"] = [](ParamBlock& b) { b.module_result = 1; };
            misbehave(culprit, mess.leave);
            SCOPED_TRACE(std::string(culprit) + " leaves " + mess.what);
            EXPECT_EQ(run(), 0);
            const Names fixture = {"gg.dat", "gg.dat", "gam.dat", "gg.dat", "gam.dat", "cu.dat", "gg.dat"};
            EXPECT_EQ(order(), startup_order() + fixture);
            EXPECT_EQ(machine().screen, "");
            for (const sim::Start& s : starts()) {
                SCOPED_TRACE(s.name);
                EXPECT_EQ(s.vector, home());
                EXPECT_EQ(s.drive, 2);
                EXPECT_EQ(s.directory, "GAME");
                EXPECT_EQ(s.strategy, 0);
                EXPECT_EQ(s.umb_link, 0);
            }
            EXPECT_EQ(machine().vector(0x64), preset_vector);
        }
    }
}

// The drive before 3Bh (it acts on the current drive), the link state
// before the strategy, before every start and the pair once more at the end.
TEST_F(LeftChanged, RestoresInOrderBeforeEachStartAndAtTheEnd) {
    machine().strategy = 0x80;  // upper memory first, as DOS=UMB leaves it
    machine().umb_link = 1;
    machine().modules["gg.dat"] = [](ParamBlock& b) {
        b.menu_choice = 1;
        sim::machine().strategy = 0x41;
        sim::machine().umb_link = 0;
    };
    run();
    Names expected = {"19", "47", "5800", "5802"};
    for (size_t i = 0; i < startup_order().size() + 1; ++i)
        expected = expected + Names{"0E 2", "3B \\GAME", "5803 1", "5801 128"};
    expected = expected + Names{"5803 1", "5801 128"};
    EXPECT_EQ(machine().dos_state_calls, expected);
    EXPECT_EQ(machine().strategy, 0x80);
    EXPECT_EQ(machine().umb_link, 1);
}

TEST_F(LeftChanged, StrategyAndLinkThatDosWillNotTellAreLeftAlone) {
    machine().memory_queries_refused = true;
    misbehave("cred.dat", [](Machine& m) { m.strategy = 2; });
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(order(), startup_order() + Names{"gg.dat"});
    for (const std::string& call : machine().dos_state_calls)
        EXPECT_TRUE(call.rfind("5801", 0) != 0 && call.rfind("5803", 0) != 0) << call;
    EXPECT_EQ(machine().strategy, 2);
}

}  // namespace
