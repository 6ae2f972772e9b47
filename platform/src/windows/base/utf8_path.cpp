/*
 * Turns UTF-8 into UTF-16 with one call to measure and one to fill; empty or invalid input gives
 * an empty string.
 */
#include "utf8_path.h"

#include <windows.h>

namespace kelvra_windows
{

std::wstring wide_path(const char *utf8)
{
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
    if (n <= 1)
        return {};
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, wide.data(), n);
    wide.resize(static_cast<size_t>(n - 1));
    return wide;
}

} // namespace kelvra_windows
