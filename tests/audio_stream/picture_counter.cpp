// Preloaded into the intro by the end-to-end tests: counts the pictures it
// shows (its calls of SDL_UpdateRect) and reports them, with the time
// between the first and the last, on standard error when the program exits.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <ctime>

namespace
{

using UpdateRect = void (*)(void *, int32_t, int32_t, uint32_t, uint32_t);

unsigned long pictures;
double first, last;

double now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

__attribute__((destructor)) void report()
{
    std::fprintf(stderr, "pictures %lu over %.3f s\n", pictures, pictures > 1 ? last - first : 0.0);
}

} // namespace

extern "C" void SDL_UpdateRect(void *screen, int32_t x, int32_t y, uint32_t w, uint32_t h)
{
    static const auto real = reinterpret_cast<UpdateRect>(dlsym(RTLD_NEXT, "SDL_UpdateRect"));
    last = now();
    if (pictures++ == 0)
        first = last;
    real(screen, x, y, w, h);
}
