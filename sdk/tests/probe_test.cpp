// The NASM probe's words against the header: every constant, each struc's
// size, every member's offset and (from the next offset) its size.
#include <cstdio>
#include <cstring>
#include <vector>

#include "param_block.h"

namespace {

struct Row {
    const char* struc;
    const char* member;  // "" for a constant or a struc's size
    unsigned value;      // offsetof, sizeof or the constant
    unsigned size;       // the member's sizeof
};

const Row rows[] = {
#include "probe_table.h"
};
const size_t row_count = sizeof rows / sizeof rows[0];

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PROBE.BIN\n", argv[0]);
        return 2;
    }
    std::FILE* f = std::fopen(argv[1], "rb");
    if (!f) {
        std::perror(argv[1]);
        return 2;
    }
    std::vector<unsigned> words;
    int lo, hi;
    while ((lo = std::fgetc(f)) != EOF && (hi = std::fgetc(f)) != EOF) words.push_back(lo | hi << 8);
    std::fclose(f);
    if (words.size() != row_count) {
        std::printf("the probe holds %zu words, the table %zu names\n", words.size(), row_count);
        return 1;
    }
    int faults = 0;
    unsigned struc_size = 0;
    for (size_t i = 0; i < row_count; ++i) {
        const Row& r = rows[i];
        if (!*r.member) {
            if (words[i] != r.value) {
                std::printf("%s: NASM %u, header %u\n", r.struc, words[i], r.value);
                ++faults;
            }
            struc_size = words[i];
            continue;
        }
        const bool last = i + 1 == row_count || !*rows[i + 1].member;
        const unsigned nasm_size = (last ? struc_size : words[i + 1]) - words[i];
        if (words[i] != r.value || nasm_size != r.size) {
            std::printf("%s.%s: NASM offset %u size %u, header offset %u size %u\n", r.struc, r.member,
                        words[i], nasm_size, r.value, r.size);
            ++faults;
        }
    }
    std::printf("%zu names compared, %d differ\n", row_count, faults);
    return faults ? 1 : 0;
}
