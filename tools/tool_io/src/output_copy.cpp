// Copying into an existing file: the one way of writing an output that
// changes the user's bytes before the output is complete, so it starts only
// once it cannot run out of space.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "output_copy.h"

namespace tool_io
{

namespace
{

// Every catchable signal that is not a fault, held while the target is
// being overwritten, so that no signal cuts the copy short.
class AllSignalsHeld
{
  public:
    AllSignalsHeld()
    {
        sigset_t set;
        sigfillset(&set);
        for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS})
            sigdelset(&set, sig);
        pthread_sigmask(SIG_BLOCK, &set, &saved_);
    }
    ~AllSignalsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    AllSignalsHeld(const AllSignalsHeld &) = delete;
    AllSignalsHeld &operator=(const AllSignalsHeld &) = delete;

  private:
    sigset_t saved_;
};

// Bytes [begin, end) of from written at the same place in to.
bool copy_range(int from, int to, off_t begin, off_t end, std::string &error)
{
    std::vector<uint8_t> block(1 << 20);
    for (off_t at = begin; at < end;) {
        const ssize_t n = pread(from, block.data(), std::min<size_t>(block.size(), end - at), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = std::strerror(n < 0 ? errno : EIO);
            return false;
        }
        uint64_t offset = static_cast<uint64_t>(at);
        if (!write_fully(to, block.data(), static_cast<size_t>(n), &offset, error))
            return false;
        at += n;
    }
    return true;
}

// Gives the holes in [0, end) of fd their blocks by writing the zeros they
// already read as: the bytes stay the same, and overwriting them later
// needs no more space.
bool fill_holes(int fd, off_t end, std::string &error)
{
    const std::vector<uint8_t> zeros(1 << 20);
    for (off_t at = 0; at < end;) {
        const off_t hole = lseek(fd, at, SEEK_HOLE);
        if (hole < 0 || hole >= end)
            return true; // no holes told, or none before the end
        off_t data = lseek(fd, hole, SEEK_DATA);
        if (data < 0 || data > end)
            data = end;
        for (uint64_t offset = static_cast<uint64_t>(hole); offset < static_cast<uint64_t>(data);)
            if (!write_fully(fd, zeros.data(), std::min<uint64_t>(zeros.size(), data - offset), &offset,
                             error))
                return false;
        at = data;
    }
    return true;
}

} // namespace

bool write_fully(int fd, const void *data, size_t size, uint64_t *offset, std::string &error)
{
    const auto *p = static_cast<const uint8_t *>(data);
    while (size > 0) {
        const ssize_t n = offset ? ::pwrite(fd, p, size, static_cast<off_t>(*offset)) : ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = std::strerror(n < 0 ? errno : ENOSPC);
            return false;
        }
        p += n;
        if (offset)
            *offset += static_cast<uint64_t>(n);
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool copy_into(int from, int to, std::string &error)
{
    struct stat src;
    if (fstat(from, &src) != 0) {
        error = std::strerror(errno);
        return false;
    }
    // Two tools writing the file at once wait for each other.
    int locked;
    while ((locked = flock(to, LOCK_EX)) != 0 && errno == EINTR) {
    }
    struct stat old;
    if (locked != 0 || fstat(to, &old) != 0) {
        error = std::strerror(errno);
        return false;
    }
    AllSignalsHeld held;
    const off_t size = src.st_size, kept = std::min(size, old.st_size);
    // The space first. Where it cannot be reserved, the holes are filled and
    // the part beyond the old end is written before any old byte changes.
    off_t end = size; // of what is still to copy
    bool ok = true;
    if (size > 0 && fallocate(to, FALLOC_FL_KEEP_SIZE, 0, size) != 0) {
        if (errno == EOPNOTSUPP || errno == ENOSYS) {
            ok = fill_holes(to, kept, error) && copy_range(from, to, kept, size, error);
            end = kept;
        } else {
            error = std::strerror(errno);
            ok = false;
        }
    }
    if (!ok) {
        // Gives back what was taken past the end: the old bytes are as they
        // were whether or not it works.
        [[maybe_unused]] const int released = ftruncate(to, old.st_size);
        return false;
    }
    ok = copy_range(from, to, 0, end, error);
    // Cut to the output's size: what the old file had beyond it, and what
    // another program appended meanwhile, which must then be told.
    struct stat now;
    const bool grew = ok && fstat(to, &now) == 0 && now.st_size > std::max(size, old.st_size);
    if (ok && ftruncate(to, size) != 0) {
        error = std::strerror(errno);
        ok = false;
    }
    if (ok && (grew || fstat(to, &now) != 0 || now.st_size != size)) {
        error = "another program wrote to it during the copy; what it added past the end was cut off";
        ok = false;
    }
    return ok;
}

} // namespace tool_io
