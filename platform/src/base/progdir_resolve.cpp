// "PROGDIR:" names the folder of the running program.
#include <cstring>
#include <string>
#include <strings.h>

#include "progdir.h"
#include "program_directory.h"

namespace
{

// Replaces a leading "PROGDIR:" with the program's folder and a slash, building the result in a
// string first so that out is written only when all of it fits.
constexpr char kPrefix[] = "PROGDIR:";
constexpr size_t kPrefixLength = sizeof kPrefix - 1;

} // namespace

extern "C" const char *ResolveProgDir(const char *path, char *out, uint32_t size)
{
    std::string real;
    if (strncasecmp(path, kPrefix, kPrefixLength) == 0) {
        const std::string &dir = kelvra_platform::program_directory();
        if (dir.empty())
            return nullptr;
        real = dir + "/" + (path + kPrefixLength);
    } else {
        real = path;
    }
    // The closing zero needs a byte too: 7 characters fit a size of 8, not 7.
    if (real.size() >= size)
        return nullptr;
    std::memcpy(out, real.c_str(), real.size() + 1);
    return out;
}
