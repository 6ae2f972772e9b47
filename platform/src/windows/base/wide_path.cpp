/*
 * Converts text between UTF-8 and UTF-16, measuring first and then filling a string of that size,
 * and words Windows error codes.
 */
#include "wide_path.h"

#include <system_error>
#include <windows.h>

namespace kelvra_windows
{

std::wstring wide_path(const char *utf8)
{
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
    // 0 is a failed conversion; 1 is the terminator alone.
    if (n <= 1)
        return {};
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, wide.data(), n);
    wide.resize(static_cast<size_t>(n - 1));
    return wide;
}

std::string narrow_path(const std::wstring &wide)
{
    // With an explicit length, n counts no terminator, so nothing is trimmed afterwards.
    const int length = static_cast<int>(wide.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), length, out.data(), n, nullptr, nullptr);
    return out;
}

std::string error_text(unsigned long code)
{
    std::string text = std::system_category().message(static_cast<int>(code));
    // Strips the message's ending, so "Access is denied.\r\n" becomes "Access is denied".
    while (!text.empty() &&
           (text.back() == '\n' || text.back() == '\r' || text.back() == '.' || text.back() == ' '))
        text.pop_back();
    return text;
}

} // namespace kelvra_windows
