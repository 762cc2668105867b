// Reads the built DOS executables: header, relocations and the image.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "block_image.h"

namespace {

// `paragraphs` counts 16-byte units and includes the 0x100-byte PSP, so 0x300 stands for 12288
// bytes.
struct Build {
    const char* name;
    std::string exe, syms;
    unsigned paragraphs;
};

const Build builds[] = {
    {"gameshell", GAMESHELL_EXE, GAMESHELL_SYMS, 0x300},
    {"quickshell", QUICKSHELL_EXE, QUICKSHELL_SYMS, 0x320},
};

void PrintTo(const Build& b, std::ostream* os) { *os << b.name; }

// A file that cannot be opened yields an empty vector, which the size check in SetUp() turns into
// a failure.
std::vector<uint8_t> read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Expects rows of hex address, type and name. Rows with fewer than three fields are skipped, and a
// repeated name keeps its last address.
std::map<std::string, unsigned> symbols(const std::string& path) {
    std::ifstream in(path);
    std::map<std::string, unsigned> syms;
    std::string addr, type, name;
    for (std::string line; std::getline(in, line);) {
        std::istringstream row(line);
        if (row >> addr >> type >> name) syms[name] = std::stoul(addr, nullptr, 16);
    }
    return syms;
}

// Little-endian: the bytes 34 12 give 0x1234. at() throws past the end, so a truncated file fails
// the test instead of being read out of bounds.
unsigned word(const std::vector<uint8_t>& v, size_t at) { return v.at(at) | v.at(at + 1) << 8; }

class Executable : public ::testing::TestWithParam<Build> {
protected:
    void SetUp() override {
        file = read(GetParam().exe);
        syms = symbols(GetParam().syms);
        ASSERT_GT(file.size(), 64u) << GetParam().exe;
        // The header length is stored in paragraphs, so a stored 2 means 32 bytes. With the header
        // cut off, symbol addresses index `image` directly.
        header = word(file, 8) * 16;
        image.assign(file.begin() + header, file.end());
    }
    std::vector<uint8_t> file, image;
    std::map<std::string, unsigned> syms;
    unsigned header = 0;
};

TEST_P(Executable, HeaderDescribesTheImage) {
    EXPECT_EQ(file[0], 'M');
    EXPECT_EQ(file[1], 'Z');
    const unsigned pages = word(file, 4), last = word(file, 2);
    // The last page may be partly used, and 0 there means it is full: 3 pages with 100 in the last
    // make 1124 bytes, 3 pages with 0 make 1536.
    EXPECT_EQ((pages - 1) * 512 + (last ? last : 512), file.size());
    EXPECT_EQ(word(file, 0x16), 0u) << "CS relative to the load segment";
    EXPECT_EQ(word(file, 0x14), syms.at("_start"));
    EXPECT_EQ(word(file, 0x0E), 0u) << "SS is the load segment too";
    EXPECT_EQ(word(file, 0x10), syms.at("__stack_top"));
    EXPECT_EQ(syms.at("__stack_top") - syms.at("__stack_bottom"), 1536u) << "the stack";
    EXPECT_GE(syms.at("__stack_bottom") - syms.at("__bss_end"), 256u) << "the guard gap below the stack";
    // What lies beyond the file's image, up to the stack top, has to come from the extra
    // paragraphs the header asks DOS for.
    EXPECT_GE(image.size() + word(file, 0x0A) * 16u, syms.at("__stack_top")) << "minimum allocation";
    // The PSP sits in front of the image, so with 0x300 paragraphs the stack top may be at most
    // 12288 - 256 = 12032.
    EXPECT_LE(0x100 + syms.at("__stack_top"), GetParam().paragraphs * 16) << "fits the block the shell keeps";
}

// A handler that overruns the stack must meet nothing of the shell's:
// saved_ss, saved_sp and every other variable sit below the guard gap.
TEST_P(Executable, NothingLiesBetweenTheDataAndTheStackTop) {
    for (const auto& [name, at] : syms) {
        // These three labels mark the borders of the range and would otherwise fail their own
        // check.
        if (name == "__bss_end" || name == "__stack_bottom" || name == "__stack_top") continue;
        EXPECT_FALSE(at >= syms.at("__bss_end") && at < syms.at("__stack_top")) << name;
    }
    EXPECT_LT(syms.at("saved_ss"), syms.at("__bss_end"));
    EXPECT_LT(syms.at("saved_sp"), syms.at("__bss_end"));
}

TEST_P(Executable, OnlyTheExecPointerSegmentsAreRelocated) {
    ASSERT_EQ(word(file, 6), 3u);
    const unsigned table = word(file, 0x18);
    const unsigned epb = syms.at("exec_param_block");
    // Each far pointer is an offset word followed by a segment word. After the environment word
    // the pointers start at 2, 6 and 10, so their segments are at 4, 8 and 12, and `expected[i] -
    // 2` is the matching offset.
    const unsigned expected[3] = {epb + 4, epb + 8, epb + 12};
    const char* targets[3] = {"exec_command_tail", "exec_fcb1", "exec_fcb2"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(word(file, table + 4 * i), expected[i]);
        EXPECT_EQ(word(file, table + 4 * i + 2), 0u);
        EXPECT_EQ(word(image, expected[i] - 2), syms.at(targets[i])) << targets[i] << " offset";
        EXPECT_EQ(word(image, expected[i]), 0u) << "segment left for the loader";
    }
    EXPECT_EQ(word(image, epb), 0u) << "environment: the shell's own";
}

TEST_P(Executable, ImageHoldsTheInitialBlockAndTheRunnerData) {
    const ParamBlock initial = block_image::make();
    const unsigned at = syms.at("param_block");
    // Must stop the test here, because the memcmp below reads PARAM_BLOCK_SIZE bytes from `at`.
    ASSERT_LE(at + PARAM_BLOCK_SIZE, image.size());
    EXPECT_EQ(std::memcmp(&image[at], &initial, PARAM_BLOCK_SIZE), 0);
    const uint8_t tail[16] = {0x0E, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 0x0D, 0};
    EXPECT_EQ(std::memcmp(&image[syms.at("exec_command_tail")], tail, 16), 0);
    EXPECT_LE(image.size(), 4096u);
}

INSTANTIATE_TEST_SUITE_P(Dos, Executable, ::testing::ValuesIn(builds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
