// Writing a file whole: the bytes go to a new file beside it, which is then
// renamed over it, so a failed write leaves the old file as it was.
#pragma once

#include <filesystem>
#include <string_view>

namespace songs
{

// False (and a message on stderr) when the file cannot be written.
bool replace_file(const std::filesystem::path &path, std::string_view bytes);

} // namespace songs
