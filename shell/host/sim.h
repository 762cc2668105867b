// A simulated PC for the shell's host build: vector table and memory, an
// EMS driver, module files as scripted handlers, the screen and the exit.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "param_block.h"

namespace sim {

// Thrown by DOS terminate: the shell's run is over.
struct ShellExit {
    int code;
};

// Thrown when a run starts more modules than the test allowed.
struct TooManyStarts {};

// A module program: it sees the block through vector 64h.
using Module = std::function<void(ParamBlock&)>;

// One module start, with the block and the machine as the module found them.
struct Start {
    std::string name;
    ParamBlock block;
    uint32_t vector;
    uint8_t drive;
    std::string directory;
    uint16_t strategy, umb_link;
};

struct Machine {
    static constexpr uint16_t psp = 0x1000;
    static constexpr uint16_t shell_seg = 0x1010;
    // Where the shell's near offset of its block points within its segment.
    static uint16_t block_off();

    std::vector<uint8_t> memory = std::vector<uint8_t>(1 << 20);

    // EMS driver
    uint8_t frame_status = 0;
    uint8_t count_status = 0;
    uint8_t alloc_status = 0;  // non-zero: refuse every allocation with it
    uint16_t free_pages = 512;
    uint16_t next_handle = 1;
    std::map<uint16_t, uint16_t> held;  // handle -> pages
    std::vector<std::string> ems_calls;

    // Keyboard, screen, DOS
    std::deque<uint8_t> keys;
    unsigned console_reads = 0;
    uint8_t video_mode = 7;
    std::string screen;  // text printed since the last mode set
    std::vector<std::string> events;  // in order: "mode 3", "print ...", "exec NAME"
    std::vector<std::pair<uint16_t, uint16_t>> resizes;

    // Current drive (0 = A:), each drive's current directory as 47h
    // gives it, allocation strategy and upper-memory link.  A module may
    // change any of them, as it may change the vector table.
    uint8_t drive = 2;
    std::map<uint8_t, std::string> directories = {{2, "GAME"}, {3, ""}};
    uint16_t strategy = 0;
    uint16_t umb_link = 0;
    bool memory_queries_refused = false;  // an older DOS
    // "19", "0E 2", "47", "3B \GAME", "5800", "5801 0", "5802", "5803 0", in order
    std::vector<std::string> dos_state_calls;

    // Module files, all in C:\GAME; none is found from anywhere else, and
    // none fits in upper memory alone.
    static constexpr uint8_t module_drive = 2;
    std::map<std::string, Module> modules;
    std::map<std::string, uint16_t> refused;  // name -> EXEC status
    std::vector<Start> starts;
    size_t max_starts = 5000;
    bool keep_starts = true;
    unsigned exec_calls = 0;
    uintptr_t lowest_stack = UINTPTR_MAX;
    uintptr_t highest_stack = 0;

    uint16_t word(uint32_t linear) const { return memory[linear] | memory[linear + 1] << 8; }
    void set_word(uint32_t linear, uint16_t v) {
        memory[linear] = static_cast<uint8_t>(v);
        memory[linear + 1] = static_cast<uint8_t>(v >> 8);
    }
    void set_vector(uint8_t n, uint16_t seg, uint16_t off) {
        set_word(n * 4u, off);
        set_word(n * 4u + 2, seg);
    }
    uint32_t vector(uint8_t n) const { return static_cast<uint32_t>(word(n * 4u + 2)) << 16 | word(n * 4u); }

    // Names of the modules started so far, in order.
    std::vector<std::string> order() const;
};

Machine& machine();

// A fresh machine, and the shell's data back to its state at load time.
void reset();

// The 1029 bytes that vector 64h points at now.
ParamBlock& block_at_vector();

// Runs the shell from its entry until it ends; returns the exit code.
int run_shell();

}  // namespace sim
