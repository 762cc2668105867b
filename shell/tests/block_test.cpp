/*
 * Checks the parameter block in two ways: the freshly made image against tables written out here,
 * then the operations that change the live block and its vector. The image tests read raw offsets
 * instead of fields, so a moved value or a stray non-zero byte shows up. The later tests install
 * the live block, run one operation and compare fields, the whole block or simulated memory with
 * what was there before. The last test returns to a made image to check the packing.
 */
#include <cstring>

#include "block_image.h"
#include "harness.h"

namespace {

const uint8_t* raw(const ParamBlock& b) { return reinterpret_cast<const uint8_t*>(&b); }

// Builds the word from bytes, low byte first, so odd offsets such as 0x35 work: bytes 80 01 at
// 0x56 read as 0x0180, or 384.
unsigned word_at(const ParamBlock& b, unsigned off) { return raw(b)[off] | raw(b)[off + 1] << 8; }

struct Initial {
    unsigned offset;
    unsigned width;  // 1 or 2 bytes
    unsigned value;
};

// Every non-zero value of the image outside the order lists and the roster.
const Initial initial_values[] = {
    {0x35, 2, 2},    {0x39, 2, 2},    {0x3D, 1, 0x31}, {0x3E, 2, 9},    {0x40, 2, 9},
    {0x44, 1, 0x31}, {0x45, 1, 0x32}, {0x4C, 1, 1},    {0x50, 1, 1},    {0x52, 1, 1},
    {0x56, 2, 384},  {0x58, 2, 384},  {0x5A, 2, 480},  {0x5C, 2, 480},  {0x62, 1, 1},
    {0x64, 2, 30},   {0x66, 2, 26},   {0x72, 1, 6},    {0x77, 1, 1},    {0x79, 1, 2},
    {0x81, 1, 2},    {0x84, 1, 99},   {0x85, 1, 99},   {0x8B, 1, 24},   {0x8D, 1, 24},
};

// The low seven bits are a record number and each of 0 to 15 occurs once; the last four entries,
// records 12 to 15, also have the top bit set.
const uint8_t order_list[16] = {0x0A, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
                                0x07, 0x08, 0x09, 0x0B, 0x8C, 0x8D, 0x8E, 0x8F};

TEST(BlockImage, ValuesOutsideTheRosterMatchTheLayout) {
    const ParamBlock b = block_image::make();
    // Marks each byte that a table accounts for, up to the roster at 0x171; the sweep below
    // requires the rest to be zero.
    std::vector<bool> covered(0x171, false);
    for (const Initial& v : initial_values) {
        const unsigned got = v.width == 2 ? word_at(b, v.offset) : raw(b)[v.offset];
        EXPECT_EQ(got, v.value) << "at +0x" << std::hex << v.offset;
        for (unsigned i = 0; i < v.width; ++i) covered[v.offset + i] = true;
    }
    for (unsigned i = 0; i < 16; ++i) {
        EXPECT_EQ(raw(b)[0x8F + i], order_list[i]) << "roster_order1[" << i << "]";
        EXPECT_EQ(raw(b)[0x9F + i], order_list[i]) << "roster_order2[" << i << "]";
        covered[0x8F + i] = covered[0x9F + i] = true;
    }
    for (unsigned off = 0; off < 0x171; ++off)
        if (!covered[off]) EXPECT_EQ(raw(b)[off], 0) << "at +0x" << std::hex << off;
    // The roster ends at 0x171 + 32 x 20 = 0x3F1, so this covers the 20 bytes behind it.
    for (unsigned off = 0x3F1; off < PARAM_BLOCK_SIZE; ++off) EXPECT_EQ(raw(b)[off], 0) << "at +0x" << std::hex << off;
}

TEST(BlockImage, RosterRecordsFollowTheirFormat) {
    const ParamBlock b = block_image::make();
    const char shirts[16][3] = {" 2", " 3", " 4", " 5", " 6", " 7", " 8", " 9",
                                "10", "11", " 1", "12", "14", "15", "16", "17"};
    for (int n = 0; n < 32; ++n) {
        SCOPED_TRACE("record " + std::to_string(n));
        const uint8_t* r = raw(b) + 0x171 + 20 * n;
        // Both halves of the roster use the same 16 shirt numbers, so record 16 has " 2" again,
        // like record 0.
        const int pos = n % 16;
        if (n < 16) {
            // second lead byte: 35 + 10 x the record's place in roster_order1
            int place = 0;
            while ((order_list[place] & 0x7F) != n) ++place;
            EXPECT_EQ(r[0], 0x81);
            // Record 15 stands at place 15, so its byte is 35 + 150 = 185. The search above ends
            // because the list holds every number below 16.
            EXPECT_EQ(r[1], 35 + 10 * place);
        } else {
            EXPECT_EQ(r[0], 0x87);
            EXPECT_EQ(r[1], 0xB4);
            EXPECT_EQ(r[6], 'Z');
        }
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + 2), 4), std::string(shirts[pos]) + ". ");
        // Record 15 and the whole second half end in '$'; records 0 to 14 end in a space.
        EXPECT_EQ(r[19], n >= 15 ? '$' : ' ');
        // capitals, at most one inner space, then at least one space up to byte 19
        int end = 6;
        while (end < 19 && r[end] != ' ') ++end;
        // A space followed by a non-space is taken as the inner one, and the scan goes on through
        // the second word. The limit of 18 keeps byte 19 out of the test, where a '$' would pass
        // for the start of another word.
        if (end < 18 && r[end + 1] != ' ') {
            ++end;
            while (end < 19 && r[end] != ' ') ++end;
        }
        EXPECT_GT(end, 6);
        EXPECT_LT(end, 19) << "no space before byte 19";
        for (int i = 6; i < end; ++i) EXPECT_TRUE((r[i] >= 'A' && r[i] <= 'Z') || r[i] == ' ') << "byte " << i;
        for (int i = end; i < 19; ++i) EXPECT_EQ(r[i], ' ') << "byte " << i;
    }
    // records 10 and 0 as the table gives them
    EXPECT_EQ(raw(b)[0x171 + 20 * 10 + 1], 35);
    EXPECT_EQ(raw(b)[0x171 + 1], 45);
}

class BlockOps : public ShellTest {};

TEST_F(BlockOps, InstallPointsVector64hAtTheBlockAndKeepsTheOldValue) {
    machine().set_vector(0x64, 0x1234, 0x5678);
    install_block();
    // The vector holds the offset word at 0x190 and the segment word at 0x192, so the two are
    // checked apart.
    EXPECT_EQ(machine().word(0x190), sim::Machine::block_off());
    EXPECT_EQ(machine().word(0x192), sim::Machine::shell_seg);
    EXPECT_EQ(&sim::block_at_vector(), &param_block);
    restore_block_vector();
    EXPECT_EQ(machine().vector(0x64), 0x12345678u);
}

TEST_F(BlockOps, SwapTwiceRestoresThePairsAndLeavesSecondHalfSet) {
    install_block();
    param_block.side1_team = 11;
    param_block.side2_team = 22;
    param_block.side1_attr1 = 1;
    param_block.side2_attr1 = 2;
    param_block.side1_attr3 = 0x0103;
    const ParamBlock before = param_block;
    swap_sides();
    EXPECT_EQ(param_block.side1_team, 22);
    EXPECT_EQ(param_block.side2_team, 11);
    EXPECT_EQ(param_block.side1_attr1, 2);
    EXPECT_EQ(param_block.side2_attr1, 1);
    // Both sides start with 384 here, so the exchange leaves the value as it was.
    EXPECT_EQ(param_block.side1_attr2, 384);
    EXPECT_EQ(param_block.side1_attr3, 480);
    EXPECT_EQ(param_block.side2_attr3, 0x0103);
    EXPECT_EQ(param_block.second_half, 1);
    swap_sides();
    ParamBlock expected = before;
    // The second swap sets second_half again instead of clearing it, so this is the one field
    // allowed to differ from the earlier copy.
    expected.second_half = 1;
    EXPECT_EQ(std::memcmp(&param_block, &expected, sizeof expected), 0);
}

TEST_F(BlockOps, StartReplaySetsReplayAndSwapsButNotTheFixture) {
    install_block();
    param_block.side1_team = param_block.fixture_home = 5;
    param_block.side2_team = param_block.fixture_away = 6;
    start_replay();
    EXPECT_EQ(param_block.replay, 1);
    EXPECT_EQ(param_block.second_half, 1);
    EXPECT_EQ(param_block.side1_team, 6);
    EXPECT_EQ(param_block.side2_team, 5);
    // The fixture pair records who plays at home and away, so it must stay put while the sides
    // change ends.
    EXPECT_EQ(param_block.fixture_home, 5);
    EXPECT_EQ(param_block.fixture_away, 6);
}

TEST_F(BlockOps, PublishWithTheInstalledVectorChangesNothing) {
    install_block();
    const ParamBlock before = param_block;
    // Copies the simulated memory, vector table included, so a write anywhere that changes a byte
    // is noticed.
    const std::vector<uint8_t> memory = machine().memory;
    publish_block();
    EXPECT_EQ(std::memcmp(&param_block, &before, sizeof before), 0);
    EXPECT_EQ(machine().memory, memory);
}

TEST_F(BlockOps, PublishAfterAModuleMovedTheVectorPointsItHomeAndCopiesNothing) {
    install_block();
    machine().set_vector(0x64, 0x2000, 0x0000);
    const std::vector<uint8_t> memory_before = machine().memory;
    publish_block();
    EXPECT_EQ(machine().word(0x190), sim::Machine::block_off());
    EXPECT_EQ(machine().word(0x192), sim::Machine::shell_seg);
    // 2000:0000 is linear address 0x20000. Simulated memory starts as zeros and the block has
    // non-zero fields, so a copy made there would show.
    for (uint32_t i = 0x20000; i < 0x20000 + PARAM_BLOCK_SIZE; ++i) ASSERT_EQ(machine().memory[i], 0) << i;
}

TEST_F(BlockOps, FieldWritesTouchOnlyTheirOwnBytes) {
    ParamBlock b = block_image::make();
    uint8_t* p = reinterpret_cast<uint8_t*>(&b);
    // Guard bytes on both sides of the word at 0x35; a write of the wrong width or offset would
    // overwrite one of them.
    p[0x34] = 0xAA;
    p[0x37] = 0xBB;
    b.side1_team = 0x1234;
    EXPECT_EQ(p[0x35], 0x34);
    EXPECT_EQ(p[0x36], 0x12);
    EXPECT_EQ(p[0x34], 0xAA);
    EXPECT_EQ(p[0x37], 0xBB);
    b.decider = 0x5678;
    // Written after decider, whose low byte comes next at 0x87, so a store wider than one byte
    // would spoil the 0x78 checked below.
    b.prematch_mode = 0xFF;
    EXPECT_EQ(p[0x87], 0x78);
    EXPECT_EQ(p[0x88], 0x56);
}

}  // namespace
