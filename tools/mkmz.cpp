// Wraps the shell's flat real-mode image in a DOS MZ header.
//
//   mkmz IMAGE SYMBOLS OUT --paragraphs N
//
// IMAGE is the linked image from offset 0, SYMBOLS the `nm` listing of the
// same link.  The header starts the program at _start with SS:SP at the
// stack top, reserves the uninitialised data and stack, and lists the
// segment words of the EXEC parameter block's three far pointers as the
// only relocations.  Fails when the PSP, image, data and stack do not fit
// the N paragraphs that the shell keeps for itself.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

[[noreturn]] void die(const std::string& why) {
    std::fprintf(stderr, "mkmz: %s\n", why.c_str());
    std::exit(1);
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) die("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::map<std::string, uint32_t> read_symbols(const std::string& path) {
    std::ifstream in(path);
    if (!in) die("cannot read " + path);
    std::map<std::string, uint32_t> syms;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::string addr, type, name;
        if (row >> addr >> type >> name) syms[name] = static_cast<uint32_t>(std::stoul(addr, nullptr, 16));
    }
    return syms;
}

uint32_t need(const std::map<std::string, uint32_t>& syms, const char* name) {
    auto it = syms.find(name);
    if (it == syms.end()) die(std::string("symbol missing: ") + name);
    return it->second;
}

void put16(std::vector<uint8_t>& v, size_t at, uint32_t value) {
    if (value > 0xFFFF) die("header field out of range");
    v[at] = static_cast<uint8_t>(value);
    v[at + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6 || std::string(argv[4]) != "--paragraphs") die("usage: mkmz IMAGE SYMBOLS OUT --paragraphs N");
    const std::vector<uint8_t> image = read_file(argv[1]);
    const auto syms = read_symbols(argv[2]);
    const uint32_t paragraphs = static_cast<uint32_t>(std::stoul(argv[5], nullptr, 0));

    const uint32_t entry = need(syms, "_start");
    const uint32_t image_end = need(syms, "__image_end");
    const uint32_t stack_top = need(syms, "__stack_top");
    const uint32_t epb = need(syms, "exec_param_block");

    if (image.size() != image_end) die("image size does not match __image_end");
    const uint32_t psp_bytes = 0x100;
    if (psp_bytes + stack_top > paragraphs * 16) {
        die("the PSP, image, data and stack need " + std::to_string(psp_bytes + stack_top) +
            " bytes, more than the " + std::to_string(paragraphs * 16) + " the shell keeps");
    }

    const uint32_t relocs[3] = {epb + 4, epb + 8, epb + 12};
    const uint32_t header_bytes = 48;  // 28-byte header, 3 relocations, padded to paragraphs
    std::vector<uint8_t> out(header_bytes, 0);
    const uint32_t file_size = header_bytes + static_cast<uint32_t>(image.size());
    out[0] = 'M';
    out[1] = 'Z';
    put16(out, 0x02, file_size % 512);
    put16(out, 0x04, (file_size + 511) / 512);
    put16(out, 0x06, 3);
    put16(out, 0x08, header_bytes / 16);
    put16(out, 0x0A, (stack_top - image_end + 15) / 16);  // data and stack beyond the image
    put16(out, 0x0C, 0xFFFF);
    put16(out, 0x0E, 0);  // SS: the load segment
    put16(out, 0x10, stack_top);
    put16(out, 0x14, entry);
    put16(out, 0x16, 0);  // CS: the load segment
    put16(out, 0x18, 0x1C);
    for (int i = 0; i < 3; ++i) {
        put16(out, 0x1C + 4 * i, relocs[i]);
        put16(out, 0x1E + 4 * i, 0);
    }
    out.insert(out.end(), image.begin(), image.end());

    std::ofstream f(argv[3], std::ios::binary);
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (!f) die(std::string("cannot write ") + argv[3]);
    return 0;
}
