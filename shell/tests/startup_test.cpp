/*
 * Checks what the shell does before its first module: it resizes its memory block, then tests for
 * 1024 KB of EMS by looking at vector 67h, asking for the page frame, allocating 64 pages, mapping
 * four of them and giving all back. A refusal ends with message 2 or 3 on a text screen, before
 * the shell has touched vector 64h or noted any DOS state. The scripted machine logs each EMS call
 * as a hex function number and its arguments, so the tests can compare the exact sequence.
 */
#include "harness.h"
#include "startup.h"

namespace {

const std::string msg2 =
    "Pitchcraft ERROR MESSAGE #2.\r\nNo EMS Driver Found.\r\nTo run Pitchcraft Glorymen ,\r\n"
    "you require at least 1024 Kbytes of EMS.\r\n"
    "Look in your dos manual and insert the relevant lines in your config.sys\r\n\r\n";

// `kb` must be four characters wide, padding included, because the whole screen is compared.
std::string msg3(const std::string& kb) {
    return "Pitchcraft ERROR MESSAGE #3.\r\nTo run Pitchcraft you require at least 1024 Kbytes of LIM EMS.\r\n"
           "At the moment you only have " + kb + " Kbytes available \r\nAllocate more EMS in your CONFIG.SYS\r\n\r\n";
}

class Startup : public ShellTest {
protected:
    // Runs the shell; the vector 64h it finds is a marker to see it untouched.
    int start() {
        machine().set_vector(0x64, 0x5555, 0x6666);
        return run();
    }
    void expect_refused(const std::string& message) {
        EXPECT_EQ(machine().screen, message);
        EXPECT_EQ(machine().video_mode, 3);
        EXPECT_TRUE(starts().empty()) << "a module ran";
        EXPECT_EQ(machine().vector(0x64), 0x55556666u) << "vector 64h was touched";
        EXPECT_TRUE(machine().held.empty()) << "EMS left allocated";
        EXPECT_TRUE(machine().dos_state_calls.empty()) << "nothing noted, nothing put back";
    }
};

TEST_F(Startup, ResizesItsBlockFirstWithThisBuildsSize) {
    start();
    ASSERT_FALSE(machine().resizes.empty());
    EXPECT_EQ(machine().resizes.front().first, sim::Machine::psp);
    // In paragraphs, so 12288 bytes for the full build and 12800 for the quick one.
    EXPECT_EQ(machine().resizes.front().second, quick_build ? 0x320 : 0x300);
}

TEST_F(Startup, NoDriverGivesMessageTwoWithoutCallingIt) {
    machine().set_vector(0x67, 0, 0);
    EXPECT_EQ(start(), 0);
    expect_refused(msg2);
    EXPECT_TRUE(machine().ems_calls.empty());
}

// No driver means that segment and offset are both zero. C800:0000 has a zero offset only, so the
// shell must go on to call function 41h.
TEST_F(Startup, OffsetZeroInAnotherSegmentCountsAsADriver) {
    machine().set_vector(0x67, 0xC800, 0);
    start();
    ASSERT_FALSE(machine().ems_calls.empty());
    EXPECT_EQ(machine().ems_calls.front(), "41");
}

TEST_F(Startup, PageFrameFailureGivesMessageTwo) {
    machine().frame_status = 0x80;
    start();
    expect_refused(msg2);
    // The failed call is the only one: nothing was allocated, so there is nothing to release.
    EXPECT_EQ(machine().ems_calls, std::vector<std::string>{"41"});
}

TEST_F(Startup, ShortfallShowsTheFreeAmount) {
    struct Case {
        uint16_t free_pages;
        const char* shown;
    };
    // A page is 16 KB, so 63 pages make 1008. Smaller amounts keep at least three digits behind a
    // leading space: 1 page shows " 016".
    const Case cases[] = {{63, "1008"}, {0, " 000"}, {1, " 016"}, {40, " 640"}, {62, " 992"}};
    for (const Case& c : cases) {
        SetUp();
        machine().free_pages = c.free_pages;
        EXPECT_EQ(start(), 0);
        expect_refused(msg3(c.shown));
        EXPECT_EQ(machine().events.front(), "mode 3") << "the screen is set before the count is asked";
    }
}

TEST_F(Startup, RefusalForAnotherReasonShowsTheCountWithoutWrapping) {
    struct Case {
        uint16_t free_pages;
        const char* shown;
    };
    // 4096 pages would wrap to 0 in 16 bits; beyond four digits shows 9999
    const Case cases[] = {{64, "1024"}, {624, "9984"}, {625, "9999"}, {4096, "9999"}, {0xFFFF, "9999"}};
    for (const Case& c : cases) {
        SetUp();
        machine().free_pages = c.free_pages;
        machine().alloc_status = 0x85;  // no handle left
        start();
        expect_refused(msg3(c.shown));
    }
}

// Without a page count there is no amount to put into message 3, so message 2 is shown.
TEST_F(Startup, RefusedAllocationAndFailedCountGiveMessageTwo) {
    machine().alloc_status = 0x80;
    machine().count_status = 0x80;
    start();
    expect_refused(msg2);
}

TEST_F(Startup, ExactlyEnoughPassesSilentlyAndGivesThePagesBack) {
    machine().free_pages = 64;
    std::vector<std::string> calls_at_first_module;
    uint16_t free_at_first_module = 0;
    machine().modules["cred.dat"] = [&](ParamBlock&) {
        calls_at_first_module = machine().ems_calls;
        free_at_first_module = machine().free_pages;
    };
    EXPECT_EQ(start(), 0);
    // Four calls map pages 0 to 3 of handle 1, and "45 1" releases it. Comparing the log as
    // cred.dat saw it proves that the release comes before the first module.
    EXPECT_EQ(calls_at_first_module,
              (std::vector<std::string>{"41", "43 64", "44 0 0 1", "44 1 1 1", "44 2 2 1", "44 3 3 1", "45 1"}));
    EXPECT_EQ(free_at_first_module, 64);
    EXPECT_EQ(ems_handle_held, 0);
    EXPECT_EQ(ems_frame_held, 0);
    EXPECT_EQ(machine().events.front(), "exec cred.dat") << "nothing shown before the first module";
}

// The frame mark alone must not release handle 7, and the refused call leaves that mark as it was.
TEST_F(Startup, ReleaseNeedsBothMarks) {
    ems_handle = 7;
    ems_frame_held = 1;
    ems_handle_held = 0;
    ems_release();
    EXPECT_TRUE(machine().ems_calls.empty());
    EXPECT_EQ(ems_frame_held, 1);
}

}  // namespace
