// Paths come in as UTF-8 and go to the wide calls of Windows.
#pragma once

#include <string>

namespace kelvra_windows
{

// The UTF-16 form of a UTF-8 string; empty when it is not valid UTF-8.
std::wstring wide_path(const char *utf8);

} // namespace kelvra_windows
