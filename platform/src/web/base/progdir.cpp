// "PROGDIR:" in the browser: the page's folder, whose files the page puts
// at the root of the program's file system before it starts.
#include "progdir.h"

#include <cstring>
#include <strings.h>

namespace
{

constexpr char kPrefix[] = "PROGDIR:";
constexpr size_t kPrefixLength = sizeof kPrefix - 1;

} // namespace

extern "C" const char *ResolveProgDir(const char *path, char *out, uint32_t size)
{
    const bool prefixed = strncasecmp(path, kPrefix, kPrefixLength) == 0;
    const char *rest = prefixed ? path + kPrefixLength : path;
    const size_t length = std::strlen(rest) + (prefixed ? 1 : 0);
    if (length >= size)
        return nullptr;
    char *at = out;
    if (prefixed)
        *at++ = '/';
    std::memcpy(at, rest, std::strlen(rest) + 1);
    return out;
}
