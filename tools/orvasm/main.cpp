// orvasm - assembles the text form of a module (docs/module-text.md) into an
// ORV or AHX file.
#include "modtext.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: orvasm <module text> <module file>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "orvasm: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();

    modwriter::Module module;
    std::string error;
    if (!modtext::parse(text.str(), module, error)) {
        // "line N: ..." becomes "file:N: ...", the form editors jump to.
        std::fprintf(stderr, "%s:%s\n", argv[1], error.substr(error.find(' ')).c_str() + 1);
        return 1;
    }
    std::vector<uint8_t> bytes;
    if (!modwriter::write(module, bytes, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "orvasm: cannot write %s\n", argv[2]);
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
