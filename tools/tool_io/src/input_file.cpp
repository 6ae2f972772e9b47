/*
 * Reads a tool's input, whole or just its first bytes, from names in UTF-8. Whole reads and
 * first-byte reads open named files through the same helper, so both treat names alike; a whole
 * read also takes "-" for standard input and is bounded by the caller's cap. Failures come back as
 * message text, or as a count of 0 when only the start is read.
 */
#include "input_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>

#include "wide_path.h"
#endif

namespace tool_io
{

namespace
{

int open_input(const std::string &path)
{
#ifdef _WIN32
    // The name is UTF-8: the wide call opens it whatever the code page.
    return _wopen(kelvra_windows::wide_path(path.c_str()).c_str(), _O_RDONLY | _O_BINARY);
#else
    return ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
#endif
}

} // namespace

// Only exact multiples are shortened, so no size is rounded: 2048 gives "2 KiB", 1536 stays "1536
// bytes".
std::string size_text(size_t bytes)
{
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= (1u << 10) && bytes % (1u << 10) == 0)
        return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

bool read_input(const std::string &path, size_t cap, std::vector<uint8_t> &bytes, std::string &error)
{
    const bool standard = path == "-";
    const int fd = standard ? STDIN_FILENO : open_input(path);
#ifdef _WIN32
    if (standard)
        _setmode(STDIN_FILENO, _O_BINARY);
#endif
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    // Opening a directory for reading can succeed, so it is told apart here, before bytes is
    // touched.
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
        // With a cap of 100000 the buffer grows to 65536, then 100001; filling that last byte ends
        // the loop with got > cap.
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
    // Cuts the unused tail, or drops a partial read after a failure.
    bytes.resize(ok ? got : 0);
    bytes.shrink_to_fit();
    return ok;
}

size_t read_start(const std::string &path, uint8_t *buffer, size_t size)
{
    const int fd = open_input(path);
    if (fd < 0)
        return 0;
    // A single read, so a pipe may give fewer bytes than asked.
    const auto n = ::read(fd, buffer, static_cast<unsigned>(size));
    ::close(fd);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

int stat_path(const std::string &path, struct stat &st)
{
#ifdef _WIN32
    struct _stat64 wide;
    if (_wstat64(kelvra_windows::wide_path(path.c_str()).c_str(), &wide) != 0)
        return -1;
    // Only mode, size and time are carried over; the other fields stay zero.
    st = {};
    st.st_mode = wide.st_mode;
    st.st_size = static_cast<decltype(st.st_size)>(wide.st_size);
    st.st_mtime = static_cast<decltype(st.st_mtime)>(wide.st_mtime);
    return 0;
#else
    return stat(path.c_str(), &st);
#endif
}

} // namespace tool_io
