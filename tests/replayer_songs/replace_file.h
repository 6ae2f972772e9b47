// Files read and written whole. A write goes to a new file beside the old
// one, which is then renamed over it, so a failed write leaves the old file
// as it was.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace songs
{

// False (and a message on stderr) when the file cannot be written.
bool replace_file(const std::filesystem::path &path, std::string_view bytes);
// Null when the file cannot be read.
std::optional<std::string> read_file(const std::filesystem::path &path);
// The lines of a text that hold data: neither empty nor a comment (#).
std::vector<std::string> data_lines(const std::string &text);

} // namespace songs
