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

// A module name as GetModuleFileNameA leaves it in a 260-byte buffer: its
// length, and the folder it must give.  A name that fills the buffer was
// cut (XP: 260 bytes, no NUL; later Windows: 259 and a NUL, 260 returned),
// and the last separator left may be a parent folder's, where a stranger's
// GAME.BAT could wait: nothing may be kept then.
struct Full {
    const char *name;
    unsigned long len;  // what GetModuleFileNameA returned
    int nul;            // where it put a NUL, or -1
    int sep;            // the last separator inside the copied bytes
    bool whole;
};

void PrintTo(const Full &c, std::ostream *os) { *os << c.name; }

class ModulePath : public ::testing::TestWithParam<Full> {};

TEST_P(ModulePath, KeepsOnlyAWholeName)
{
    const Full &c = GetParam();
    char buf[260 + 8];
    std::memset(buf, 'A', sizeof buf);
    std::memcpy(buf, "C:\\", 3);
    buf[100] = '\\';  // a parent folder's separator
    buf[c.sep] = '\\';
    buf[262] = '\\';  // past the buffer: an unterminated walk would cut here
    buf[sizeof buf - 1] = 0;
    if (c.nul >= 0)
        buf[c.nul] = 0;
    const std::string dir(buf, buf + c.sep);
    EXPECT_EQ(CutModulePath(buf, c.len, 260, next932), c.whole);
    EXPECT_EQ(std::string(buf), c.whole ? dir : std::string());
    EXPECT_EQ(buf[262], '\\');
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, ModulePath,
    ::testing::Values(
        Full{"FolderOf243", 243 + 15, 243 + 15, 243, true},
        Full{"OneByteShortOfFull", 259, 259, 244, true},
        Full{"CutWithNulOwnSeparatorKept", 260, 259, 250, false},
        Full{"CutWithNulParentSeparatorOnly", 260, 259, 100, false},
        Full{"CutWithoutNul", 260, -1, 259, false}),
    [](const ::testing::TestParamInfo<Full> &info) { return std::string(info.param.name); });

TEST(CutModulePath, ShortNameIsTerminatedAtItsLength)
{
    char buf[260];
    std::memset(buf, 'A', sizeof buf);
    std::memcpy(buf, "C:\\GAMES\\PLAY.EXE", 17);  // copied without NUL
    EXPECT_TRUE(CutModulePath(buf, 17, 260, next932));
    EXPECT_STREQ(buf, "C:\\GAMES");
}

}  // namespace
