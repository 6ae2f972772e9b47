// The program's folder on Linux: the directory of /proc/self/exe.
#include <limits.h>
#include <string>
#include <unistd.h>

#include "program_directory.h"

namespace kelvra_platform
{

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

} // namespace kelvra_platform
