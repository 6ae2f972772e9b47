/*
 * Words a tool's error messages, printing them to stderr with a status for the caller to return: 2
 * for wrong usage, 1 for a failure on a path.
 */
#include "tool_messages.h"

#include <cstdio>

#include "terminal_text.h"

namespace tool_io
{

int usage_error(const char *tool, const std::string &message)
{
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", tool, message.c_str(), tool);
    return 2;
}

int failure(const char *tool, const std::string &path, const std::string &message)
{
    std::fprintf(stderr, "%s: %s: %s\n", tool, shown_name(path, stderr).c_str(), message.c_str());
    return 1;
}

std::string unknown_option(int optopt, const char *argument)
{
    // With optopt 0 there is no single letter to show, so the whole argument is quoted.
    return optopt ? std::string("unknown option '-") + static_cast<char>(optopt) + "'"
                  : std::string("unknown option '") + argument + "'";
}

} // namespace tool_io
