/*
 * Plays the part of one game module: shows what the shell left in the parameter block, changes the
 * block as a script line or the user's keys direct, and words a transcript line about it.
 * Start::begin() must come first, since it keeps a pointer to the caller's block and a snapshot of
 * it. describe() reads the snapshot, run_script() or prompt() and key() write through the pointer,
 * and transcript() reports the difference between the two. The position in the script survives
 * from one program start to the next only through the transcript's last line, which
 * script_pos_from_transcript_line() reads back.
 */
#include "sim.h"

#include "param_block_fields.h"

namespace modsim {

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

size_t length(const char* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

// a is a slice of n characters without a NUL, b a whole string. The last test rejects a mere
// prefix: "gg" does not match "gg.dat".
bool same_nocase(const char* a, size_t n, const char* b) {
    for (size_t i = 0; i < n; ++i)
        if (b[i] == 0 || upper(a[i]) != upper(b[i])) return false;
    return b[n] == 0;
}

// Carriage return counts as blank, so lines ending in CR LF need no special care.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Decimal, or hexadecimal after 0x; the whole token must be a number.
bool parse_number(const char* s, size_t n, uint32_t* v) {
    uint32_t r = 0;
    size_t i = 0;
    // A bare "0x" is too short for this branch and fails as decimal at the "x".
    if (n > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        for (i = 2; i < n; ++i) {
            const char c = upper(s[i]);
            uint32_t d;
            if (c >= '0' && c <= '9') d = static_cast<uint32_t>(c - '0');
            else if (c >= 'A' && c <= 'F') d = static_cast<uint32_t>(c - 'A' + 10);
            else return false;
            r = r * 16 + d;
            // Checked after each digit, so r cannot overflow 32 bits however long the token is.
            // 65535 passes and 65536 fails; *v is written on success alone.
            if (r > 0xFFFF) return false;
        }
    } else {
        if (n == 0) return false;
        for (; i < n; ++i) {
            if (s[i] < '0' || s[i] > '9') return false;
            r = r * 10 + static_cast<uint32_t>(s[i] - '0');
            if (r > 0xFFFF) return false;
        }
    }
    *v = r;
    return true;
}

#define MODULE_FILE(id, file) file,
// Indexed by Module, with an empty name for no module.
const char* const module_files[module_count] = {"", MODULE_NAMES(MODULE_FILE)};
#undef MODULE_FILE

// Indices into fields[], in table order: f_team_a and so on.
#define INDEX(name) f_##name,
// Built from the same list as fields[], so f_end equals the number of fields and is never a valid
// index.
enum F : uint8_t { PARAM_BLOCK_FIELDS(INDEX) f_end };
#undef INDEX

}  // namespace

#define FIELD(name) {#name, offsetof(ParamBlock, name), sizeof(ParamBlock::name)},
// Name, offset and width let scripts, screen and transcript reach a field of the block by index or
// by name.
const Field fields[] = {PARAM_BLOCK_FIELDS(FIELD)};
#undef FIELD
const uint8_t field_count = f_end;

Module module_from_path(const char* path) {
    const char* base = path;
    // Keeps what follows the last separator, so "C:\GAME\gg.dat" is judged as "gg.dat". The
    // extension is part of the match.
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
    const size_t n = length(base);
    for (uint8_t m = gg; m < module_count; ++m)
        if (same_nocase(base, n, module_files[m])) return static_cast<Module>(m);
    return no_module;
}

// A value out of range gives the empty name rather than a read past the table.
const char* module_file(Module m) { return module_files[m < module_count ? m : 0]; }

// The name is a slice of the script line and must match in full, in either case; nullptr when no
// field has it.
const Field* find_field(const char* name, size_t len) {
    for (uint8_t i = 0; i < field_count; ++i)
        if (same_nocase(name, len, fields[i].name)) return &fields[i];
    return nullptr;
}

uint16_t get(const ParamBlock& b, const Field& f) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&b) + f.offset;
    // Put together from bytes, low byte first, so the field needs no alignment: 34h, 12h reads as
    // 1234h.
    return f.width == 1 ? p[0] : static_cast<uint16_t>(p[0] | p[1] << 8);
}

// A one-byte field keeps just the low half of v, so callers limit the value first: apply() refuses
// anything above 255 and number_entered() caps it.
void put(ParamBlock& b, const Field& f, uint16_t v) {
    uint8_t* p = reinterpret_cast<uint8_t*>(&b) + f.offset;
    p[0] = static_cast<uint8_t>(v);
    if (f.width == 2) p[1] = static_cast<uint8_t>(v >> 8);
}

// ---- Text -------------------------------------------------------------

Text& Text::add(const char* s) { return add(s, length(s)); }

// Text beyond the capacity is dropped without notice. line_ follows the start of the current line,
// which pad_to() measures columns from, and the NUL is renewed on each call.
Text& Text::add(const char* s, size_t n) {
    for (size_t i = 0; i < n && len_ < capacity; ++i) {
        buf_[len_++] = s[i];
        if (s[i] == '\n') line_ = len_;
    }
    buf_[len_] = 0;
    return *this;
}

Text& Text::ch(char c) { return add(&c, 1); }

Text& Text::num(uint32_t v) {
    char d[10];
    int n = 0;
    do {
        d[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0) ch(d[--n]);
    return *this;
}

// Adds nothing when the text is already past the column. The capacity test also ends the loop: in
// a full buffer ch() adds nothing, so the column would never be reached.
Text& Text::pad_to(size_t column) {
    while (len_ - line_ < column && len_ < capacity) ch(' ');
    return *this;
}

// ---- What each module is shown ------------------------------------------

namespace {

// Per module: the fields the shell set or reads around it, as shown on
// the screen, and the shorter list the transcript records at the start.
struct View {
    const char* what;
    uint8_t shell[12];    // set by the shell (or carried for the module)
    uint8_t answers[16];  // what the shell reads after the module
    // The match module's list fills all sixteen places, its end mark included, so another field
    // there needs a larger array.
    uint8_t record[16];   // transcript, at the start
};

constexpr uint8_t x = f_end;  // ends a list

// Indexed by Module, so the rows must keep the order of that enum; the first row stands for no
// module.
const View views[module_count] = {
    {"", {x}, {x}, {x}},
    {"menu and pre-match module",
     {f_prematch_mode, f_fixture_number, f_second_half, f_replay, f_decider, f_side1_team, f_side2_team,
      f_fixture_home, f_fixture_away, x},
     {f_menu_choice, f_calibrate_request, f_team_a, f_opponent_a, f_team_b, f_opponent_b, f_teams_meet,
      f_two_fixtures, f_must_decide, f_direct_results, f_fixture1_tally1, f_fixture1_tally2,
      f_fixture2_tally1, f_fixture2_tally2, x},
     {f_prematch_mode, f_menu_choice, f_calibrate_request, f_fixture_number, f_second_half, f_replay,
      f_decider, f_side1_team, f_side2_team, x}},
    {"match module: one run of a fixture",
     {f_fixture_number, f_fixture2_marker, f_second_half, f_replay, f_decider, f_side1_team, f_side2_team,
      f_fixture_home, f_fixture_away, f_fixture_control, x},
     {f_module_result, f_must_decide, f_fixture1_tally1, f_fixture1_tally2, f_fixture2_tally1,
      f_fixture2_tally2, x},
     {f_fixture_number, f_fixture2_marker, f_second_half, f_replay, f_decider, f_side1_team, f_side2_team,
      f_fixture_home, f_fixture_away, f_fixture1_tally1, f_fixture1_tally2, f_fixture2_tally1,
      f_fixture2_tally2, f_must_decide, f_module_result, x}},
    {"last start-up module", {f_skip_intro, x}, {x}, {f_skip_intro, x}},
    {"results, after the fixtures",
     {f_fixture_number, f_replay, f_decider, f_side1_team, f_side2_team, x},
     {f_direct_results, f_fixture1_tally1, f_fixture1_tally2, f_fixture2_tally1, f_fixture2_tally2, x},
     {f_direct_results, f_fixture1_tally1, f_fixture1_tally2, f_fixture2_tally1, f_fixture2_tally2, x}},
    {"after the fixtures: what comes next",
     {f_fixture_number, f_replay, f_decider, f_side1_team, f_side2_team, x},
     {f_module_result, f_direct_results, f_fixture1_tally1, f_fixture1_tally2, f_fixture2_tally1,
      f_fixture2_tally2, x},
     {f_direct_results, f_module_result, f_replay, x}},
    {"calibration, asked for by the menu", {x}, {f_calibrate_request, f_menu_choice, x},
     {f_calibrate_request, f_menu_choice, x}},
    {"start-up module (GAMESHEL only)", {f_skip_intro, x}, {f_module_result, x}, {f_module_result, x}},
    {"first start-up module", {f_skip_intro, x}, {f_module_result, x}, {f_skip_intro, f_module_result, x}},
    {"asked for by the menu (menu_choice 2)", {x}, {f_menu_choice, x}, {f_menu_choice, x}},
};

// A short reading of a value, where the number alone says little.
const char* meaning(Module m, uint8_t f, uint16_t v) {
    // The module matters for module_result alone: a 1 there reads "menu" for cu, "abandon" for gam
    // and "skip intro" for cred. An empty string means that the number needs no note.
    switch (f) {
    case f_prematch_mode: return v == 0 ? "menu run" : "pre-match";
    case f_fixture1_tally1:
    case f_fixture2_tally1: return v == TALLY_NOT_PLAYED ? "not played" : "";
    case f_second_half: return v == 0 ? "first run" : "swapped";
    case f_menu_choice: return v == 1 ? "quit" : v == 2 ? "qf.dat" : "";
    case f_direct_results: return v != 0 ? "res.dat" : "cu.dat";
    case f_teams_meet:
    case f_two_fixtures:
    case f_replay:
    case f_decider:
    case f_must_decide:
    case f_calibrate_request:
    case f_skip_intro: return v != 0 ? "on" : "off";
    case f_fixture_control:
    case f_fixture2_control: return "";
    case f_module_result:
        if (m == cu) return v == 0 ? "fixtures" : v == 1 ? "menu" : "start-up";
        if (m == gam) return v == 0 ? "played" : "abandon";
        if (m == cred) return v == 0 ? "intro" : "skip intro";
        return "";
    default: return "";
    }
}

// Lays the fields out two to a row, name, value and note at columns 2, 20 and 27, then at 41, 59
// and 66.
void cells(Module m, const ParamBlock& b, const uint8_t* list, Text& t) {
    int column = 0;
    for (; *list != x; ++list) {
        const Field& f = fields[*list];
        const uint16_t v = get(b, f);
        t.pad_to(column == 0 ? 2 : 41).add(f.name).pad_to(column == 0 ? 20 : 59).num(v);
        const char* note = meaning(m, *list, v);
        if (*note) t.pad_to(column == 0 ? 27 : 66).add(note);
        if (++column == 2) {
            t.nl();
            column = 0;
        }
    }
    // An odd number of fields leaves the last row half filled and still open.
    if (column != 0) t.nl();
}

const char* run_kind(Module m, const ParamBlock& b) {
    if (m == gg) return b.prematch_mode == 0 ? "menu run" : "pre-match run";
    if (m != gam) return "";
    // Tested before replay, so a run with both flags set is shown as the deciding one.
    if (b.decider != 0) return "deciding run";
    if (b.replay != 0) return b.second_half == 0 ? "replay, first run" : "replay, second run";
    return b.second_half == 0 ? "first run" : "second run";
}

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

}  // namespace

// ---- Script position --------------------------------------------------

ScriptPos script_pos_from_transcript_line(const char* line, size_t len) {
    // Must agree with the endings transcript() writes; a change to either one breaks resuming the
    // script.
    static const char tag[] = "; script ";
    const size_t tn = sizeof tag - 1;
    for (size_t i = 0; i + tn <= len; ++i) {
        if (!same_nocase(line + i, tn, tag)) continue;
        const char* p = line + i + tn;
        size_t n = 0;
        while (i + tn + n < len && is_digit(static_cast<uint8_t>(p[n]))) ++n;
        uint32_t v;
        // Only a number directly after the tag lets the script go on. "; script end" and "; script
        // error 4: ..." both give ended, so later starts keep steering the shell to its end.
        if (n == 0 || !parse_number(p, n, &v)) return {0, true};  // "end" or "error"
        return {static_cast<uint16_t>(v + 1), false};
    }
    // No tag, as after a start answered by keys, means the script is taken from its first line.
    return {1, false};
}

// ---- Start ------------------------------------------------------------

namespace {

// The question now open, held in ask_. ask_done means that no answer is awaited and key() ignores
// what it gets.
enum Ask : uint8_t {
    ask_done, ask_menu, ask_team_a, ask_opponent_a, ask_team_b, ask_opponent_b, ask_must_decide,
    ask_route, ask_tally1, ask_tally2, ask_outcome, ask_cu, ask_cred, ask_any_key
};

// Any fixture number but 2 selects the first pair. Prompt, entry and default all come through
// here, so they agree on which fields are meant.
const uint8_t* tally_fields(const ParamBlock& b) {
    static const uint8_t one[] = {f_fixture1_tally1, f_fixture1_tally2};
    static const uint8_t two[] = {f_fixture2_tally1, f_fixture2_tally2};
    return b.fixture_number == 2 ? two : one;
}

}  // namespace

void Start::begin(Module m, ParamBlock& block, uint16_t number) {
    module_ = m;
    // The block is not copied here: it must outlive this object, and later answers change the
    // caller's own data.
    block_ = &block;
    // The state at the start, kept unchanged so that transcript() can tell what this run altered.
    __builtin_memcpy(&before_, &block, sizeof before_);
    number_ = number;
    source_ = Source::keys;
    script_line_ = 0;
    error_[0] = 0;
    ask_ = ask_done;
    fixtures_ = 0;
    entry_len_ = 0;
}

// One short of the screen's width: a full line would wrap on its own.
const char rule[] = "-------------------------------------------------------------------------------";

void Start::describe(Text& t, const char* where) const {
    // Reads the snapshot, so the screen shows the starting values even if the block has changed
    // since.
    const ParamBlock& b = before_;
    t.add("MODULE SIMULATOR  ").add(module_file(module_));
    const char* kind = run_kind(module_, b);
    if (*kind) t.add("  (").add(kind).add(")");
    t.pad_to(50).add("start ").num(number_);
    // An empty where leaves the block's address off the title line.
    if (*where) t.pad_to(61).add("block ").add(where);
    t.nl();
    t.add("  ").add(views[module_].what).nl();
    t.add(rule).nl();
    const View& v = views[module_];
    // The menu run gets only its mode: the sides and flags there are what
    // the last fixture left.
    static const uint8_t menu_run[] = {f_prematch_mode, x};
    const uint8_t* shell = module_ == gg && b.prematch_mode == 0 ? menu_run : v.shell;
    if (shell[0] != x) {
        t.add("Set by the shell or carried for the module:").nl();
        cells(module_, b, shell, t);
    }
    if (v.answers[0] != x) {
        t.add("Read by the shell after this module:").nl();
        cells(module_, b, v.answers, t);
    }
    t.add(rule).nl();
}

// Leaves the block so that the shell heads for its end: the menu quits,
// a match or "cu.dat" sends it back to the menu.
void Start::steer_to_end() {
    // Modules other than these three leave the block as it is.
    ParamBlock& b = *block_;
    if (module_ == gg) {
        b.menu_choice = 1;
        b.calibrate_request = 0;
    } else if (module_ == gam || module_ == cu) {
        b.module_result = 1;
    }
}

namespace {

// A short message into a fixed buffer, cut to fit.
struct Note {
    char* p;
    size_t cap;
    size_t n;
    Note& add(const char* s, size_t len) {
        // Stops one short of cap to keep room for the NUL: a buffer of 8 takes 7 characters.
        for (size_t i = 0; i < len && n + 1 < cap; ++i) p[n++] = s[i];
        p[n] = 0;
        return *this;
    }
    Note& add(const char* s) { return add(s, length(s)); }
};

}  // namespace

// Carries out one line of the form "module field=value ...". On false, error_ says why and the
// block is unchanged; a module name with no assignments is valid and changes nothing.
bool Start::apply(const char* line, size_t len) {
    Note why{error_, sizeof error_, 0};
    error_[0] = 0;
    size_t i = 0;
    while (i < len && blank(line[i])) ++i;
    size_t start = i;
    while (i < len && !blank(line[i])) ++i;
    size_t n = i - start;
    // The mark is cut off before the names are compared; whether such a line may be skipped has
    // been settled in run_script().
    const bool optional = n > 0 && line[start + n - 1] == '?';
    if (optional) --n;
    if (!same_nocase(line + start, n, module_file(module_))) {
        why.add("line is for ").add(line + start, n);
        return false;
    }
    // Check every assignment before the first write, so a bad line
    // leaves the block alone.
    for (int pass = 0; pass < 2; ++pass) {
        // Both passes start again behind the module name and parse the same tokens. If a field
        // appears twice, the later value stands.
        for (size_t j = i; j < len;) {
            while (j < len && blank(line[j])) ++j;
            if (j >= len) break;
            const size_t tok = j;
            while (j < len && !blank(line[j])) ++j;
            size_t eq = tok;
            while (eq < j && line[eq] != '=') ++eq;
            // Without "=" the search stops at the token's end, and the null result shares the
            // error path of an unknown name.
            const Field* f = eq < j ? find_field(line + tok, eq - tok) : nullptr;
            uint32_t v = 0;
            if (f == nullptr) {
                why.add("not field=value: ").add(line + tok, j - tok);
                return false;
            }
            // 300 is accepted for a two-byte field and refused for a one-byte field, where it
            // would be cut to 44.
            if (!parse_number(line + eq + 1, j - eq - 1, &v) || (f->width == 1 && v > 0xFF)) {
                why.add("bad value: ").add(line + tok, j - tok);
                return false;
            }
            if (pass == 1) put(*block_, *f, static_cast<uint16_t>(v));
        }
    }
    return true;
}

// Uses at most one script line per start. Its number goes into the transcript, from which the next
// start finds its place.
void Start::run_script(const char* script, size_t len, ScriptPos pos, Text& screen) {
    if (pos.ended) {
        source_ = Source::script_end;
        steer_to_end();
        screen.add("Script: ended earlier; steering the shell to its end.").nl();
        return;
    }
    // Counts blank and comment lines too, so the numbers are those an editor shows.
    uint16_t number = 1;
    size_t at = 0;
    while (at < len) {
        size_t end = at;
        while (end < len && script[end] != '\n') ++end;
        size_t first = at;
        while (first < end && blank(script[first])) ++first;
        const bool counts = number >= pos.next_line && first < end && script[first] != '#';
        if (counts) {
            size_t word = first;
            while (word < end && !blank(script[word])) ++word;
            const bool optional = word > first && script[word - 1] == '?';
            const size_t name_len = word - first - (optional ? 1 : 0);
            // An optional line for another module is passed over, and for good once a later line
            // is used. A line without the mark is taken in any case, so a wrong module name
            // becomes a script error in apply().
            if (!optional || same_nocase(script + first, name_len, module_file(module_))) {
                // Trims the line for display alone; apply() gets it up to the newline and skips
                // blanks itself.
                size_t shown = end;
                while (shown > first && blank(script[shown - 1])) --shown;
                script_line_ = number;
                screen.add("Script line ").num(number).add(": ").add(script + first, shown - first).nl();
                if (apply(script + first, end - first)) {
                    source_ = Source::script;
                } else {
                    source_ = Source::script_error;
                    steer_to_end();
                    screen.add("Script error: ").add(error_).add("; steering the shell to its end.").nl();
                }
                return;
            }
        }
        // A last line without a newline has end equal to len, so this steps beyond len and the
        // loop ends.
        at = end + 1;
        ++number;
    }
    // Reached when no line from pos.next_line on applies to this module.
    source_ = Source::script_end;
    steer_to_end();
    screen.add("Script: no more lines; steering the shell to its end.").nl();
}

// ---- Keys ---------------------------------------------------------------

void Start::prompt(Text& screen) {
    switch (module_) {
    // Questions are asked in the menu run alone; a pre-match run just waits for a key.
    case gg: ask(before_.prematch_mode == 0 ? ask_menu : ask_any_key, screen); break;
    case gam: ask(ask_tally1, screen); break;
    case cu: ask(ask_cu, screen); break;
    case cred: ask(ask_cred, screen); break;
    default: ask(ask_any_key, screen); break;
    }
}

// Shows a question with the block's present value in brackets, which is what Enter keeps. It reads
// the live block, not the snapshot, so earlier answers count.
void Start::ask(uint8_t what, Text& t) {
    ask_ = what;
    entry_len_ = 0;
    const ParamBlock& b = *block_;
    const uint8_t* tally = tally_fields(b);
    switch (what) {
    case ask_menu:
        t.add("Menu:  Enter/1 one fixture   2 two fixtures   F qf.dat   C calibrate   Q quit").nl();
        t.add("Choice: ");
        break;
    case ask_team_a: t.add("team_a     [").num(b.team_a).add("]: "); break;
    case ask_opponent_a: t.add("opponent_a [").num(b.opponent_a).add("]: "); break;
    case ask_team_b: t.add("team_b     [").num(b.team_b).add("]: "); break;
    case ask_opponent_b: t.add("opponent_b [").num(b.opponent_b).add("]: "); break;
    case ask_must_decide:
        t.add("Must a level fixture be decided (replay, deciding run)?  Y/N [")
            .add(b.must_decide != 0 ? "Y" : "N").add("]: ");
        break;
    case ask_route:
        t.add("After the fixtures:  R res.dat   C cu.dat [").add(b.direct_results != 0 ? "R" : "C").add("]: ");
        break;
    case ask_tally1: t.add(fields[tally[0]].name).add(" [").num(get(b, fields[tally[0]])).add("]: "); break;
    case ask_tally2: t.add(fields[tally[1]].name).add(" [").num(get(b, fields[tally[1]])).add("]: "); break;
    case ask_outcome: t.add("Enter: run played (module_result 0)   A: abandon (module_result 1): "); break;
    case ask_cu: t.add("Next:  Enter/1 menu   0 next fixtures   2 start-up again: "); break;
    case ask_cred: t.add("Enter/0: show the intro (lan.dat, fli.dat)   1: skip it: "); break;
    case ask_any_key: t.add("Nothing to answer.  Press any key."); break;
    default: break;
    }
}

// Holds the order of the questions. The menu leads through teams, must_decide and route, a match
// through two tallies and the outcome; whatever has no successor here ends the dialogue.
void Start::next_after(uint8_t what, Text& t) {
    t.nl();
    switch (what) {
    case ask_team_a: ask(ask_opponent_a, t); return;
    // With one fixture the second pair of teams is never asked for.
    case ask_opponent_a: ask(fixtures_ == 2 ? ask_team_b : ask_must_decide, t); return;
    case ask_team_b: ask(ask_opponent_b, t); return;
    case ask_opponent_b: ask(ask_must_decide, t); return;
    case ask_must_decide: ask(ask_route, t); return;
    case ask_tally1: ask(ask_tally2, t); return;
    case ask_tally2: ask(ask_outcome, t); return;
    default: ask_ = ask_done; return;
    }
}

void Start::number_entered(uint16_t v) {
    ParamBlock& b = *block_;
    switch (ask_) {
    case ask_team_a: b.team_a = v; break;
    case ask_opponent_a: b.opponent_a = v; break;
    case ask_team_b: b.team_b = v; break;
    case ask_opponent_b: b.opponent_b = v; break;
    // Tallies are capped at 255 because put() would keep just the low byte: 300 is stored as 255,
    // not 44.
    case ask_tally1: put(b, fields[tally_fields(b)[0]], v > 0xFF ? 0xFF : v); break;
    case ask_tally2: put(b, fields[tally_fields(b)[1]], v > 0xFF ? 0xFF : v); break;
    default: break;
    }
}

// Takes one key for the open question. A key that does not fit is ignored without echo and the
// question stays open.
void Start::key(uint8_t c, Text& t) {
    ParamBlock& b = *block_;
    const bool enter = c == '\r' || c == '\n';
    const uint8_t u = static_cast<uint8_t>(upper(static_cast<char>(c)));
    // Kept aside because ask() and next_after() replace ask_ while the old question is still being
    // dealt with.
    const uint8_t what = ask_;
    switch (what) {
    case ask_done: return;
    case ask_menu:
        if (enter || u == '1' || u == '2') {
            fixtures_ = u == '2' ? 2 : 1;
            t.ch(static_cast<char>(fixtures_ + '0')).add(fixtures_ == 2 ? " (two fixtures)" : " (one fixture)");
            b.menu_choice = 0;
            b.calibrate_request = 0;
            b.teams_meet = 0;
            b.two_fixtures = fixtures_ == 2;
            b.fixture1_tally1 = b.fixture1_tally2 = 0;
            // With one fixture the second pair gets the mark for "not played" instead of a score
            // of zero.
            b.fixture2_tally1 = b.fixture2_tally2 = fixtures_ == 2 ? 0 : TALLY_NOT_PLAYED;
            t.nl();
            ask(ask_team_a, t);
        } else if (u == 'F') {
            t.add("F (qf.dat)").nl();
            b.menu_choice = 2;
            b.calibrate_request = 0;
            // The other menu choices end the dialogue at once, leaving the team fields as they
            // were.
            ask_ = ask_done;
        } else if (u == 'C') {
            t.add("C (calibrate)").nl();
            b.menu_choice = 0;
            b.calibrate_request = 1;
            ask_ = ask_done;
        } else if (u == 'Q' || c == 27) {
            t.add("Q (quit)").nl();
            b.menu_choice = 1;
            b.calibrate_request = 0;
            ask_ = ask_done;
        }
        return;
    case ask_team_a:
    case ask_opponent_a:
    case ask_team_b:
    case ask_opponent_b:
    case ask_tally1:
    case ask_tally2:
        // Five digits are enough for 65535. Larger entries such as 70000 can be typed but fail in
        // parse_number() below.
        if (is_digit(c) && entry_len_ < 5) {
            entry_[entry_len_++] = static_cast<char>(c);
            t.ch(static_cast<char>(c));
        } else if (c == 8 && entry_len_ > 0) {
            --entry_len_;
            // Steps back, blanks the character and steps back again, as a backspace alone moves
            // the cursor without erasing.
            t.add("\b \b");
        } else if (enter || c == 27) {
            uint32_t v;
            // Escape, an empty entry and a number above 65535 all go to the other branch, which
            // keeps the old value.
            if (enter && entry_len_ > 0 && parse_number(entry_, entry_len_, &v)) {
                number_entered(static_cast<uint16_t>(v));
            } else {
                // Wipes the rejected digits so that the value kept appears in their place.
                for (uint8_t i = 0; i < entry_len_; ++i) t.add("\b \b");
                const Field& f = what == ask_team_a       ? fields[f_team_a]
                                 : what == ask_opponent_a ? fields[f_opponent_a]
                                 : what == ask_team_b     ? fields[f_team_b]
                                 : what == ask_opponent_b ? fields[f_opponent_b]
                                                          : fields[tally_fields(b)[what == ask_tally1 ? 0 : 1]];
                t.num(get(b, f));  // the default stays in the block
            }
            next_after(what, t);
        }
        return;
    case ask_must_decide:
        if (enter || u == 'Y' || u == 'N') {
            // Enter writes nothing, so the echo below shows the value the block already had.
            if (!enter) b.must_decide = u == 'Y';
            t.add(b.must_decide != 0 ? "Y" : "N");
            next_after(what, t);
        }
        return;
    case ask_route:
        if (enter || u == 'R' || u == 'C') {
            if (!enter) b.direct_results = u == 'R';
            t.add(b.direct_results != 0 ? "R" : "C");
            next_after(what, t);
        }
        return;
    case ask_outcome:
        if (enter || u == 'A') {
            b.module_result = u == 'A' ? 1 : 0;
            t.add(u == 'A' ? "A" : "played");
            next_after(what, t);
        }
        return;
    case ask_cu:
        if (enter || u == '0' || u == '1' || u == '2') {
            // Enter stands for 1, back to the menu; a digit is stored as its own value.
            b.module_result = enter ? 1 : static_cast<uint16_t>(u - '0');
            t.num(b.module_result);
            next_after(what, t);
        }
        return;
    case ask_cred:
        if (enter || u == '0' || u == '1') {
            b.module_result = u == '1' ? 1 : 0;
            t.num(b.module_result);
            next_after(what, t);
        }
        return;
    default:
        // Here ask_any_key is open, so whatever key came in ends the dialogue.
        next_after(what, t);
        return;
    }
}

// ---- Transcript -----------------------------------------------------------

void Start::transcript(Text& t) const {
    // Builds one line without its newline: start number, module file, recorded starting values,
    // then ">" with the changes and the source of the answers.
    t.num(number_).ch(' ').add(module_file(module_));
    for (const uint8_t* f = views[module_].record; *f != x; ++f)
        t.ch(' ').add(fields[*f].name).ch('=').num(get(before_, fields[*f]));
    t.add(" >");
    // Goes through the whole field table, not the module's record list, so a script's change to
    // any field shows up. A field set to the value it already had is left out.
    for (uint8_t i = 0; i < field_count; ++i) {
        const uint16_t now = get(*block_, fields[i]);
        if (now != get(before_, fields[i])) t.ch(' ').add(fields[i].name).ch('=').num(now);
    }
    switch (source_) {
    case Source::keys: t.add(" ; keys"); break;
    case Source::script: t.add(" ; script ").num(script_line_); break;
    case Source::script_end: t.add(" ; script end"); break;
    case Source::script_error: t.add(" ; script error ").num(script_line_).add(": ").add(error_); break;
    }
}

}  // namespace modsim
