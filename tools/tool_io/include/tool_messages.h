// The messages orvasm and orvdump end with, in the form of the GNU tools.
#pragma once

#include <string>

namespace tool_io
{

// "TOOL: MESSAGE" and where help is, on standard error; returns 2, the
// exit status of a usage error.
int usage_error(const char *tool, const std::string &message);
// "TOOL: PATH: MESSAGE" on standard error (PATH printable on a terminal); returns 1, the exit status of a
// failure.
int failure(const char *tool, const std::string &path, const std::string &message);
// What getopt_long left in optopt (the short option, or 0 for a long one)
// and the argument it stopped at, as the message of a usage error.
std::string unknown_option(int optopt, const char *argument);

} // namespace tool_io
