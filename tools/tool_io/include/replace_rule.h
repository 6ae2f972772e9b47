// When a tool may replace what is already at its output. The one rule of
// orvplay, orvasm and orvdump: an existing regular file only with --force,
// and one that is an ORV or AHX module only with --force given twice.
#pragma once

#include <cstddef>
#include <string>

#include "output_file.h"

namespace tool_io
{

// Tells by a file's first bytes whether it is a module (non-zero), as the
// replayer's orv_player_probe does.
using ModuleProbe = int (*)(const void *head, size_t size);

// Why the planned output may not be replaced with --force given `force`
// times, or "" when it may. A disk is written over only with --force; other
// devices, FIFOs and descriptors are written as they are and never refused.
std::string replace_refusal(const OutputTarget &target, int force, ModuleProbe is_module);

// Plans the output of a tool that reads `input` and applies the rule above:
// "" with the plan in target, or why the tool may not write there.
std::string plan_replaceable_output(const std::string &destination, const std::string &input, int force,
                                    ModuleProbe is_module, OutputTarget &target);

// Whether the file at path begins like a module.
bool is_module_file(const std::string &path, ModuleProbe is_module);

} // namespace tool_io
