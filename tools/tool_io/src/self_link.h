// The kernel's link to one of this process's open descriptors: opening it
// reaches the very file the descriptor holds (also from an O_PATH one).
#pragma once

#include <string>

namespace tool_io
{

inline std::string self_link(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

} // namespace tool_io
