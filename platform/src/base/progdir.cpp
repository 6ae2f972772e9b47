// "PROGDIR:" on Linux: the directory of /proc/self/exe.
#include "progdir.h"

#include <cstring>
#include <limits.h>
#include <string>
#include <strings.h>
#include <unistd.h>

namespace
{

constexpr char kPrefix[] = "PROGDIR:";
constexpr size_t kPrefixLength = sizeof kPrefix - 1;

// The executable does not move while it runs, so it is looked up once.
const std::string &program_directory()
{
    static const std::string dir = [] {
        char exe[PATH_MAX];
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n <= 0)
            return std::string();
        std::string path(exe, static_cast<size_t>(n));
        return path.substr(0, path.rfind('/'));
    }();
    return dir;
}

} // namespace

extern "C" const char *ResolveProgDir(const char *path, char *out, uint32_t size)
{
    std::string real;
    if (strncasecmp(path, kPrefix, kPrefixLength) == 0) {
        if (program_directory().empty())
            return nullptr;
        real = program_directory() + "/" + (path + kPrefixLength);
    } else {
        real = path;
    }
    if (real.size() >= size)
        return nullptr;
    std::memcpy(out, real.c_str(), real.size() + 1);
    return out;
}
