// Preloaded into the intro by the end-to-end tests: counts the pictures it
// shows (its calls of SDL_UpdateRect) and reports them on standard error
// when the program exits: how many, the time from the first to the last,
// and how many came in the last second.
#include <dlfcn.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace
{

using UpdateRect = void (*)(void *, int32_t, int32_t, uint32_t, uint32_t);

unsigned long pictures;
std::array<double, 256> recent; // times of the latest pictures, a ring
double first;

double now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

__attribute__((destructor)) void report()
{
    double last = pictures ? recent[(pictures - 1) % recent.size()] : 0;
    unsigned long in_last_second = 0;
    for (unsigned long k = 0; k < pictures && k < recent.size(); ++k)
        if (recent[(pictures - 1 - k) % recent.size()] > last - 1.0)
            ++in_last_second;
    std::fprintf(stderr, "pictures %lu over %.3f s, %lu in the last second\n", pictures,
                 pictures > 1 ? last - first : 0.0, in_last_second);
}

} // namespace

extern "C" void SDL_UpdateRect(void *screen, int32_t x, int32_t y, uint32_t w, uint32_t h)
{
    static const auto real = reinterpret_cast<UpdateRect>(dlsym(RTLD_NEXT, "SDL_UpdateRect"));
    double t = now();
    if (pictures == 0)
        first = t;
    recent[pictures++ % recent.size()] = t;
    real(screen, x, y, w, h);
}
