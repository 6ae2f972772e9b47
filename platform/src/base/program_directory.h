// The folder of the running program, as each system finds it.
#pragma once

#include <string>

namespace kelvra_platform
{

// Without a trailing slash; empty when it cannot be told.
const std::string &program_directory();

} // namespace kelvra_platform
