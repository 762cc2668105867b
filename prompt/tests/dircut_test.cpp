// The directory cut over a stand-in for CharNextA that knows code page 932
// lead bytes, so a trail byte of 0x5C ('\\') must not be taken as a separator.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dircut.h"

namespace {

bool isLead932(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Like CharNextA: stays on the NUL, and a lead byte before the NUL does not
// step over it.
char *next932(char *p)
{
    if (!*p)
        return p;
    if (isLead932(static_cast<unsigned char>(*p)) && p[1])
        return p + 2;
    return p + 1;
}

struct Case {
    const char *name;
    std::string path;
    std::string dir;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class DirCut : public ::testing::TestWithParam<Case> {};

TEST_P(DirCut, LeavesTheDirectory)
{
    const Case &c = GetParam();
    char buf[300];
    std::memset(buf, 'x', sizeof buf);
    std::memcpy(buf, c.path.c_str(), c.path.size() + 1);
    CutToDirectory(buf, next932);
    EXPECT_EQ(std::string(buf), c.dir);
    // Nothing past the original terminator is touched.
    for (size_t i = c.path.size() + 1; i < sizeof buf; ++i)
        ASSERT_EQ(buf[i], 'x') << "byte " << i;
}

// "\x95\x5C" is one double-byte character whose trail byte is 0x5C.
const std::string kDbcsDir = "C:\\\x95\x5C";

INSTANTIATE_TEST_SUITE_P(
    Paths, DirCut,
    ::testing::Values(
        Case{"DriveRoot", "C:\\PLAY.EXE", "C:\\"},
        Case{"OtherDriveRoot", "D:\\PLAY.EXE", "D:\\"},
        Case{"DriveRootForwardSlash", "D:/PLAY.EXE", "D:/"},
        Case{"DriveOnly", "D:\\", "D:\\"},
        Case{"DriveRelativeNoSeparator", "D:PLAY.EXE", ""},
        Case{"OneFolderBelowRoot", "D:\\GAME\\PLAY.EXE", "D:\\GAME"},
        Case{"UncShareRoot", "\\\\SERVER\\SHARE\\PLAY.EXE", "\\\\SERVER\\SHARE"},
        Case{"Nested", "C:\\GAMES\\PITCH\\PLAY.EXE", "C:\\GAMES\\PITCH"},
        Case{"ForwardSlashes", "C:/GAMES/PLAY.EXE", "C:/GAMES"},
        Case{"MixedLastWins", "C:\\GAMES/PITCH\\BIN/PLAY.EXE", "C:\\GAMES/PITCH\\BIN"},
        Case{"MixedBackslashLast", "C:/GAMES\\PLAY.EXE", "C:/GAMES"},
        Case{"NoSeparator", "PLAY.EXE", ""},
        Case{"SeparatorOnlyAtStart", "\\PLAY.EXE", ""},
        Case{"Empty", "", ""},
        Case{"TrailByteIsBackslash", kDbcsDir + "PLAY.EXE", "C:\\"},
        Case{"TrailByteBackslashInDirectory", kDbcsDir + "\\PLAY.EXE", kDbcsDir},
        Case{"LeadByteBeforeEnd", "C:\\GAMES\\\x95", "C:\\GAMES"},
        Case{"SingleByteKatakanaIsNotLead", "C:\\\xB1\\PLAY.EXE", "C:\\\xB1"}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// A name that fills the buffer comes back from GetModuleFileNameA without a
// NUL; the cut must stay inside the buffer.
TEST(CutModulePath, FullBufferIsTerminated)
{
    char buf[260 + 8];
    std::memset(buf, 'A', sizeof buf);
    std::memcpy(buf, "C:\\", 3);
    buf[100] = '\\';
    buf[262] = '\\';  // past the buffer: an unterminated walk would cut here
    buf[sizeof buf - 1] = 0;
    CutModulePath(buf, 260, 260, next932);
    EXPECT_EQ(std::strlen(buf), 100u);
    EXPECT_EQ(buf[262], '\\');
}

// The last byte is dropped for the NUL, so a separator there no longer counts.
TEST(CutModulePath, SeparatorInLastByteIsLost)
{
    char buf[260];
    std::memset(buf, 'A', sizeof buf);
    std::memcpy(buf, "C:\\", 3);
    buf[259] = '\\';
    CutModulePath(buf, 260, 260, next932);
    EXPECT_STREQ(buf, "C:\\");
}

TEST(CutModulePath, ShortNameIsTerminatedAtItsLength)
{
    char buf[260];
    std::memset(buf, 'A', sizeof buf);
    std::memcpy(buf, "C:\\GAMES\\PLAY.EXE", 17);  // copied without NUL
    CutModulePath(buf, 17, 260, next932);
    EXPECT_STREQ(buf, "C:\\GAMES");
}

}  // namespace
