// Renders a benchmark tune for a number of seconds and nothing else, for
// counting instructions: valgrind --tool=callgrind --toggle-collect=orv_DecodeFrame
#include "bench_tunes.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ahx4|orv8|orv16 SECONDS\n", argv[0]);
        return 2;
    }
    orv_tune *ht = bench::load_busy_tune(argv[1]);
    const long frames = std::atol(argv[2]) * 50;
    std::vector<int16_t> frame(2 * 960);
    auto *buf = reinterpret_cast<int8_t *>(frame.data());
    uint32_t sum = 0;
    for (long f = 0; f < frames; ++f) {
        orv_DecodeFrame(ht, buf, buf + 2, 4);
        sum = sum * 31 + static_cast<uint16_t>(frame[f % 1920]);
    }
    std::printf("%s: %u voices, %ld frames, output hash %08x\n", argv[1], ht->ht_Channels, frames, sum);
    orv_FreeTune(ht);
    return 0;
}
