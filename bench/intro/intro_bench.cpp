// One picture of the intro (fills, grass, twister, work surface, scroller,
// and showing it) with SDL's dummy video driver and the real images.
//   intro_bench                 Google Benchmark timing
//   intro_bench --pictures=N    composes N pictures, then draws N, for callgrind
#include "intro.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

using namespace kelvra;

namespace
{

bool open_display()
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) < 0 || !(screen = SDL_SetVideoMode(640, 480, 32, SDL_HWSURFACE)))
        return false;
    background = loadimage("green_grass", 255, 255, 255);
    logo = in_twister_layout(loadimage("logo_mid", 255, 255, 255));
    font = loadimage("font2", 255, 255, 255);
    logo_dest = opaque(SDL_CreateRGBSurface(kImageFlags, kWorkWidth, 100, 32, 0, 0, 0, 0));
    twister_start();
    scrollpos = 100; // a full line of text
    return background && logo && font && logo_dest;
}

// Composing a picture: what the intro draws itself.
void BM_ComposePicture(benchmark::State &state)
{
    for (auto _ : state)
        compose_picture();
}
BENCHMARK(BM_ComposePicture);

// A whole pass, with SDL showing the picture (on the dummy driver: copying it
// into SDL's frame buffer).
void BM_Picture(benchmark::State &state)
{
    for (auto _ : state)
        draw_picture();
}
BENCHMARK(BM_Picture);

// Entry points for callgrind's --toggle-collect; kept out of line so that
// each has a name to count under.
[[gnu::noinline]] void counted_compose(int pictures)
{
    for (int i = 0; i < pictures; ++i)
        compose_picture();
}

[[gnu::noinline]] void counted_draw(int pictures)
{
    for (int i = 0; i < pictures; ++i)
        draw_picture();
}

} // namespace

int main(int argc, char **argv)
{
    if (!open_display()) {
        std::fprintf(stderr, "no dummy display or images: %s\n", SDL_GetError());
        return 1;
    }
    if (argc == 2 && std::strncmp(argv[1], "--pictures=", 11) == 0) {
        const int n = std::atoi(argv[1] + 11);
        counted_compose(n);
        counted_draw(n);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
