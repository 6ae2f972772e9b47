// The program's folder on Windows: that of the running program's file, in
// UTF-8.
#include <string>
#include <windows.h>

#include "program_directory.h"
#include "wide_path.h"

namespace kelvra_platform
{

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

} // namespace kelvra_platform
