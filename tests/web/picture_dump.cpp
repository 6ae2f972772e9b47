// Preloaded into the native intro: writes the pictures it shows at chosen
// indexes (its calls of SDL_UpdateRect, counted from 0) as raw RGB files,
// and after the last of them ends the program with SIGINT, as Ctrl-C does.
//   KELVRA_DUMP_PICTURES=0,1,13   KELVRA_DUMP_DIR=folder  ->  picture-13.rgb
#include <SDL.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using UpdateRect = void (*)(SDL_Surface *, Sint32, Sint32, Uint32, Uint32);

std::set<long> wanted()
{
    std::set<long> indexes;
    std::stringstream list(std::getenv("KELVRA_DUMP_PICTURES") ? std::getenv("KELVRA_DUMP_PICTURES") : "");
    // Empty items are skipped, since strtol would read them as 0 and so select the first picture.
    for (std::string item; std::getline(list, item, ',');)
        if (!item.empty())
            indexes.insert(std::strtol(item.c_str(), nullptr, 10));
    return indexes;
}

void write_picture(SDL_Surface *s, long index)
{
    const char *dir = std::getenv("KELVRA_DUMP_DIR");
    const std::string path = std::string(dir ? dir : ".") + "/picture-" + std::to_string(index) + ".rgb";
    std::vector<unsigned char> rgb;
    rgb.reserve(size_t(s->w) * size_t(s->h) * 3);
    // SDL requires the lock before pixels is read on surfaces that need it.
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) {
            // Rows are pitch bytes apart, which can be more than the width needs.
            const auto *row = static_cast<const unsigned char *>(s->pixels) + y * s->pitch;
            Uint32 pixel = 0;
            // Builds the pixel with the lowest byte first, so the bytes 0x34, 0x12 become 0x1234.
            for (int b = 0; b < s->format->BytesPerPixel; ++b)
                pixel |= Uint32(row[x * s->format->BytesPerPixel + b]) << (8 * b);
            Uint8 r, g, bl;
            SDL_GetRGB(pixel, s->format, &r, &g, &bl);
            rgb.insert(rgb.end(), {r, g, bl});
        }
    SDL_UnlockSurface(s);
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(rgb.data(), 1, rgb.size(), f) != rgb.size())
        std::fprintf(stderr, "picture_dump: cannot write %s\n", path.c_str());
    if (f)
        std::fclose(f);
}

} // namespace

// Takes the place of SDL's function of the same name; C linkage keeps the symbol name that the
// program's calls are bound to.
extern "C" void SDL_UpdateRect(SDL_Surface *screen, Sint32 x, Sint32 y, Uint32 w, Uint32 h)
{
    // RTLD_NEXT skips this definition; finding it again would recurse without end.
    static const auto real = reinterpret_cast<UpdateRect>(dlsym(RTLD_NEXT, "SDL_UpdateRect"));
    static const std::set<long> indexes = wanted();
    static long shown = 0;
    real(screen, x, y, w, h);
    const long index = shown++;
    if (indexes.count(index))
        write_picture(screen, index);
    // The set is sorted, so its last element is the highest index; the empty test has to come
    // first because rbegin has nothing to point at then.
    if (!indexes.empty() && index == *indexes.rbegin())
        std::raise(SIGINT);
}
