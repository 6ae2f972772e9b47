// Files read and written whole. A write goes to a new file beside the old
// one, which is then renamed over it, so a failed write leaves the old file
// as it was.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace songs
{

// False (and a message on stderr) when the file cannot be written.
bool replace_file(const std::filesystem::path &path, std::string_view bytes);
// Null when the file cannot be read.
std::optional<std::string> read_file(const std::filesystem::path &path);

} // namespace songs
