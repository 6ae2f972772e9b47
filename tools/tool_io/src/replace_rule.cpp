#include "replace_rule.h"

#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

namespace tool_io
{

bool is_module_file(const std::string &path, ModuleProbe is_module)
{
    uint8_t head[4];
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    return n > 0 && is_module(head, static_cast<size_t>(n)) != 0;
}

std::string replace_refusal(const OutputTarget &target, int force, ModuleProbe is_module)
{
    const bool regular = target.method == OutputMethod::Replace || target.method == OutputMethod::InPlace;
    if (!target.exists || !regular)
        return "";
    if (force == 0)
        return "exists; give --force (-f) to replace it";
    if (force == 1 && is_module_file(target.real, is_module))
        return "is an ORV or AHX module; give --force twice (-f -f) to replace it";
    return "";
}

} // namespace tool_io
