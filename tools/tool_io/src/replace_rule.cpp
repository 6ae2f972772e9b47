#include "replace_rule.h"

#include <cstdint>

#include "input_file.h"

namespace tool_io
{

bool is_module_file(const std::string &path, ModuleProbe is_module)
{
    uint8_t head[4];
    const size_t n = read_start(path, head, sizeof head);
    return n > 0 && is_module(head, n) != 0;
}

std::string replace_refusal(const OutputTarget &target, int force, ModuleProbe is_module)
{
    // A disk or partition holds a file system: written over only when told.
    if (target.block_device && force == 0)
        return "is a block device (a disk or partition); give --force (-f) to write over it";
    const bool regular = target.method == OutputMethod::Replace || target.method == OutputMethod::InPlace;
    if (!target.exists || !regular)
        return "";
    if (force == 0)
        return "exists; give --force (-f) to replace it";
    // The file found when the output was planned, not whatever the name
    // leads to now.
    uint8_t head[4];
    const ssize_t n = read_existing(target, head, sizeof head);
    if (force == 1 && n > 0 && is_module(head, static_cast<size_t>(n)) != 0)
        return "is an ORV or AHX module; give --force twice (-f -f) to replace it";
    return "";
}

std::string plan_replaceable_output(const std::string &destination, const std::string &input, int force,
                                    ModuleProbe is_module, OutputTarget &target)
{
    std::string error;
    if (!plan_output(destination, target, error))
        return error;
    if (is_same_file(target, input))
        return "is the input itself; give another output";
    return replace_refusal(target, force, is_module);
}

} // namespace tool_io
