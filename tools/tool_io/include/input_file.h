// Reading a tool's whole input, with a cap on its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace tool_io
{

// Reads path ("-" is standard input) into bytes. At most cap bytes are
// accepted: one more is read to tell, so pipes and /dev/stdin work and
// /dev/zero is refused. On failure returns false with a reason ("is a
// directory", "larger than 4 MiB", strerror).
bool read_input(const std::string &path, size_t cap, std::vector<uint8_t> &bytes, std::string &error);

// stat() of a UTF-8 name (on Windows through the wide call): 0, or -1 with
// errno set.
int stat_path(const std::string &path, struct stat &st);

// Up to size bytes from the start of the file path: how many (0 when it
// cannot be opened or read).
size_t read_start(const std::string &path, uint8_t *buffer, size_t size);

// "4 MiB", "64 KiB", "100 bytes".
std::string size_text(size_t bytes);

} // namespace tool_io
