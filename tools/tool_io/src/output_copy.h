// The copy of a complete temporary file into the existing output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tool_io
{

// Goes on after short writes and interruptions; with an offset, writes
// there (pwrite) and leaves the file position alone.
bool write_fully(int fd, const void *data, size_t size, uint64_t *offset, std::string &error);

// Overwrites the file open for writing at to with the whole of from, under
// an exclusive lock and with every signal but the faults held. Nothing is
// overwritten before the space for all of it is held; a failure before then
// leaves to's bytes and size as they were.
bool copy_into(int from, int to, std::string &error);

} // namespace tool_io
