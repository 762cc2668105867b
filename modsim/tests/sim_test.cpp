/*
 * Checks the module simulator on the host with Google Test, using a parameter block in ordinary
 * memory instead of a running shell. The Sim helper ties one block, one Start and one screen text
 * together: begin comes first, then a script line or a string of keys changes the block, and the
 * test reads the outcome from the block, the transcript or the screen. A test that sets fields the
 * start should find as given calls begin again afterwards. Expected values lean on the block from
 * fresh_block, such as teams 30 and 26.
 */
#include "sim.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace modsim;

namespace {

// The fields a module sees at its first start, as the shell's image has them.
ParamBlock fresh_block() {
    ParamBlock b;
    // Zeroes the whole struct, so fields not set below read as 0 and the bytewise comparisons in
    // changed_bytes never meet indeterminate memory.
    std::memset(&b, 0, sizeof b);
    b.side1_team = b.fixture_home = 2;
    b.team_a = 30;
    b.team_b = 26;
    // The tests below see this mark as 99: it is what fixture2_tally1 keeps when the menu sets up
    // one fixture.
    b.fixture2_tally1 = b.fixture2_tally2 = TALLY_NOT_PLAYED;
    b.fixture2_marker = 2;
    return b;
}

// Start works on the block by reference and keeps a pointer, so a Sim has to stay where it was
// built; a copy's start would still point at the first one's block.
struct Sim {
    ParamBlock block = fresh_block();
    Start start;
    Text screen;
    Sim(Module m, uint16_t number = 1) {
        // Text has no constructor, so its length is indeterminate until clear() runs; adding text
        // before that would write at a random position.
        screen.clear();
        start.begin(m, block, number);
    }
    std::string transcript() {
        Text t;
        t.clear();
        start.transcript(t);
        return t.str();
    }
    // Plays a whole session: prompt puts up the first question, then the keys go in one by one.
    // Keys are still passed on after done() turns true, so a test can also show that surplus keys
    // do nothing.
    void keys(const std::string& ks) {
        screen.clear();
        start.prompt(screen);
        for (char c : ks) start.key(static_cast<uint8_t>(c), screen);
    }
    void script(const std::string& s, ScriptPos pos = {1, false}) {
        screen.clear();
        start.run_script(s.data(), s.size(), pos, screen);
    }
    // Bytes that differ from the block as the start found it.
    std::vector<size_t> changed_bytes() const {
        // The reference is a new fresh_block, not the copy taken by begin, so fields a test sets
        // by hand would be listed too.
        ParamBlock before = fresh_block();
        std::vector<size_t> out;
        auto* a = reinterpret_cast<const uint8_t*>(&before);
        auto* b = reinterpret_cast<const uint8_t*>(&block);
        for (size_t i = 0; i < sizeof block; ++i)
            if (a[i] != b[i]) out.push_back(i);
        return out;
    }
};

// Splits at CR LF. Text that ends in a line end yields one more, empty line: "a\r\n" gives "a" and
// "", which counts the row where the cursor would stand.
std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> out;
    size_t at = 0;
    // The test is <= so that the empty piece after a final line end is kept; without a line end,
    // at ends up past the size and the loop stops.
    while (at <= s.size()) {
        size_t end = s.find("\r\n", at);
        if (end == std::string::npos) end = s.size();
        out.push_back(s.substr(at, end - at));
        at = end + 2;
    }
    return out;
}

}  // namespace

// Covers backslash, slash and bare drive colon as separators. The name must match in full, so
// GG.DATX and G.DAT are refused, and a trailing backslash leaves an empty last component.
TEST(ModuleName, TakesTheLastPathComponentInAnyCase) {
    struct Case {
        const char* path;
        Module want;
    } cases[] = {
        {"C:\\GG.DAT", gg},          {"C:\\PLAY\\GAM.DAT", gam}, {"c:\\fli.dat", fli},
        {"A:RES.DAT", res},          {"CU.DAT", cu},             {"C:\\CALIB.EXE", calib},
        {"C:/x/lan.dat", lan},       {"C:\\CRED.DAT", cred},     {"C:\\QF.DAT", qf},
        {"C:\\MODSIM.COM", no_module}, {"C:\\GG.DATX", no_module}, {"C:\\G.DAT", no_module},
        {"C:\\GG.DAT\\", no_module},  {"", no_module},
    };
    for (const Case& c : cases) EXPECT_EQ(module_from_path(c.path), c.want) << c.path;
}

TEST(Fields, WritesTouchOnlyTheFieldsOwnBytes) {
    ParamBlock b = fresh_block();
    // The name is matched without regard to case and by the given length; the 9-character prefix
    // "side1_tea" below must not find side1_team.
    const Field* pm = find_field("PREMATCH_MODE", 13);
    const Field* side1 = find_field("side1_team", 10);
    ASSERT_NE(pm, nullptr);
    ASSERT_NE(side1, nullptr);
    EXPECT_EQ(find_field("side1_tea", 9), nullptr);
    // A recognisable pattern in another field, to reveal a byte write that spills into it.
    b.decider = 0xBEEF;
    put(b, *pm, 0x1FF);  // a byte field keeps the low byte only
    EXPECT_EQ(b.prematch_mode, 0xFF);
    EXPECT_EQ(b.decider, 0xBEEF);
    put(b, *side1, 0x1234);
    auto* raw = reinterpret_cast<const uint8_t*>(&b);
    // Words lie low byte first, at the odd offset 0x35, so 0x1234 is stored as 34 12. The byte
    // before it and side2_team must stay 0.
    EXPECT_EQ(raw[0x35], 0x34);
    EXPECT_EQ(raw[0x36], 0x12);
    EXPECT_EQ(raw[0x34], 0);
    EXPECT_EQ(get(b, *find_field("side2_team", 10)), 0);
    EXPECT_EQ(get(b, *side1), 0x1234);
}

TEST(Script, PicksTheLineForThisStart) {
    const std::string script =
        "# a comment\r\n"
        "\r\n"
        "cred.dat module_result=1\r\n"
        "lan.dat?\r\n"
        "  gg.dat   menu_choice=2 team_a=0x1F\r\n"
        "gam.dat fixture1_tally1=3";
    struct Case {
        Module module;
        ScriptPos pos;
        uint16_t line;  // the line taken
    } cases[] = {
        {cred, {1, false}, 3},
        {lan, {4, false}, 4},  // an optional line for the module that runs
        {gg, {4, false}, 5},   // skipped when another module runs
        {gam, {6, false}, 6},  // last line without a line end
    };
    for (const Case& c : cases) {
        // Start number 7 matches no line of the six-line script, so the transcript check cannot
        // pass by finding the start number instead of the line.
        Sim r(c.module, 7);
        r.script(script, c.pos);
        EXPECT_EQ(r.start.source(), Source::script) << module_file(c.module);
        EXPECT_NE(r.transcript().find("; script " + std::to_string(c.line)), std::string::npos)
            << r.transcript();
    }
    Sim menu(gg);
    menu.script(script, {4, false});
    EXPECT_EQ(menu.block.menu_choice, 2);
    EXPECT_EQ(menu.block.team_a, 0x1F);
    Sim match(gam);
    match.script(script, {6, false});
    EXPECT_EQ(match.block.fixture1_tally1, 3);
    // Exactly one byte differs, at 0x82: a tally is one byte wide and the script line changes
    // nothing else.
    EXPECT_EQ(match.changed_bytes(), std::vector<size_t>{0x82});
}

// A line that does not fit ends the session: nothing of the line is
// written, and the block sends the shell towards its end.
TEST(Script, BadLinesAndTheEndSteerTheShellToQuit) {
    struct Case {
        const char* script;
        Module module;
        ScriptPos pos;
        Source want;
        const char* error;
    } cases[] = {
        {"gam.dat module_result=0\n", gg, {1, false}, Source::script_error, "line is for gam.dat"},
        {"gg.dat team_a=5 teem_b=6\n", gg, {1, false}, Source::script_error, "not field=value: teem_b=6"},
        {"gg.dat team_a=5 team_b\n", gg, {1, false}, Source::script_error, "not field=value: team_b"},
        {"gg.dat team_a=5 fixture1_tally1=300\n", gg, {1, false}, Source::script_error, "bad value"},
        {"gg.dat team_a=5 team_b=70000\n", gg, {1, false}, Source::script_error, "bad value"},
        {"gg.dat team_a=-1\n", gg, {1, false}, Source::script_error, "bad value"},
        {"gg.dat\n", gg, {2, false}, Source::script_end, nullptr},
        {"gg.dat\n", gg, {1, true}, Source::script_end, nullptr},
        {"", gam, {1, false}, Source::script_end, nullptr},
        {"", cu, {1, false}, Source::script_end, nullptr},
        {"", fli, {1, false}, Source::script_end, nullptr},
    };
    for (const Case& c : cases) {
        Sim r(c.module);
        // Set to 1 so that steering gg shows: it must clear this request as well as choose 1 in
        // the menu, while fli leaves it alone.
        r.block.calibrate_request = 1;
        r.script(c.script, c.pos);
        EXPECT_EQ(r.start.source(), c.want) << c.script;
        EXPECT_EQ(r.block.team_a, 30) << c.script;
        if (c.error) EXPECT_NE(r.transcript().find(c.error), std::string::npos) << r.transcript();
        if (c.module == gg) {
            EXPECT_EQ(r.block.menu_choice, 1);
            EXPECT_EQ(r.block.calibrate_request, 0);
        } else if (c.module == fli) {
            EXPECT_EQ(r.block.calibrate_request, 1);  // nothing to steer
            EXPECT_EQ(r.block.module_result, 0);
        } else {
            EXPECT_EQ(r.block.module_result, 1);
        }
    }
}

TEST(Transcript, RecordsTheStartAndWhatChangedAndTellsWhereTheScriptStands) {
    Sim r(gam, 12);
    r.block.fixture_number = 1;
    r.block.side1_team = 30;
    r.block.side2_team = 12;
    // Begins again because the constructor's begin saw the fresh block; the values set above must
    // appear as fields at the start, not as changes.
    r.start.begin(gam, r.block, 12);
    // Position 2 steps over "x", which is no valid script line.
    r.script("x\ngam.dat fixture1_tally2=4 module_result=0 must_decide=1\n", {2, false});
    const std::string line = r.transcript();
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test.
    EXPECT_EQ(line.rfind("12 gam.dat fixture_number=1 fixture2_marker=2 second_half=0 replay=0 decider=0 "
                         "side1_team=30 side2_team=12 ",
                         0),
              0u)
        << line;
    // Only changed fields after ">", in block order; module_result stayed 0.
    EXPECT_NE(line.find(" > must_decide=1 fixture1_tally2=4 ; script 2"), std::string::npos) << line;

    struct Case {
        const char* line;
        ScriptPos want;
    } cases[] = {
        {"3 gg.dat prematch_mode=0 > menu_choice=2 ; script 17", {18, false}},
        {"4 gg.dat > ; script end", {0, true}},
        {"4 gg.dat > ; script error 9: line is for cu.dat", {0, true}},
        {"5 cu.dat > module_result=1 ; keys", {1, false}},
    };
    for (const Case& c : cases) {
        const ScriptPos p = script_pos_from_transcript_line(c.line, std::strlen(c.line));
        EXPECT_EQ(p.ended, c.want.ended) << c.line;
        // The 0 in the ended cases is only a filler, so next_line is not compared there.
        if (!c.want.ended) EXPECT_EQ(p.next_line, c.want.next_line) << c.line;
    }
}

TEST(Keys, MenuAnswers) {
    // Keys in order: number of fixtures, the teams (two or four), must_decide, direct_results. In
    // "39\b\b12\r" the backspaces erase 39 and leave 12, Escape keeps the opponent as it stands,
    // and in "xq" the unknown x is ignored.
    struct Case {
        const char* keys;
        uint16_t menu_choice, calibrate_request, two_fixtures, team_a, opponent_a, team_b, opponent_b;
        uint8_t tally1_f2;
        uint16_t must_decide, direct_results;
    } cases[] = {
        // Enter throughout: one fixture with the teams as they stand.
        {"\r\r\r\r\r", 0, 0, 0, 30, 0, 26, 0, 99, 0, 0},
        {"2" "4\r" "5\r" "6\r" "7\r" "y" "r", 0, 0, 1, 4, 5, 6, 7, 0, 1, 1},
        {"1" "39\b\b12\r" "\x1b" "n" "c", 0, 0, 0, 12, 0, 26, 0, 99, 0, 0},
        {"f", 2, 0, 0, 30, 0, 26, 0, 99, 0, 0},
        {"C", 0, 1, 0, 30, 0, 26, 0, 99, 0, 0},
        {"xq", 1, 0, 0, 30, 0, 26, 0, 99, 0, 0},
    };
    for (const Case& c : cases) {
        Sim r(gg);
        // Stale values that the menu must overwrite: a run that left either field alone would fail
        // the checks below.
        r.block.calibrate_request = 1;
        r.block.menu_choice = 9;
        r.keys(c.keys);
        const ParamBlock& b = r.block;
        EXPECT_TRUE(r.start.done()) << c.keys;
        EXPECT_EQ(b.menu_choice, c.menu_choice) << c.keys;
        EXPECT_EQ(b.calibrate_request, c.calibrate_request) << c.keys;
        // These choices leave the menu before the teams are asked, so the remaining fields have no
        // expected answer.
        if (c.menu_choice != 0 || c.calibrate_request != 0) continue;
        EXPECT_EQ(b.two_fixtures, c.two_fixtures) << c.keys;
        EXPECT_EQ(b.team_a, c.team_a) << c.keys;
        EXPECT_EQ(b.opponent_a, c.opponent_a) << c.keys;
        EXPECT_EQ(b.team_b, c.team_b) << c.keys;
        EXPECT_EQ(b.opponent_b, c.opponent_b) << c.keys;
        EXPECT_EQ(b.fixture1_tally1, 0) << c.keys;
        // Goes from 99 to 0 only when two fixtures are chosen; with one, the second stays marked
        // as not played.
        EXPECT_EQ(b.fixture2_tally1, c.tally1_f2) << c.keys;
        EXPECT_EQ(b.must_decide, c.must_decide) << c.keys;
        EXPECT_EQ(b.direct_results, c.direct_results) << c.keys;
        EXPECT_EQ(b.teams_meet, 0) << c.keys;
    }
}

TEST(Keys, MatchAndOtherModules) {
    // gam.dat: the tallies of the fixture being played, then the result.
    Sim second(gam);
    second.block.fixture_number = 2;
    second.block.fixture2_tally1 = 1;
    second.block.fixture2_tally2 = 1;
    second.start.begin(gam, second.block, 1);
    // 3 replaces the first tally, a bare Enter keeps the second at 1, and "a" sets module_result
    // to 1. Fixture number 2 sends the tallies to the fixture2 fields.
    second.keys("3\r\ra");
    EXPECT_TRUE(second.start.done());
    EXPECT_EQ(second.block.fixture2_tally1, 3);
    EXPECT_EQ(second.block.fixture2_tally2, 1);
    EXPECT_EQ(second.block.fixture1_tally1, 0);
    EXPECT_EQ(second.block.module_result, 1);

    Sim first(gam);
    first.block.module_result = 1;
    first.block.fixture_number = 1;
    first.start.begin(gam, first.block, 1);
    // 300 does not fit a byte and is held at 255. The last Enter answers 0, which must replace the
    // 1 set beforehand.
    first.keys("300\r2\r\r");
    EXPECT_EQ(first.block.fixture1_tally1, 255);
    EXPECT_EQ(first.block.fixture1_tally2, 2);
    EXPECT_EQ(first.block.module_result, 0);

    // The others answer with module_result or not at all.
    struct Case {
        Module module;
        const char* keys;
        uint16_t module_result;  // 7: left as it was
    } cases[] = {
        {cu, "\r", 1},   {cu, "0", 0},    {cu, "x2", 2},  {cred, "\r", 0}, {cred, "1", 1},
        {lan, "z", 7},   {fli, " ", 7},   {res, "\r", 7}, {qf, "q", 7},    {calib, "c", 7},
    };
    for (const Case& c : cases) {
        Sim r(c.module);
        // 7 is a value no answer here writes, so finding it afterwards means the module left the
        // field untouched.
        r.block.module_result = 7;
        const ParamBlock before = r.block;
        r.keys(c.keys);
        EXPECT_TRUE(r.start.done()) << module_file(c.module) << " " << c.keys;
        EXPECT_EQ(r.block.module_result, c.module_result) << module_file(c.module) << " " << c.keys;
        // Puts the one permitted change back, so the comparison covers the rest of the block byte
        // for byte.
        r.block.module_result = 7;
        EXPECT_EQ(std::memcmp(&before, &r.block, sizeof before), 0) << module_file(c.module);
    }

    // The pre-match run of gg.dat has nothing to ask and writes nothing.
    Sim pre(gg);
    pre.block.prematch_mode = 1;
    pre.start.begin(gg, pre.block, 1);
    pre.keys("q");
    EXPECT_TRUE(pre.start.done());
    EXPECT_EQ(pre.block.menu_choice, 0);
}

// The screen names the module and the run, decodes the fields by name
// and fits a text screen of 80 x 25 with the questions below it.
TEST(Screen, DecodesTheFieldsAndFitsTheScreen) {
    Sim r(gam, 13);
    r.block.fixture_number = 1;
    r.block.second_half = 0;
    r.block.replay = 1;
    r.block.decider = 1;
    r.block.side1_team = 30;
    r.block.side2_team = 12;
    r.start.begin(gam, r.block, 13);
    r.screen.clear();
    r.start.describe(r.screen);
    const std::string s = r.screen.str();
    EXPECT_NE(s.find("gam.dat  (deciding run)"), std::string::npos) << s;
    EXPECT_NE(s.find("start 13"), std::string::npos);
    EXPECT_NE(s.find("side1_team        30"), std::string::npos) << s;
    EXPECT_NE(s.find("fixture2_tally1   99     not played"), std::string::npos) << s;

    // Starts at gg to leave out no_module, and runs each module with prematch_mode 0 and 1.
    for (uint8_t m = gg; m < module_count; ++m) {
        for (uint8_t mode = 0; mode < 2; ++mode) {
            Sim each(static_cast<Module>(m));
            each.block.prematch_mode = mode;
            each.start.begin(static_cast<Module>(m), each.block, 999);
            each.screen.clear();
            each.start.describe(each.screen, "0000:0000");
            each.start.prompt(each.screen);
            // For the menu, 2 asks for two fixtures, four Enters keep the teams and the fifth
            // answers must_decide, so the longest run of questions is on the screen.
            for (char c : std::string("2\r\r\r\r\r")) each.start.key(static_cast<uint8_t>(c), each.screen);
            const auto ls = lines(each.screen.str());
            EXPECT_LE(ls.size(), 25u) << module_file(static_cast<Module>(m)) << "\n" << each.screen.str();
            for (const std::string& l : ls) EXPECT_LE(l.size(), 80u) << l;
        }
    }
}
