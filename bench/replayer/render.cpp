// Renders a benchmark tune for a number of seconds and nothing else, for
// counting instructions: valgrind --tool=callgrind --toggle-collect=orv_DecodeFrame,
// optionally with the mixer held to the kernels up to the one named.
#include "bench_tunes.h"
#include "mix_voice.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s ahx4|orv8|orv16 SECONDS [portable|neon|sse2|avx2|avx512]\n", argv[0]);
        return 2;
    }
    // The mixer's kernels can be held to a narrower set than the processor runs.
    if (argc == 4) {
        using orv::mix::kernel;
        const char *k = argv[3];
        orv::mix::limit_kernels(std::strcmp(k, "portable") == 0 ? kernel::portable
                                : std::strcmp(k, "neon") == 0   ? kernel::neon
                                : std::strcmp(k, "sse2") == 0   ? kernel::sse2
                                : std::strcmp(k, "avx2") == 0   ? kernel::avx2
                                                                : kernel::avx512);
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
