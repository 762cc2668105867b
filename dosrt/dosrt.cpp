// DOS, BIOS and far-memory services for .COM programs, by inline asm.
#include "dosrt.h"

#include "exec_call.h"

// Stands for an address, not for storage to read: image_paragraphs() takes where it lies as the
// size of the whole program.
extern "C" char __stack_top[];

namespace {

// DOS takes 16-bit offsets against DS. Near pointers lie below 64K in that same segment, so
// dropping the upper half loses nothing.
uint16_t near_off(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }

// A handler may leave the upper half of any 32-bit register changed, as
// some on real PCs do: EBP is kept, ESP's upper half is cleared before the
// compiled code addresses its stack again, and the rest are declared
// changed in full.
#define INT21_KEEPING_ESP "pushl %%ebp\n\tint $0x21\n\tmovzwl %%sp, %%esp\n\tpopl %%ebp"

}  // namespace

bool dos_int21(DosRegs& r) {
    bool carry;
    // Widened to 32 bits so the compiler treats each whole register as changed by the call, not
    // just the half DOS defines.
    uint32_t ax = r.ax, bx = r.bx, cx = r.cx, dx = r.dx;
    asm volatile(INT21_KEEPING_ESP
                 : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "=@ccc"(carry)
                 :
                 : "esi", "edi", "memory", "cc");
    r = {static_cast<uint16_t>(ax), static_cast<uint16_t>(bx), static_cast<uint16_t>(cx), static_cast<uint16_t>(dx)};
    // With carry set, r.ax holds the DOS error code instead of a result.
    return !carry;
}

namespace {

// EXEC wants two file control blocks to copy into the child's PSP; blank ones serve programs that
// read their command tail instead.
uint8_t zero_fcb[2][37];
// EXEC's parameter block: an environment segment, then offset and segment pairs for the command
// tail and the two control blocks.
uint16_t exec_block[7];
char program_name[128];

}  // namespace

// Named from the EXEC asm, so unmangled.
extern "C" uint16_t dosrt_saved_ss, dosrt_saved_sp;
// Globals, not locals: when EXEC returns, the stack pointer is unknown, so these must be reachable
// through CS alone.
uint16_t dosrt_saved_ss, dosrt_saved_sp;

// With n of 0, function 40h writes nothing but sets the file's length to the current position.
void dos_write(uint16_t handle, const void* p, uint16_t n) {
    DosRegs r{0x4000, handle, n, near_off(p)};
    dos_int21(r);
}

void dos_puts(const char* s) { dos_write(1, s, static_cast<uint16_t>(str_len(s))); }

int dos_open_read(const char* path) {
    DosRegs r{0x3D00, 0, 0, near_off(path)};
    return dos_int21(r) ? r.ax : -1;
}

int dos_create(const char* path) {
    DosRegs r{0x3C00, 0, 0, near_off(path)};
    return dos_int21(r) ? r.ax : -1;
}

int dos_open_append(const char* path) {
    DosRegs r{0x3D01, 0, 0, near_off(path)};
    if (!dos_int21(r)) return dos_create(path);
    const uint16_t h = r.ax;
    // AL of 2 counts from the end of the file, so a distance of zero in CX:DX lands just past the
    // last byte.
    DosRegs seek{0x4202, h, 0, 0};
    dos_int21(seek);
    return h;
}

// End of file gives 0, not -1, so a reading loop stops on any result that is not positive. A full
// count of 65535 stays distinct from -1 because int is 32 bits wide.
int dos_read(uint16_t h, void* p, uint16_t n) {
    DosRegs r{0x3F00, h, n, near_off(p)};
    return dos_int21(r) ? r.ax : -1;
}

void dos_close(uint16_t h) {
    DosRegs r{0x3E00, h, 0, 0};
    dos_int21(r);
}

bool dos_delete(const char* path) {
    DosRegs r{0x4100, 0, 0, near_off(path)};
    return dos_int21(r);
}

// FS is free: the compiled code never uses it.
uint8_t far_peek8(uint16_t seg, uint16_t off) {
    uint8_t v;
    // The offset is zero-extended and used as a 32-bit address, so stray upper bits cannot push it
    // past the segment.
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%k2), %b0" : "=q"(v) : "r"(seg), "r"(uint32_t{off}) : "memory");
    return v;
}

void far_poke8(uint16_t seg, uint16_t off, uint8_t v) {
    asm volatile("movw %w0, %%fs\n\tmovb %b2, %%fs:(%k1)" : : "r"(seg), "r"(uint32_t{off}), "q"(v) : "memory");
}

uint16_t far_peek16(uint16_t seg, uint16_t off) {
    uint16_t v;
    asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%k2), %w0" : "=r"(v) : "r"(seg), "r"(uint32_t{off}) : "memory");
    return v;
}

void far_poke16(uint16_t seg, uint16_t off, uint16_t v) {
    asm volatile("movw %w0, %%fs\n\tmovw %w2, %%fs:(%k1)" : : "r"(seg), "r"(uint32_t{off}), "r"(v) : "memory");
}

// DS points at the far segment just for the copy while ES still holds the program's own; the stack
// brings DS back before compiled code touches data again. Copying goes upward, which needs the
// direction flag clear.
void far_read(uint16_t seg, uint16_t off, void* dst, uint16_t n) {
    uint32_t si = off, di = reinterpret_cast<uintptr_t>(dst), cx = n;
    asm volatile("pushl %%ds\n\tmovw %w3, %%ds\n\trep movsb\n\tpopl %%ds"
                 : "+S"(si), "+D"(di), "+c"(cx)
                 : "r"(seg)
                 : "memory");
}

// The mirror of far_read: here ES is borrowed for the destination and DS stays put.
void far_write(uint16_t seg, uint16_t off, const void* src, uint16_t n) {
    uint32_t di = off, si = reinterpret_cast<uintptr_t>(src), cx = n;
    asm volatile("pushl %%es\n\tmovw %w3, %%es\n\trep movsb\n\tpopl %%es"
                 : "+S"(si), "+D"(di), "+c"(cx)
                 : "r"(seg)
                 : "memory");
}

// An extended key arrives as 0 first; a second call then fetches its scan code.
uint8_t dos_getch() {
    DosRegs r{0x0800, 0, 0, 0};
    dos_int21(r);
    return static_cast<uint8_t>(r.ax);
}

int dos_key_waiting() {
    DosRegs r{0x0B00, 0, 0, 0};
    dos_int21(r);
    return static_cast<uint8_t>(r.ax) != 0;
}

// Has its own asm because this function answers in the zero flag, which dos_int21() does not
// report. A null got is allowed when the caller merely drains keys.
uint8_t dos_direct_input(bool* got) {
    uint32_t ax = 0x0600, dx = 0xFF;
    bool zero;
    asm volatile(INT21_KEEPING_ESP : "+a"(ax), "+d"(dx), "=@ccz"(zero) : : "ebx", "ecx", "esi", "edi", "memory", "cc");
    if (got) *got = !zero;
    return static_cast<uint8_t>(ax);
}

uint16_t cs_segment() {
    uint16_t seg;
    asm("movw %%cs, %w0" : "=r"(seg));
    return seg;
}

uint16_t psp_segment() { return cs_segment(); }

// The environment is a list of NUL-ended strings closed by an empty one;
// after it come a word count and the program's full path.
const char* dos_program_name() {
    // PSP:2Ch holds the environment's segment; zero means there is none.
    const uint16_t env = far_peek16(cs_segment(), 0x2C);
    if (env == 0) return "";
    uint16_t off = 0;
    // For "A=1", "B=2" and the closing NUL, the strings start at 0 and 4 and the loop stops at 8;
    // adding 3 gives 11, where the path begins.
    while (far_peek8(env, off) != 0) {
        while (far_peek8(env, off) != 0) ++off;
        ++off;
    }
    off += 3;  // the closing NUL and the word count
    uint16_t i = 0;
    // A longer path is cut at 127 characters to leave room for the NUL. The buffer is shared, so
    // the next call overwrites the text returned earlier.
    for (; i < sizeof program_name - 1; ++i) {
        const char c = static_cast<char>(far_peek8(env, off + i));
        if (c == 0) break;
        program_name[i] = c;
    }
    program_name[i] = 0;
    return program_name;
}

const uint8_t* dos_command_tail() { return reinterpret_cast<const uint8_t*>(uintptr_t{0x80}); }

// Each vector takes four bytes from 0000:0000, offset word first: 64h has its offset at 0190h and
// its segment at 0192h.
void get_vector(uint8_t n, uint16_t* seg, uint16_t* off) {
    *off = far_peek16(0, static_cast<uint16_t>(n * 4));
    *seg = far_peek16(0, static_cast<uint16_t>(n * 4 + 2));
}

void set_vector(uint8_t n, uint16_t seg, uint16_t off) {
    // An interrupt between the two writes would jump through a new offset with an old segment.
    // Interrupts are on afterwards, even for a caller that had them off.
    asm volatile("cli" ::: "memory");
    far_poke16(0, static_cast<uint16_t>(n * 4), off);
    far_poke16(0, static_cast<uint16_t>(n * 4 + 2), seg);
    asm volatile("sti" ::: "memory");
}

// Rounds up to 16-byte units: an address of 1234h gives 124h. The address counts from the
// segment's start, so the PSP is included.
uint16_t image_paragraphs() { return static_cast<uint16_t>((reinterpret_cast<uintptr_t>(__stack_top) + 15) >> 4); }

// DOS normally gives a .COM program the largest free block, so this has to shrink it before
// dos_exec() can find memory for a child. ES must still be the program's segment, as it names the
// block.
bool dos_resize(uint16_t paragraphs) {
    uint32_t ax = 0x4A00, bx = paragraphs;
    bool carry;
    asm volatile(INT21_KEEPING_ESP : "+a"(ax), "+b"(bx), "=@ccc"(carry) : : "ecx", "edx", "esi", "edi", "memory", "cc");
    return !carry;
}

// EXEC may hand back any register changed, SS:SP included.
uint16_t dos_exec(const char* path, const uint8_t* tail) {
    const uint16_t seg = cs_segment();
    // Zero makes DOS give the child a copy of the caller's environment.
    exec_block[0] = 0;
    exec_block[1] = near_off(tail);
    exec_block[2] = seg;
    exec_block[3] = near_off(zero_fcb[0]);
    exec_block[4] = seg;
    exec_block[5] = near_off(zero_fcb[1]);
    exec_block[6] = seg;
    uint32_t ax = 0x4B00;
    uint32_t dx = near_off(path);
    uint32_t bx = near_off(exec_block);
    uint32_t carry;
    asm volatile(EXEC_CALL("dosrt_saved_ss", "dosrt_saved_sp")
                 : "+a"(ax), "+d"(dx), "+b"(bx), "=c"(carry)
                 :
                 : "esi", "edi", "memory", "cc");
    // The carry is just the low byte, CL. AX is an error code only when it is set, so success is
    // turned into a plain 0.
    return static_cast<uint8_t>(carry) ? static_cast<uint16_t>(ax) : 0;
}

// DOS keeps the code for one reading, so call this once after a successful dos_exec(). The way the
// child ended, in AH, is dropped.
uint8_t dos_child_exit_code() {
    DosRegs r{0x4D00, 0, 0, 0};
    dos_int21(r);
    return static_cast<uint8_t>(r.ax);
}

void dos_exit(uint8_t code) {
    asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4C00 | code)) : "memory");
    __builtin_unreachable();
}

// The paragraphs count from the PSP and stay allocated after the exit.
void dos_resident_exit(uint16_t paragraphs, uint8_t code) {
    asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x3100 | code)), "d"(paragraphs) : "memory");
    __builtin_unreachable();
}

uint32_t bios_ticks() {
    // Read twice so a carry between the two words cannot tear the value.
    for (;;) {
        // At 0000FFFFh a tick after the first read would pair FFFFh with a high word of 1; the low
        // word then reads 0, and the loop tries again.
        const uint16_t lo = far_peek16(0x40, 0x6C), hi = far_peek16(0x40, 0x6E);
        if (far_peek16(0x40, 0x6C) == lo) return (uint32_t{hi} << 16) | lo;
    }
}

char* utoa(uint32_t v, char* out) {
    char tmp[11];
    int n = 0;
    // Digits come out lowest first, so 123 is stored as 3, 2, 1 and copied backwards. Testing at
    // the end makes zero print as "0".
    do {
        tmp[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0) *out++ = tmp[--n];
    *out = 0;
    return out;
}

// Fixed width, highest digit first: 1A2h with four digits gives "01A2".
static char* hex_digits(uint32_t v, int digits, char* out) {
    for (int i = digits - 1; i >= 0; --i) {
        const uint8_t d = (v >> (4 * i)) & 0xF;
        *out++ = static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10);
    }
    *out = 0;
    return out;
}

char* hex4(uint16_t v, char* out) { return hex_digits(v, 4, out); }
char* hex2(uint8_t v, char* out) { return hex_digits(v, 2, out); }

char* str_copy(char* out, const char* s) {
    while (*s) *out++ = *s++;
    *out = 0;
    return out;
}

size_t str_len(const char* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

static char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

bool str_eq_nocase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (upper(*a) != upper(*b)) return false;
    // Equal only when both strings end together; a prefix leaves a NUL against a character.
    return *a == *b;
}

// Stops at the first character that is no digit: "12ab" gives 12 and leaves *s at "ab". On
// failure, as for "0x" alone, neither *s nor *v changes.
bool parse_uint(const char** s, uint32_t* v) {
    const char* p = *s;
    uint32_t r = 0;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        const char* start = p;
        for (;; ++p) {
            const char c = upper(*p);
            if (c >= '0' && c <= '9') r = r * 16 + (c - '0');
            else if (c >= 'A' && c <= 'F') r = r * 16 + (c - 'A' + 10);
            else break;
        }
        if (p == start) return false;
    } else {
        if (*p < '0' || *p > '9') return false;
        for (; *p >= '0' && *p <= '9'; ++p) r = r * 10 + (*p - '0');
    }
    *s = p;
    *v = r;
    return true;
}

// The compiler may emit calls to these four functions by itself, so they must exist under their C
// names.
extern "C" void* memcpy(void* dst, const void* src, size_t n) {
    void* d = dst;
    asm volatile("rep movsb" : "+D"(d), "+S"(src), "+c"(n) : : "memory");
    return dst;
}

extern "C" void* memmove(void* dst, const void* src, size_t n) {
    unsigned char* d = static_cast<unsigned char*>(dst);
    const unsigned char* s = static_cast<const unsigned char*>(src);
    // A forward copy is right unless dst starts inside the source, where it would overwrite bytes
    // not yet read; then the copy runs from the end.
    if (d <= s || d >= s + n) return memcpy(dst, src, n);
    while (n--) d[n] = s[n];
    return dst;
}

extern "C" void* memset(void* dst, int c, size_t n) {
    void* d = dst;
    asm volatile("rep stosb" : "+D"(d), "+c"(n) : "a"(c) : "memory");
    return dst;
}

extern "C" int memcmp(const void* a, const void* b, size_t n) {
    const unsigned char* x = static_cast<const unsigned char*>(a);
    const unsigned char* y = static_cast<const unsigned char*>(b);
    // Compared as unsigned bytes, so 80h sorts above 7Fh.
    for (size_t i = 0; i < n; ++i)
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    return 0;
}
