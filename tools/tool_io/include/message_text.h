// Text from a user's file as it may appear in a message on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace tool_io
{

// Control bytes and bytes outside ASCII become \xHH (and a backslash \\),
// and a text longer than max_length characters is cut there with "...".
std::string quoted_text(std::string_view text, size_t max_length = 40);

} // namespace tool_io
