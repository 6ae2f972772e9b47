// The native side of web/measure.mjs's render timing, measured inside the
// process as the page measures itself: open the module, render it to its end
// in pulls of 16384 frames, close; once per run. Prints the frames, then
// each run's milliseconds.
//   player_render_time MODULE RUNS
#include "orv_player.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: player_render_time MODULE RUNS\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in || bytes.empty()) {
        std::fprintf(stderr, "player_render_time: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<int16_t> out(2 * 16384);
    size_t frames = 0;
    for (int run = 0, runs = std::atoi(argv[2]); run < runs; ++run) {
        const auto t0 = std::chrono::steady_clock::now();
        orv_player *p = orv_player_open_memory(bytes.data(), bytes.size(), 48000, 1, nullptr);
        if (!p) {
            std::fprintf(stderr, "player_render_time: %s does not open\n", argv[1]);
            return 1;
        }
        frames = 0;
        for (size_t n; (n = orv_player_render(p, out.data(), 16384)) > 0;)
            frames += n;
        orv_player_close(p);
        const std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - t0;
        if (run == 0)
            std::printf("%zu\n", frames);
        std::printf("%.3f\n", ms.count());
    }
    return 0;
}
