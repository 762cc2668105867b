// Reads the built playprompt.exe as a PE file: header, imports, and every
// byte of its three resources that the prompt's behaviour rests on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A missing or unreadable file comes back as an empty vector rather than an error, so load()
// checks the size and the manifest and batch tests assert non-empty text.
Bytes readAll(const char *path)
{
    // Binary mode keeps each byte as stored. Text mode on Windows would turn CR LF into LF and
    // defeat the line-ending checks in the batch file test.
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Bounds-checked little-endian reads; a read past the end throws so a broken
// file fails the test instead of crashing it.
struct View {
    // Not owned: the vector must outlive the View. Offsets given to the readers are relative to
    // base, which stays 0 for a whole file or a single resource.
    const Bytes *b;
    size_t base = 0;
    uint32_t u8(size_t o) const { return at(o, 1)[0]; }
    uint32_t u16(size_t o) const { const uint8_t *p = at(o, 2); return p[0] | p[1] << 8; }
    // Built from two u16 reads, so both halves are bounds-checked. They are unsigned, so shifting
    // the upper half into bit 31 is well defined.
    uint32_t u32(size_t o) const { return u16(o) | u16(o + 2) << 16; }
    int16_t s16(size_t o) const { return static_cast<int16_t>(u16(o)); }
    const uint8_t *at(size_t o, size_t n) const
    {
        // The second comparison catches a length so large that the sum wraps round and would pass
        // the first one.
        if (base + o + n > b->size() || base + o + n < base + o)
            throw std::out_of_range("read past the end at " + std::to_string(base + o));
        return b->data() + base + o;
    }
};

struct Section {
    uint32_t va, vsize, raw, rawSize;
};

// One resource with its data copied out, so offsets inside it start at 0 and a View can be laid
// directly over data.
struct Leaf {
    uint32_t type;        // resource type id (all ours are predefined types)
    std::string name;     // upper-cased name, or "#id"
    uint32_t lang;
    Bytes data;
};

struct Pe {
    Bytes file;
    // Bound while file is still empty. load() fills that same vector afterwards, and the view then
    // reads the loaded bytes.
    View v{&file};
    uint32_t peOffset = 0, opt = 0;
    std::vector<Section> sections;

    // Turns an address in the loaded image into a file offset. With va 0x2000 and raw 0x600, RVA
    // 0x2010 becomes 0x610. The larger of the two sizes is used because file alignment can make
    // rawSize exceed vsize, and zero-filled space can do the opposite.
    size_t offsetOf(uint32_t rva) const
    {
        for (const Section &s : sections)
            if (rva >= s.va && rva < s.va + std::max(s.vsize, s.rawSize))
                return rva - s.va + s.raw;
        throw std::out_of_range("RVA " + std::to_string(rva) + " is in no section");
    }

    // In a PE32 optional header the data directories start at byte 96, each 8 bytes with the RVA
    // first; entry 1 is therefore at opt + 104. PE32+ places them elsewhere, so this holds only
    // for the 32-bit format that IsA32BitGuiProgram checks.
    uint32_t dirRva(int i) const { return v.u32(opt + 96 + 8 * i); }
    uint32_t dirSize(int i) const { return v.u32(opt + 96 + 8 * i + 4); }

    // Reads up to the NUL. If there is none before the end of the file, u8 throws, so the loop
    // cannot run on.
    std::string cString(uint32_t rva) const
    {
        std::string s;
        for (size_t o = offsetOf(rva); v.u8(o); ++o)
            s += static_cast<char>(v.u8(o));
        return s;
    }
};

// Finds the headers in the order they depend on each other: the MZ header gives the PE offset, the
// COFF header gives the section count and optional header size, and those locate the section
// table. offsetOf works only once sections is filled.
Pe load()
{
    Pe pe;
    pe.file = readAll(PROMPT_EXE);
    // 0x40 bytes is the smallest size that holds the PE offset field at 0x3C to 0x3F.
    if (pe.file.size() < 0x40 || pe.v.u16(0) != 0x5A4D)
        throw std::runtime_error(std::string("no MZ program at ") + PROMPT_EXE);
    pe.peOffset = pe.v.u32(0x3C);
    if (pe.v.u32(pe.peOffset) != 0x00004550)
        throw std::runtime_error("no PE signature");
    // The signature takes 4 bytes and the COFF header 20, so the optional header starts 24 bytes
    // after peOffset.
    uint32_t coff = pe.peOffset + 4;
    pe.opt = coff + 20;
    uint32_t count = pe.v.u16(coff + 2), optSize = pe.v.u16(coff + 16);
    for (uint32_t i = 0; i < count; ++i) {
        // The section table follows the optional header, whose size is read from the file rather
        // than assumed. Each record is 40 bytes, and the fields are picked in the order of
        // Section, not in file order.
        uint32_t s = pe.opt + optSize + 40 * i;
        pe.sections.push_back({pe.v.u32(s + 12), pe.v.u32(s + 8), pe.v.u32(s + 20), pe.v.u32(s + 16)});
    }
    return pe;
}

// Lets DLL, resource and file names be compared without regard to case. The cast to unsigned char
// is needed because toupper is undefined for negative values other than EOF.
std::string upper(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Resource names as ASCII; the prompt's names are plain ASCII.
std::string utf16At(const View &v, size_t o, size_t chars)
{
    std::string s;
    for (size_t i = 0; i < chars; ++i) {
        uint32_t c = v.u16(o + 2 * i);
        s += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return s;
}

// Flattens the resource tree, whose levels are type, name and language, into one Leaf per language
// entry. A program without a resource directory gives an empty list, and a tree of another shape
// throws.
std::vector<Leaf> resources(const Pe &pe)
{
    std::vector<Leaf> out;
    uint32_t rootRva = pe.dirRva(2);
    if (!rootRva)
        return out;
    size_t root = pe.offsetOf(rootRva);
    struct Entry {
        bool named;
        uint32_t id;
        std::string name;
        uint32_t target;
    };
    // Reads one directory: a 16-byte header holding the counts of named and numbered entries, then
    // 8 bytes per entry. dirOff is relative to the resource root, not to the parent directory.
    auto entries = [&](uint32_t dirOff) {
        std::vector<Entry> e;
        size_t d = root + dirOff;
        uint32_t n = pe.v.u16(d + 12) + pe.v.u16(d + 14);
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t nameField = pe.v.u32(d + 16 + 8 * i), target = pe.v.u32(d + 20 + 8 * i);
            Entry x{(nameField & 0x80000000u) != 0, nameField & 0xFFFF, "", target};
            if (x.named) {
                // With the top bit set, the rest of the field is an offset from the root to a
                // length word, followed by that many UTF-16 units without a terminator.
                size_t s = root + (nameField & 0x7FFFFFFF);
                x.name = utf16At(pe.v, s + 2, pe.v.u16(s));
            }
            e.push_back(x);
        }
        return e;
    };
    for (const Entry &t : entries(0)) {
        // The top bit of target marks a subdirectory. A named type is refused because Leaf keeps
        // the type only as a number.
        if (t.named || !(t.target & 0x80000000u))
            throw std::runtime_error("unexpected resource type entry");
        for (const Entry &n : entries(t.target & 0x7FFFFFFF)) {
            if (!(n.target & 0x80000000u))
                throw std::runtime_error("resource name entry without a language level");
            for (const Entry &l : entries(n.target & 0x7FFFFFFF)) {
                if (l.target & 0x80000000u)
                    throw std::runtime_error("resource language entry is a directory");
                size_t de = root + l.target;
                // The data entry itself is found relative to the root, but the address stored in
                // it is an RVA and has to go through offsetOf.
                size_t data = pe.offsetOf(pe.v.u32(de));
                uint32_t size = pe.v.u32(de + 4);
                const uint8_t *p = pe.v.at(data, size);
                out.push_back({t.id, n.named ? upper(n.name) : "#" + std::to_string(n.id), l.id, Bytes(p, p + size)});
            }
        }
    }
    return out;
}

// Gives the first leaf of the type, or null when there is none, so callers assert before using it.
// The pointer refers into the vector and is valid only while that stays unchanged.
const Leaf *find(const std::vector<Leaf> &all, uint32_t type)
{
    for (const Leaf &l : all)
        if (l.type == type)
            return &l;
    return nullptr;
}

enum { RtBitmap = 2, RtDialog = 5, RtString = 6 };

class PromptPe : public ::testing::Test {
protected:
    // Parses the program once for the whole suite; the tests share the result and only read it.
    static void SetUpTestSuite()
    {
        pe = new Pe(load());
        res = new std::vector<Leaf>(resources(*pe));
    }
    static void TearDownTestSuite()
    {
        delete res;
        delete pe;
    }
    static Pe *pe;
    static std::vector<Leaf> *res;
};
Pe *PromptPe::pe;
std::vector<Leaf> *PromptPe::res;

TEST_F(PromptPe, IsA32BitGuiProgram)
{
    const View &v = pe->v;
    EXPECT_EQ(v.u16(pe->peOffset + 4), 0x014Cu) << "machine is not i386";
    EXPECT_EQ(v.u16(pe->opt), 0x010Bu) << "not PE32 (0x20B would be PE32+)";
    EXPECT_EQ(v.u16(pe->opt + 68), 2u) << "subsystem is not Windows GUI";
    // The COFF characteristics word is 18 bytes into that header, and 0x2000 is its DLL flag.
    EXPECT_EQ(v.u16(pe->peOffset + 4 + 18) & 0x2000, 0u) << "built as a DLL";
}

TEST_F(PromptPe, ImportsOnlyTheThreeSystemLibraries)
{
    std::vector<std::string> dlls;
    size_t d = pe->offsetOf(pe->dirRva(1));
    // Import descriptors are 20 bytes each, and the table ends with an empty one instead of
    // carrying a count.
    for (;; d += 20) {
        uint32_t name = pe->v.u32(d + 12), thunks = pe->v.u32(d + 16);
        if (!name && !thunks)
            break;
        dlls.push_back(upper(pe->cString(name)));
    }
    // The linker may list the libraries in any order, so both sides are compared sorted.
    std::sort(dlls.begin(), dlls.end());
    EXPECT_EQ(dlls, (std::vector<std::string>{"GDI32.DLL", "KERNEL32.DLL", "USER32.DLL"}));
    EXPECT_EQ(pe->dirRva(13), 0u) << "has delay-loaded imports";
    EXPECT_EQ(pe->dirRva(9), 0u) << "has thread-local storage, which needs a runtime";
}

TEST_F(PromptPe, HoldsExactlyTheThreeResources)
{
    std::vector<std::string> got;
    for (const Leaf &l : *res)
        got.push_back(std::to_string(l.type) + " " + l.name + " lang " + std::to_string(l.lang));
    std::sort(got.begin(), got.end());
    // String tables are stored in blocks of 16, with block id = string id / 16 + 1. String 118
    // gives 7 + 1, hence "#8".
    EXPECT_EQ(got, (std::vector<std::string>{"2 FOOTBALL lang 0", "5 DLG_MASTER lang 0", "6 #8 lang 9"}));
}

TEST_F(PromptPe, StringTableNamesTheBitmap)
{
    const Leaf *s = find(*res, RtString);
    ASSERT_NE(s, nullptr);
    View v{&s->data};
    size_t o = 0;
    // A block always has 16 slots, each a length word followed by its text, and an unused slot is
    // just a zero length. Block 8 covers strings 112 to 127, so 118 sits in slot 6.
    for (int i = 0; i < 16; ++i) {
        uint32_t len = v.u16(o);
        std::string text = utf16At(v, o + 2, len);
        if (i == 118 % 16)
            EXPECT_EQ(text, "football") << "string 118";
        else
            EXPECT_EQ(len, 0u) << "string " << (112 + i) << " is \"" << text << "\"";
        o += 2 + 2 * len;
    }
    for (; o < s->data.size(); ++o)
        EXPECT_EQ(s->data[o], 0) << "trailing byte " << o;
}

// Standard 16-colour palette, as red, green, blue.
const uint8_t kPalette[16][3] = {
    {0, 0, 0},       {0x80, 0, 0},    {0, 0x80, 0},    {0x80, 0x80, 0},
    {0, 0, 0x80},    {0x80, 0, 0x80}, {0, 0x80, 0x80}, {0x80, 0x80, 0x80},
    {0xC0, 0xC0, 0xC0}, {0xFF, 0, 0}, {0, 0xFF, 0},    {0xFF, 0xFF, 0},
    {0, 0, 0xFF},    {0xFF, 0, 0xFF}, {0, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
};

TEST_F(PromptPe, BitmapIsA90By90SixteenColourPicture)
{
    const Leaf *b = find(*res, RtBitmap);
    ASSERT_NE(b, nullptr);
    // 40 header bytes, 16 palette entries of 4 bytes and 4320 bytes of pixels.
    ASSERT_EQ(b->data.size(), 4424u);
    View v{&b->data};
    EXPECT_EQ(v.u32(0), 40u) << "header size";
    EXPECT_EQ(v.u32(4), 90u) << "width";
    EXPECT_EQ(v.u32(8), 90u) << "height (positive: bottom-up)";
    EXPECT_EQ(v.u16(12), 1u) << "planes";
    EXPECT_EQ(v.u16(14), 4u) << "bits per pixel";
    EXPECT_EQ(v.u32(16), 0u) << "compression";
    EXPECT_EQ(v.u32(20), 4320u) << "image size";
    for (int o : {24, 28, 32, 36})
        EXPECT_EQ(v.u32(o), 0u) << "header field at " << o;
    for (int i = 0; i < 16; ++i) {
        // Palette entries are stored blue, green, red, reserved, so the indexes run backwards
        // against kPalette.
        const uint8_t *q = v.at(40 + 4 * i, 4);
        EXPECT_TRUE(q[2] == kPalette[i][0] && q[1] == kPalette[i][1] && q[0] == kPalette[i][2] && q[3] == 0)
            << "palette entry " << i;
    }

    std::set<int> used;
    bool frameDark = true;
    for (int row = 0; row < 90; ++row) {
        // Pixels start at 40 + 64 = 104. A row of 90 four-bit pixels needs 45 bytes and is padded
        // to a multiple of 4, which gives 48.
        size_t line = 104 + 48 * row;
        for (int x = 0; x < 90; ++x) {
            uint32_t byte = v.u8(line + x / 2);
            // The high half of a byte is the left pixel: x = 4 is the high half of byte 2 and x =
            // 5 its low half.
            int index = x % 2 ? byte & 0xF : byte >> 4;
            used.insert(index);
            if ((row == 0 || row == 89 || x == 0 || x == 89) && index != 0)
                frameDark = false;
        }
        for (int p = 45; p < 48; ++p)
            EXPECT_EQ(v.u8(line + p), 0u) << "padding in row " << row;
    }
    const std::set<int> allowed = {0, 2, 7, 8, 10, 15};  // black, greens, greys, white
    for (int i : used)
        EXPECT_TRUE(allowed.count(i)) << "palette index " << i << " used";
    for (int i : {0, 2, 10, 15})
        EXPECT_TRUE(used.count(i)) << "palette index " << i << " never used: the picture is incomplete";
    EXPECT_TRUE(used.count(7) || used.count(8)) << "no grey (index 7 or 8) used: the picture is incomplete";
    EXPECT_TRUE(frameDark) << "the outermost pixels are not all black";
}

// Reads a template's "name or ordinal" field.
std::string sizeOrOrd(const View &v, size_t &o)
{
    uint32_t first = v.u16(o);
    if (first == 0xFFFF) {
        std::string s = "#" + std::to_string(v.u16(o + 2));
        o += 4;
        return s;
    }
    std::string s;
    for (; v.u16(o); o += 2)
        s += static_cast<char>(v.u16(o));
    o += 2;
    return s;
}

TEST_F(PromptPe, DialogTemplateMatches)
{
    const Leaf *d = find(*res, RtDialog);
    ASSERT_NE(d, nullptr);
    View v{&d->data};
    // An extended template starts with a version word of 1 and then 0xFFFF, which read together
    // give this value. Its fields lie at other offsets, so the test stops here.
    ASSERT_NE(v.u32(0), 0xFFFF0001u) << "an extended template; a standard one is wanted";
    EXPECT_EQ(v.u32(0), 0x90C800C0u) << "dialog style";
    EXPECT_EQ(v.u32(4), 0u) << "dialog exstyle";
    ASSERT_EQ(v.u16(8), 5u) << "control count";
    EXPECT_EQ(v.s16(10), 70) << "dialog x";
    EXPECT_EQ(v.s16(12), 70) << "dialog y";
    EXPECT_EQ(v.s16(14), 220) << "dialog width";
    EXPECT_EQ(v.s16(16), 80) << "dialog height";
    // The fixed part of the header is 18 bytes; what follows has variable length and must be read
    // in sequence.
    size_t o = 18;
    EXPECT_EQ(sizeOrOrd(v, o), "") << "menu";
    EXPECT_EQ(sizeOrOrd(v, o), "") << "class";
    EXPECT_EQ(sizeOrOrd(v, o), "Vantrel Sports - Pitchcraft Glorymen") << "caption";
    // The font size and face are present only because the style includes DS_SETFONT (0x40).
    EXPECT_EQ(v.u16(o), 8u) << "font size";
    o += 2;
    EXPECT_EQ(sizeOrOrd(v, o), "MS Sans Serif") << "font face";

    struct Control {
        uint32_t id, style;
        int x, y, w, h;
        const char *cls, *text;
    };
    // Listed in template order, which is also the order of the tab key, with positions in dialog
    // units.
    const Control want[] = {
        {1, 0x50010000, 90, 50, 40, 14, "#128", "Play"},
        {2, 0x50010000, 160, 50, 40, 14, "#128", "Cancel"},
        {103, 0x50020000, 90, 10, 60, 10, "#130", "Do you wish to"},
        {104, 0x50020000, 90, 20, 110, 10, "#130", "play Pitchcraft Glorymen?"},
        {102, 0x5000000E, 10, 10, 60, 60, "#130", ""},
    };
    for (int i = 0; i < 5; ++i) {
        const Control &c = want[i];
        SCOPED_TRACE("control " + std::to_string(i + 1) + " (id " + std::to_string(c.id) + ")");
        // Each control starts on a 4-byte boundary counted from the template start, so 22 moves up
        // to 24 and 24 stays.
        o = (o + 3) & ~size_t(3);
        EXPECT_EQ(v.u32(o), c.style) << "style";
        EXPECT_EQ(v.u32(o + 4), 0u) << "exstyle";
        EXPECT_EQ(v.s16(o + 8), c.x) << "x";
        EXPECT_EQ(v.s16(o + 10), c.y) << "y";
        EXPECT_EQ(v.s16(o + 12), c.w) << "width";
        EXPECT_EQ(v.s16(o + 14), c.h) << "height";
        EXPECT_EQ(v.u16(o + 16), c.id) << "id";
        o += 18;
        EXPECT_EQ(sizeOrOrd(v, o), c.cls) << "class (#128 BUTTON, #130 STATIC)";
        EXPECT_EQ(sizeOrOrd(v, o), c.text) << "text";
        EXPECT_EQ(v.u16(o), 0u) << "creation data";
        o += 2;
    }
    // Not an equality, because the resource may end with padding.
    EXPECT_LE(o, d->data.size());
}

// The manifest lives beside the program (which embeds none, see above):
// each setting it must carry, whitespace and attribute order aside.
TEST(PromptManifest, AsksForCommonControls6DpiAwarenessAndNoElevation)
{
    Bytes b = readAll(PROMPT_MANIFEST);
    std::string text;
    for (uint8_t c : b)
        if (!std::isspace(c))
            text += static_cast<char>(c);
    ASSERT_FALSE(text.empty()) << PROMPT_MANIFEST;
    EXPECT_EQ(text.rfind("<?xml", 0), 0u) << "not an XML document";
    // Returns the first opening tag whose name begins with the given text, or an empty string that
    // fails the following find. As a prefix match, "dpiAware" also matches a dpiAwareness tag if
    // that comes first.
    auto element = [&](const std::string &name) {
        size_t at = text.find("<" + name);
        return at == std::string::npos ? std::string() : text.substr(at, text.find('>', at) - at + 1);
    };
    std::string controls;
    // A match counts only if the library name appears before the tag closes. Stepping at forward
    // by one keeps the next search from finding the same tag again.
    for (size_t at = 0; (at = text.find("<assemblyIdentity", at)) != std::string::npos; ++at)
        if (text.find("Microsoft.Windows.Common-Controls", at) < text.find('>', at))
            controls = text.substr(at, text.find('>', at) - at);
    for (const char *attr : {"type=\"win32\"", "version=\"6.0.0.0\"", "publicKeyToken=\"6595b64144ccf1df\"",
                             "processorArchitecture=\"*\"", "language=\"*\""})
        EXPECT_NE(controls.find(attr), std::string::npos) << "Common Controls dependency lacks " << attr;
    // With whitespace removed, element and attribute names run together. This check expects type
    // first and name directly after it.
    EXPECT_NE(text.find("<dependency><dependentAssembly><assemblyIdentitytype=\"win32\"name=\"Microsoft.Windows.Common-Controls\""),
              std::string::npos) << "Common Controls is not a dependent assembly";
    EXPECT_NE(element("requestedExecutionLevel").find("level=\"asInvoker\""), std::string::npos);
    // The leading '>' and the closing tag pin the whole value, so extra entries in the list would
    // fail.
    EXPECT_NE(text.find(">PerMonitorV2,system</dpiAwareness>"), std::string::npos)
        << "dpiAwareness is not per monitor v2 falling back to system";
    EXPECT_NE(element("dpiAwareness").find("http://schemas.microsoft.com/SMI/2016/WindowsSettings"), std::string::npos);
    EXPECT_NE(text.find(">true</dpiAware>"), std::string::npos) << "no system-aware dpiAware for older Windows";
    EXPECT_NE(element("dpiAware").find("http://schemas.microsoft.com/SMI/2005/WindowsSettings"), std::string::npos);
}

TEST(GameBat, StartsTheShellWithCrLfLines)
{
    Bytes b = readAll(PROMPT_BAT);
    std::string text(b.begin(), b.end());
    ASSERT_FALSE(text.empty()) << PROMPT_BAT;
    EXPECT_NE(upper(text).find("GAMESHEL.EXE"), std::string::npos);
    // Without two characters, size() - 2 in the next check would wrap round.
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << "last line not ended";
    // Checks the pairing from both sides, so a lone LF and a lone CR are each reported with their
    // position.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n')
            EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
        if (text[i] == '\r')
            EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare CR at " << i;
    }
}

}  // namespace
