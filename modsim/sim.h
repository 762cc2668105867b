// The module simulator's logic: which module it stands in for, what it
// shows of the block, how it reads a script line and how it answers keys.
// Freestanding and free of DOS calls, so the same code runs in the .COM
// and in the host tests; dos_main.cpp does the talking to DOS.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "module_names.h"
#include "param_block.h"

namespace modsim {

#define MODULE_ID(id, file) id,
enum Module : uint8_t { no_module, MODULE_NAMES(MODULE_ID) module_count };
#undef MODULE_ID

// The last component of a DOS path ("C:\PLAY\GAM.DAT"), any case.
Module module_from_path(const char* path);
const char* module_file(Module m);

// Every named field of the block that a module may care about.
struct Field {
    const char* name;
    uint16_t offset;
    uint8_t width;  // 1 or 2 bytes
};
extern const Field fields[];
extern const uint8_t field_count;
const Field* find_field(const char* name, size_t len);
uint16_t get(const ParamBlock& b, const Field& f);
void put(ParamBlock& b, const Field& f, uint16_t v);

// Screen and file text, built in place: no allocation.
class Text {
public:
    static constexpr size_t capacity = 2400;
    void clear() { len_ = 0; line_ = 0; buf_[0] = 0; }
    Text& add(const char* s);
    Text& add(const char* s, size_t n);
    Text& ch(char c);
    Text& num(uint32_t v);
    Text& pad_to(size_t column);  // spaces up to that column of the current line
    Text& nl() { return add("\r\n"); }
    const char* str() const { return buf_; }
    size_t size() const { return len_; }

private:
    char buf_[capacity + 1];
    size_t len_;
    size_t line_;  // where the current line starts
};

// What the module's answer came from; "script_end" covers both a script
// that ran out and one that went wrong earlier.
enum class Source : uint8_t { keys, script, script_end, script_error };

// Where a script stands, recovered from the last transcript line.
struct ScriptPos {
    uint16_t next_line;  // 1-based line of the script to look at next
    bool ended;
};
ScriptPos script_pos_from_transcript_line(const char* line, size_t len);

// One start of a module.  The caller copies the block in, lets the start
// change it (by script or keys) and copies it back.
class Start {
public:
    void begin(Module m, ParamBlock& block, uint16_t number);

    // The fixed part of the screen: which module, the decoded fields;
    // where is the block's address as text, or "".
    void describe(Text& screen, const char* where = "") const;

    // Unattended: takes the script's next line for this start.
    void run_script(const char* script, size_t len, ScriptPos pos, Text& screen);

    // Interactive: prompt() shows the first question, key() takes one
    // key (echo and the next question go to screen) until done().
    void prompt(Text& screen);
    void key(uint8_t c, Text& screen);
    bool done() const { return ask_ == 0; }

    // One transcript line without line end: number, module, fields at
    // the start, "> " the fields the module changed, "; " the source.
    void transcript(Text& out) const;
    Source source() const { return source_; }

private:
    void steer_to_end();
    bool apply(const char* line, size_t len);
    void ask(uint8_t what, Text& screen);
    void number_entered(uint16_t v);
    void next_after(uint8_t what, Text& screen);

    Module module_;
    ParamBlock* block_;
    ParamBlock before_;
    uint16_t number_;
    Source source_;
    uint16_t script_line_;
    char error_[48];
    uint8_t ask_;       // the question waiting for a key, 0 when done
    uint8_t fixtures_;  // 1 or 2 while the menu asks for teams
    char entry_[6];     // digits typed so far
    uint8_t entry_len_;
};

}  // namespace modsim
