/*
 * Loads a whole file, or standard input for "-", into memory within the caller's cap. Descriptor 0
 * is left open. A failure before reading starts leaves the caller's bytes untouched; a later one
 * empties them.
 */
#include "input_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tool_io
{

std::string size_text(size_t bytes)
{
    // Only exact multiples get the larger unit: 1048576 gives "1 MiB", but 1536 stays "1536
    // bytes".
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= (1u << 10) && bytes % (1u << 10) == 0)
        return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

bool read_input(const std::string &path, size_t cap, std::vector<uint8_t> &bytes, std::string &error)
{
    const bool standard = path == "-";
    const int fd = standard ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        if (!standard)
            ::close(fd);
        error = "is a directory";
        return false;
    }
    // Read in growing steps up to one byte beyond the cap, which tells a
    // file at the cap from a larger one.
    bytes.clear();
    size_t got = 0;
    bool ok = true;
    while (got <= cap) {
        // Grows only when full, so read is never asked for zero bytes, which would look like the
        // end of input. A cap of 100000 gives sizes 65536, then 100001.
        if (got == bytes.size())
            bytes.resize(std::min(cap + 1, std::max<size_t>(65536, 2 * got)));
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = std::strerror(errno);
            ok = false;
        }
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    if (!standard)
        ::close(fd);
    if (ok && got > cap) {
        error = "larger than " + size_text(cap);
        ok = false;
    }
    bytes.resize(ok ? got : 0);
    bytes.shrink_to_fit();
    return ok;
}

} // namespace tool_io
