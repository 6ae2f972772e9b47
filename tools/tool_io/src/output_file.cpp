#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "output_file.h"
#include "temporary_slot.h"

namespace tool_io
{

namespace
{

// ".NAME.orvtmp-XXXXXX" in folder, NAME cut (at a character's start) so that
// the whole stays within the folder's name limit.
std::string temporary_pattern(const std::string &folder, const std::string &target)
{
    const std::string name = target.substr(target.find_last_of('/') + 1);
    const long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
    const std::string_view tail = ".orvtmp-XXXXXX";
    const size_t room = (limit > 0 ? static_cast<size_t>(limit) : NAME_MAX) - 1 - tail.size();
    size_t keep = std::min(name.size(), room);
    while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        keep--;
    return folder + (folder.back() == '/' ? "." : "/.") + name.substr(0, keep) + std::string(tail);
}

// Goes on after short writes and interruptions; with an offset, writes
// there (pwrite) and leaves the file position alone.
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

// The names of a file's extended attributes (path-based, so that a file we
// may only write still tells them); false when they cannot be read.
bool attribute_names(const char *path, int fd, std::vector<std::string> &names)
{
    names.clear();
    std::vector<char> list;
    for (;;) {
        const ssize_t size = fd >= 0 ? flistxattr(fd, nullptr, 0) : listxattr(path, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP;
        list.resize(static_cast<size_t>(size));
        const ssize_t got =
            fd >= 0 ? flistxattr(fd, list.data(), list.size()) : listxattr(path, list.data(), list.size());
        if (got >= 0) {
            list.resize(static_cast<size_t>(got));
            break;
        }
        if (errno != ERANGE)
            return false;
    }
    for (size_t at = 0; at < list.size(); at += names.back().size() + 1)
        names.emplace_back(list.data() + at);
    return true;
}

// Gives the temporary file (fd) exactly the extended attributes of the file
// at path: ACLs, labels, user attributes. False when one cannot be kept.
bool copy_attributes(const char *path, int fd)
{
    std::vector<std::string> wanted, present;
    if (!attribute_names(path, -1, wanted) || !attribute_names(nullptr, fd, present))
        return false;
    for (const std::string &name : present)
        if (std::find(wanted.begin(), wanted.end(), name) == wanted.end() &&
            fremovexattr(fd, name.c_str()) != 0)
            return false;
    std::vector<char> value;
    for (const std::string &name : wanted) {
        const ssize_t size = getxattr(path, name.c_str(), nullptr, 0);
        if (size < 0)
            return false;
        value.resize(static_cast<size_t>(size));
        const ssize_t got = getxattr(path, name.c_str(), value.data(), value.size());
        if (got < 0 || fsetxattr(fd, name.c_str(), value.data(), static_cast<size_t>(got), 0) != 0)
            return false;
    }
    return true;
}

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

} // namespace

OutputFile::~OutputFile()
{
    abandon();
}

bool OutputFile::open(const OutputTarget &target, std::string &error)
{
    abandon();
    target_ = target;
    switch (target.method) {
    case OutputMethod::Descriptor:
        fd_ = target.descriptor;
        return true;
    case OutputMethod::Replace:
    case OutputMethod::InPlace:
        fd_ = create_temporary(temporary_pattern(target.temporary_folder, target.real), temp_);
        if (fd_ < 0)
            temp_.clear();
        break;
    case OutputMethod::Direct:
        // No O_TRUNC and no O_CREAT: the node is written as it is.
        fd_ = ::open(target.real.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        break;
    }
    if (fd_ < 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

bool OutputFile::write(const void *data, size_t size, std::string &error)
{
    return write_fully(fd_, data, size, nullptr, error);
}

bool OutputFile::reserve(uint64_t size, std::string &error)
{
    // A file system that cannot reserve space just goes on without.
    if (!rewritable() || size == 0 || fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0 ||
        errno == EOPNOTSUPP || errno == ENOSYS)
        return true;
    error = std::strerror(errno);
    return false;
}

bool OutputFile::rewritable() const
{
    return fd_ >= 0 && !temp_.empty();
}

bool OutputFile::write_at(uint64_t offset, const void *data, size_t size, std::string &error)
{
    return write_fully(fd_, data, size, &offset, error);
}

// The new file gets the old one's owner, mode and extended attributes; false
// when the system does not let us give it all of them (error set only when
// the mode itself fails).
bool OutputFile::keeps_owner_and_attributes(std::string &error)
{
    if (target_.exists) {
        // The owner first: a change of owner clears the set-id bits.
        struct stat st;
        if (fstat(fd_, &st) != 0)
            return false;
        if ((st.st_uid != target_.owner || st.st_gid != target_.group) &&
            fchown(fd_, target_.owner, target_.group) != 0)
            return false;
    }
    if (fchmod(fd_, target_.mode) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return !target_.exists || copy_attributes(target_.real.c_str(), fd_);
}

// Overwrites the target with the complete temporary file. Everything that
// can fail without touching the target comes first: opening it, the lock
// that keeps two tools from mixing their copies, reserving the space.
bool OutputFile::copy_into_target(std::string &error)
{
    struct stat from;
    if (fstat(fd_, &from) != 0) {
        error = std::strerror(errno);
        return false;
    }
    const int to = ::open(target_.real.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (to < 0) {
        error = std::strerror(errno);
        return false;
    }
    int locked;
    while ((locked = flock(to, LOCK_EX)) != 0 && errno == EINTR) {
    }
    struct stat old;
    if (locked != 0 || fstat(to, &old) != 0) {
        error = std::strerror(errno);
        ::close(to);
        return false;
    }
    AllSignalsHeld held;
    if (from.st_size > 0 && fallocate(to, FALLOC_FL_KEEP_SIZE, 0, from.st_size) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS) {
        error = std::strerror(errno);
        // Gives back what was reserved past the end; the bytes stay as they are
        // whether or not it works.
        [[maybe_unused]] const int released = ftruncate(to, old.st_size);
        ::close(to);
        return false;
    }
    bool ok = true;
    std::vector<uint8_t> block(1 << 20);
    for (off_t at = 0; ok && at < from.st_size;) {
        const ssize_t n = pread(fd_, block.data(), block.size(), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = std::strerror(n < 0 ? errno : EIO);
            ok = false;
            break;
        }
        uint64_t offset = static_cast<uint64_t>(at);
        ok = write_fully(to, block.data(), static_cast<size_t>(n), &offset, error);
        at += n;
    }
    if (ok && from.st_size < old.st_size && ftruncate(to, from.st_size) != 0) {
        error = std::strerror(errno);
        ok = false;
    }
    if (::close(to) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    // Still with the signals held: the temporary file goes before any of
    // them can end us.
    abandon();
    return ok;
}

bool OutputFile::finish(std::string &error)
{
    if (fd_ < 0) {
        error = std::strerror(EBADF);
        return false;
    }
    if (target_.method == OutputMethod::Descriptor) {
        // It stays open for the rest of the program; every write was checked.
        fd_ = -1;
        return true;
    }
    if (target_.method == OutputMethod::Direct) {
        const bool ok = ::close(fd_) == 0;
        fd_ = -1;
        if (!ok)
            error = std::strerror(errno);
        return ok;
    }
    error.clear();
    bool in_place = target_.method == OutputMethod::InPlace;
    if (!in_place && !keeps_owner_and_attributes(error)) {
        if (!error.empty()) {
            abandon();
            return false;
        }
        in_place = target_.exists;
    }
    if (!in_place) {
        // A close reports a write that failed late (NFS) before the file is
        // replaced; a second descriptor stays for a copy should the rename be
        // refused.
        const int second = dup(fd_);
        if (second < 0 || ::close(std::exchange(fd_, second)) != 0) {
            error = std::strerror(errno);
            abandon();
            return false;
        }
        if (rename(temp_.c_str(), target_.real.c_str()) == 0) {
            forget_temporary();
            temp_.clear();
            ::close(fd_);
            fd_ = -1;
            return true;
        }
        // Refused over a file we may write (a sticky folder, a bind mount):
        // the file itself is overwritten.
        if (!target_.exists || (errno != EPERM && errno != EBUSY && errno != EXDEV && errno != EACCES)) {
            error = std::strerror(errno);
            abandon();
            return false;
        }
    }
    const bool copied = copy_into_target(error);
    abandon();
    return copied;
}

void OutputFile::abandon()
{
    if (fd_ >= 0 && target_.method != OutputMethod::Descriptor)
        ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) {
        unlink(temp_.c_str());
        forget_temporary();
        temp_.clear();
    }
}

} // namespace tool_io
