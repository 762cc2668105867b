#include "sim.h"

#include <cstring>
#include <stdexcept>

#include "block.h"
#include "block_image.h"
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

void reset() {
    the_machine = Machine{};
    the_machine.set_vector(0x67, 0xE000, 0x0040);  // a driver is present
    param_block = block_image::make();
    saved_block_vector = block_installed = 0;
    ems_handle = ems_handle_held = ems_frame_held = 0;
    last_exec_status = 0;
    for (int i = 0; i < 4; ++i) ems_kb_digits[i] = '0';
}

// Far memory as the machine sees it: the shell's block lives in host
// memory, everything else in the megabyte.
static uint8_t* resolve(uint16_t seg, uint16_t off) {
    const uint16_t block = Machine::block_off();
    if (seg == Machine::shell_seg && static_cast<uint16_t>(off - block) < PARAM_BLOCK_SIZE)
        return reinterpret_cast<uint8_t*>(&param_block) + static_cast<uint16_t>(off - block);
    return &the_machine.memory[(static_cast<uint32_t>(seg) * 16 + off) & 0xFFFFF];
}

ParamBlock& block_at_vector() {
    const uint32_t v = the_machine.vector(PARAM_BLOCK_VECTOR);
    return *reinterpret_cast<ParamBlock*>(resolve(static_cast<uint16_t>(v >> 16), static_cast<uint16_t>(v)));
}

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
    if (!the_machine.keys.empty()) the_machine.keys.pop_front();
}

void dos_print_string(const char* text) {
    std::string s;
    for (const char* p = text; *p != '$'; ++p) s += *p;
    the_machine.screen += s;
    the_machine.events.push_back("print " + s);
}

void dos_resize_memory(uint16_t seg, uint16_t paragraphs) { the_machine.resizes.emplace_back(seg, paragraphs); }

uint16_t dos_exec(const char* name, const ExecParamBlock* params) {
    Machine& m = the_machine;
    volatile char mark = 0;
    const uintptr_t sp = reinterpret_cast<uintptr_t>(&mark);
    if (sp < m.lowest_stack) m.lowest_stack = sp;
    if (sp > m.highest_stack) m.highest_stack = sp;
    ++m.exec_calls;
    m.events.push_back(std::string("exec ") + name);
    if (params != &exec_param_block) throw std::logic_error("EXEC without the shell's parameter block");
    if (auto r = m.refused.find(name); r != m.refused.end()) return r->second;
    auto it = m.modules.find(name);
    if (it == m.modules.end()) return 2;  // file not found
    if (m.exec_calls > m.max_starts) throw sim::TooManyStarts{};
    saved_ss = Machine::shell_seg;
    saved_sp = 0xFFFE;
    if (m.keep_starts) m.starts.push_back({name, sim::block_at_vector()});
    it->second(sim::block_at_vector());
    return 0;
}

void dos_terminate(uint8_t code) { throw sim::ShellExit{code}; }

void bios_set_video_mode(uint8_t mode) {
    the_machine.video_mode = mode;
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
    if (m.alloc_status != 0) return {0, m.alloc_status};
    if (pages > m.free_pages) return {0, 0x88};  // not enough free pages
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
    if (auto it = m.held.find(handle); it != m.held.end()) {
        m.free_pages += it->second;
        m.held.erase(it);
    }
}
