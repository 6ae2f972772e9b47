// Writes a benchmark tune as a module file, for benchmarks that run the
// programs themselves: bench_write_tune ahx4|orv8|orv16 FILE
#include "bench_tunes.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ahx4|orv8|orv16 FILE\n", argv[0]);
        return 2;
    }
    std::vector<uint8_t> bytes;
    try {
        bytes = modwriter::write(bench::busy_tune(argv[1]));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 2;
    }
    // Complete or not there at all.
    const std::string part = std::string(argv[2]) + ".part";
    FILE *f = std::fopen(part.c_str(), "wb");
    bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f && std::fclose(f) != 0)
        ok = false;
    if (ok && std::rename(part.c_str(), argv[2]) == 0)
        return 0;
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
    std::remove(part.c_str());
    return 1;
}
