// The one temporary file a tool is writing, as the signal handlers see it.
#pragma once

#include <string>

namespace tool_io
{

// Creates the temporary file from pattern (ending in XXXXXX, mode 0600) and
// records it, with the ending signals held off so that no moment exists in
// which the file is there but unknown to the handlers. Returns the
// descriptor, or -1 with errno set.
int create_temporary(const std::string &pattern, std::string &temp);

// The temporary file is gone (renamed or removed): the handlers forget it.
void forget_temporary();

} // namespace tool_io
