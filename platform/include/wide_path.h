// Windows only: names are UTF-8 in our programs and go to the wide calls
// of Windows as UTF-16.
#pragma once

#include <string>

namespace kelvra_windows
{

// The UTF-16 form of a UTF-8 string; empty when it is empty or not UTF-8.
std::wstring wide_path(const char *utf8);

// The UTF-8 form of a UTF-16 string.
std::string narrow_path(const std::wstring &wide);

// The text of a Windows error code, without the closing full stop.
std::string error_text(unsigned long code);

} // namespace kelvra_windows
