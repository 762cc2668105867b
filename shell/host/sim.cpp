/*
 * Plays DOS, the BIOS and the EMS driver on the host, so that the shell's code runs against one
 * Machine object in ordinary memory. The service functions read and change that object and log
 * much of what they are asked, for tests to compare. A test calls reset, sets up modules, keys or
 * refusals in the machine, then calls run_shell. From there dos_exec runs a module as a host
 * function on the block the vector leads to, and dos_terminate comes back to run_shell as an
 * exception.
 */
#include "sim.h"

#include <cstring>
#include <stdexcept>

#include "block.h"
#include "block_image.h"
#include "dos_state.h"
#include "exit.h"
#include "runner.h"
#include "services.h"
#include "startup.h"

namespace sim {

static Machine the_machine;

uint16_t Machine::block_off() { return near_offset(&param_block); }

Machine& machine() { return the_machine; }

std::vector<std::string> Machine::order() const {
    std::vector<std::string> names;
    for (const Start& s : starts) names.push_back(s.name);
    return names;
}

// The shell's own globals are set back along with the machine, since they outlive a run within one
// test process and would carry its state into the next.
void reset() {
    the_machine = Machine{};
    the_machine.set_vector(0x67, 0xE000, 0x0040);  // a driver is present
    param_block = block_image::make();
    // With block_installed at 0, restore_block_vector does nothing until a block is installed
    // again.
    saved_block_vector = block_installed = 0;
    ems_handle = ems_handle_held = ems_frame_held = 0;
    last_exec_status = 0;
    start_drive = 0;
    start_directory[0] = 0;
    start_strategy = start_umb_link = dos_refused;
    for (int i = 0; i < 4; ++i) ems_kb_digits[i] = '0';
}

// Far memory as the machine sees it: the shell's block lives in host
// memory, everything else in the megabyte.
static uint8_t* resolve(uint16_t seg, uint16_t off) {
    const uint16_t block = Machine::block_off();
    // The difference wraps at 16 bits, so one comparison covers both ends: an offset one below the
    // block gives 0xFFFF, which is not less than the size.
    if (seg == Machine::shell_seg && static_cast<uint16_t>(off - block) < PARAM_BLOCK_SIZE)
        return reinterpret_cast<uint8_t*>(&param_block) + static_cast<uint16_t>(off - block);
    // Addresses wrap at one megabyte: FFFF:0010 is 0x100000, which becomes 0.
    return &the_machine.memory[(static_cast<uint32_t>(seg) * 16 + off) & 0xFFFFF];
}

// Follows the vector as it stands now, so after a module has moved it this is simulated memory and
// not param_block.
ParamBlock& block_at_vector() {
    const uint32_t v = the_machine.vector(PARAM_BLOCK_VECTOR);
    return *reinterpret_cast<ParamBlock*>(resolve(static_cast<uint16_t>(v >> 16), static_cast<uint16_t>(v)));
}

// Yields the exit code the shell passed to dos_terminate. Exceptions of other types, such as the
// std::logic_error thrown for a wrong call, go on to the caller.
int run_shell() {
    try {
        shell_main();
    } catch (const ShellExit& e) {
        return e.code;
    }
}

}  // namespace sim

using sim::Machine;
using sim::the_machine;

// The loader would put the shell's segment into these; the host has no
// near offsets for them, and the tests check the objects themselves.
extern "C" const ExecParamBlock exec_param_block = {0, 0, Machine::shell_seg, 0, Machine::shell_seg, 0,
                                                    Machine::shell_seg};

uint16_t shell_segment() { return Machine::shell_seg; }
uint16_t psp_segment() { return Machine::psp; }


uint32_t ivt_get_vector(uint8_t n) { return the_machine.vector(n); }
void ivt_set_vector(uint8_t n, uint16_t seg, uint16_t off) { the_machine.set_vector(n, seg, off); }

void far_copy(uint16_t seg, uint16_t off, const void* src, uint16_t len) {
    for (uint16_t i = 0; i < len; ++i) {
        // Byte by byte, first byte first, as the real copy does.
        const uint8_t byte = static_cast<const uint8_t*>(src)[i];
        *sim::resolve(seg, static_cast<uint16_t>(off + i)) = byte;
    }
}

void dos_direct_console_input() {
    ++the_machine.console_reads;
    // Takes at most one key and does not wait; with no key queued the call is still counted.
    if (!the_machine.keys.empty()) the_machine.keys.pop_front();
}

void dos_print_string(const char* text) {
    std::string s;
    // The '$' ends the text and is not printed itself, so the text must contain one.
    for (const char* p = text; *p != '$'; ++p) s += *p;
    the_machine.screen += s;
    the_machine.events.push_back("print " + s);
}

void dos_resize_memory(uint16_t seg, uint16_t paragraphs) { the_machine.resizes.emplace_back(seg, paragraphs); }

uint16_t dos_exec(const char* name, const ExecParamBlock* params) {
    Machine& m = the_machine;
    // The address of a local shows how deep the stack is at this call. If the shell used more
    // stack with each module start, the lowest and highest marks would drift apart.
    volatile char mark = 0;
    const uintptr_t sp = reinterpret_cast<uintptr_t>(&mark);
    if (sp < m.lowest_stack) m.lowest_stack = sp;
    if (sp > m.highest_stack) m.highest_stack = sp;
    ++m.exec_calls;
    m.events.push_back(std::string("exec ") + name);
    if (params != &exec_param_block) throw std::logic_error("EXEC without the shell's parameter block");
    // A refusal set by the test comes before the search for the module, so it also applies to a
    // name that has one.
    if (auto r = m.refused.find(name); r != m.refused.end()) return r->second;
    auto it = m.modules.find(name);
    // Modules are found only from their own drive with GAME as its current directory, so a shell
    // that fails to restore either gets an error here.
    if (it == m.modules.end() || m.drive != Machine::module_drive || m.directories[m.drive] != "GAME")
        return 2;  // file not found
    // Looks at the top two bits of the low byte: 0x41 is refused, 0x01 and 0x81 pass.
    if ((m.strategy & 0xC0) == 0x40) return 8;  // upper memory only
    // Failed calls have been counted too. With a limit of 3, a fourth call that gets this far
    // throws.
    if (m.exec_calls > m.max_starts) throw sim::TooManyStarts{};
    // Recorded before the module runs, as the module may change the block and the machine.
    if (m.keep_starts)
        m.starts.push_back({name, sim::block_at_vector(), m.vector(PARAM_BLOCK_VECTOR), m.drive,
                            m.directories[m.drive], m.strategy, m.umb_link});
    it->second(sim::block_at_vector());
    return 0;
}

void dos_terminate(uint8_t code) { throw sim::ShellExit{code}; }

void bios_set_video_mode(uint8_t mode) {
    the_machine.video_mode = mode;
    // The screen holds just what was printed since the last mode set; events keep the earlier
    // text.
    the_machine.screen.clear();
    the_machine.events.push_back("mode " + std::to_string(mode));
}

uint8_t ems_get_page_frame() {
    the_machine.ems_calls.push_back("41");
    return the_machine.frame_status;
}

EmsReply ems_get_unallocated_pages() {
    the_machine.ems_calls.push_back("42");
    return {the_machine.free_pages, the_machine.count_status};
}

EmsReply ems_allocate_pages(uint16_t pages) {
    Machine& m = the_machine;
    m.ems_calls.push_back("43 " + std::to_string(pages));
    // A status set by the test wins over the page count, and nothing is taken.
    if (m.alloc_status != 0) return {0, m.alloc_status};
    if (pages > m.free_pages) return {0, 0x88};  // not enough free pages
    // With 10 pages free, a request for 4 leaves 6, and the handle remembers the 4 for the
    // release.
    m.free_pages -= pages;
    const uint16_t handle = m.next_handle++;
    m.held[handle] = pages;
    return {handle, 0};
}

void ems_map_handle_page(uint8_t physical, uint16_t logical, uint16_t handle) {
    the_machine.ems_calls.push_back("44 " + std::to_string(physical) + " " + std::to_string(logical) + " " +
                                    std::to_string(handle));
}

void ems_deallocate_pages(uint16_t handle) {
    Machine& m = the_machine;
    m.ems_calls.push_back("45 " + std::to_string(handle));
    // An unknown or already released handle is logged but gives no pages back.
    if (auto it = m.held.find(handle); it != m.held.end()) {
        m.free_pages += it->second;
        m.held.erase(it);
    }
}

void dos_print_char(char c) {
    the_machine.screen += c;
    the_machine.events.push_back(std::string("print ") + c);
}

uint8_t dos_get_drive() {
    the_machine.dos_state_calls.push_back("19");
    return the_machine.drive;
}

void dos_set_drive(uint8_t drive) {
    the_machine.dos_state_calls.push_back("0E " + std::to_string(drive));
    // Only 0 to 25, the drives A to Z, are taken; a higher number leaves the drive as it was.
    if (drive < 26) the_machine.drive = drive;
}

bool dos_get_directory(char* path64) {
    Machine& m = the_machine;
    m.dos_state_calls.push_back("47");
    const std::string& dir = m.directories[m.drive];
    // The caller's buffer has 64 bytes: 63 characters and the closing zero.
    if (dir.size() > 63) throw std::logic_error("directory longer than DOS allows");
    std::memcpy(path64, dir.c_str(), dir.size() + 1);
    return true;
}

// Relative to the current directory unless it starts with "\".
void dos_set_directory(const char* path) {
    Machine& m = the_machine;
    m.dos_state_calls.push_back(std::string("3B ") + path);
    std::string& dir = m.directories[m.drive];
    // Directories are kept without the leading "\", the form dos_get_directory returns. "\GAME" is
    // stored as "GAME"; "SUB" after that gives "GAME\SUB", while from the root it gives plain
    // "SUB".
    if (path[0] == '\\') dir = path + 1;
    else dir = dir.empty() ? path : dir + "\\" + path;
}

uint16_t dos_get_alloc_strategy() {
    the_machine.dos_state_calls.push_back("5800");
    // When refused, note_dos_state keeps dos_refused and restore_memory_state then skips the
    // matching set call.
    return the_machine.memory_queries_refused ? dos_refused : the_machine.strategy;
}

void dos_set_alloc_strategy(uint16_t strategy) {
    the_machine.dos_state_calls.push_back("5801 " + std::to_string(strategy));
    the_machine.strategy = strategy;
}

uint16_t dos_get_umb_link() {
    the_machine.dos_state_calls.push_back("5802");
    return the_machine.memory_queries_refused ? dos_refused : the_machine.umb_link;
}

void dos_set_umb_link(uint16_t link) {
    the_machine.dos_state_calls.push_back("5803 " + std::to_string(link));
    the_machine.umb_link = link;
}
