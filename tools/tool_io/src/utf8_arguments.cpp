/*
 * On Windows, argc and argv are rebuilt in UTF-8 from the process's wide command line; elsewhere
 * they are left as they are.
 */
#include "utf8_arguments.h"

#ifdef _WIN32
#include <string>
#include <vector>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "wide_path.h"
#endif

namespace tool_io
{

#ifdef _WIN32
void use_utf8_arguments(int &argc, char **&argv)
{
    int count = 0;
    LPWSTR *wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return;
    // Kept for the whole run, as argv is.
    static std::vector<std::string> texts;
    static std::vector<char *> pointers;
    for (int i = 0; i < count; i++)
        texts.push_back(kelvra_windows::narrow_path(wide[i]));
    LocalFree(wide);
    // Pointers are taken only once texts is complete: a push_back that reallocates can move short
    // strings and leave their earlier data() dangling.
    for (std::string &text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    argc = count;
    argv = pointers.data();
    SetConsoleOutputCP(CP_UTF8);
}
#else
void use_utf8_arguments(int &, char **&) {}
#endif

} // namespace tool_io
