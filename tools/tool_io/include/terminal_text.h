// Names from a user's files as a tool prints them on a terminal.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace tool_io
{

// Text in UTF-8 as it may go to a terminal: control characters (which could
// move the cursor or change colours), the C1 ones included, become '?'.
std::string printable(std::string_view utf8);

// A file name as a tool prints it on stream: printable on a terminal, its
// exact bytes elsewhere (a file or a pipe that a script reads).
std::string shown_name(const std::string &name, FILE *stream);

} // namespace tool_io
