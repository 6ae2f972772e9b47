// The command line in UTF-8, as the tools take every name.
#pragma once

namespace tool_io
{

// On Windows, replaces argv by the wide command line in UTF-8 and has the
// console show UTF-8; elsewhere the arguments already are what was typed.
void use_utf8_arguments(int &argc, char **&argv);

} // namespace tool_io
