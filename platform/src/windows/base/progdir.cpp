// "PROGDIR:" on Windows: the folder of the running program's file, in UTF-8.
#include "progdir.h"

#include <cstring>
#include <string>
#include <windows.h>

#include "wide_path.h"

namespace
{

constexpr char kPrefix[] = "PROGDIR:";
constexpr size_t kPrefixLength = sizeof kPrefix - 1;

// The program does not move while it runs, so it is looked up once.
const std::string &program_directory()
{
    static const std::string dir = [] {
        std::wstring exe(MAX_PATH, L'\0');
        for (;;) {
            const DWORD n = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
            if (n == 0)
                return std::string();
            if (n < exe.size()) {
                exe.resize(n);
                break;
            }
            exe.resize(exe.size() * 2);
        }
        const size_t slash = exe.find_last_of(L"\\/");
        return slash == std::wstring::npos ? std::string()
                                           : kelvra_windows::narrow_path(exe.substr(0, slash));
    }();
    return dir;
}

} // namespace

extern "C" const char *ResolveProgDir(const char *path, char *out, uint32_t size)
{
    std::string real;
    if (_strnicmp(path, kPrefix, kPrefixLength) == 0) {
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
