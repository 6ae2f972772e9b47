// Writing an output through the descriptors its plan holds.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "output_copy.h"
#include "output_file.h"
#include "self_link.h"
#include "temporary_slot.h"

namespace tool_io
{

namespace
{

// The names of a file's extended attributes; false when they cannot be
// read. The held file is an O_PATH descriptor, read through its link.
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

// Gives the temporary file (fd) exactly the extended attributes of the held
// file: ACLs, labels, user attributes. False when one cannot be kept.
bool copy_attributes(int held, int fd)
{
    const std::string path = self_link(held);
    std::vector<std::string> wanted, present;
    if (!attribute_names(path.c_str(), -1, wanted) || !attribute_names(nullptr, fd, present))
        return false;
    for (const std::string &name : present)
        if (std::find(wanted.begin(), wanted.end(), name) == wanted.end() &&
            fremovexattr(fd, name.c_str()) != 0)
            return false;
    std::vector<char> value;
    for (const std::string &name : wanted) {
        const ssize_t size = getxattr(path.c_str(), name.c_str(), nullptr, 0);
        if (size < 0)
            return false;
        value.resize(static_cast<size_t>(size));
        const ssize_t got = getxattr(path.c_str(), name.c_str(), value.data(), value.size());
        if (got < 0 || fsetxattr(fd, name.c_str(), value.data(), static_cast<size_t>(got), 0) != 0)
            return false;
    }
    return true;
}

bool is_file(int folder, const std::string &name, int held)
{
    struct stat at, file;
    return fstatat(folder, name.c_str(), &at, AT_SYMLINK_NOFOLLOW) == 0 && fstat(held, &file) == 0 &&
           at.st_dev == file.st_dev && at.st_ino == file.st_ino;
}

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
        fd_ = create_temporary(target.temporary_folder.get(), target.name, temp_);
        break;
    case OutputMethod::Direct:
        // The node found at the start, written as it is: no O_TRUNC, no
        // O_CREAT.
        fd_ = ::open(self_link(target.file.get()).c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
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
    // A file system that cannot reserve space just goes on without (EINVAL:
    // one that takes no FALLOC_FL_KEEP_SIZE, or qemu-user's 32-bit ARM and
    // x86, which pass the call's 64-bit lengths wrongly).
    if (!rewritable() || size == 0 || fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0 ||
        errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL)
        return true;
    error = std::strerror(errno);
    return false;
}

bool OutputFile::rewritable() const
{
    return fd_ >= 0 && (target_.method == OutputMethod::Replace || target_.method == OutputMethod::InPlace);
}

bool OutputFile::write_at(uint64_t offset, const void *data, size_t size, std::string &error)
{
    return write_fully(fd_, data, size, &offset, error);
}

// The new file gets the old one's owner, mode and extended attributes, as
// the file found at the start has them now; false when the system does not
// let us give it all of them (error set only when the mode itself fails).
bool OutputFile::keeps_owner_and_attributes(std::string &error)
{
    mode_t mode = target_.mode;
    if (target_.exists) {
        // The owner first: a change of owner clears the set-id bits.
        struct stat old, st;
        if (fstat(target_.file.get(), &old) != 0 || fstat(fd_, &st) != 0)
            return false;
        mode = old.st_mode & 07777;
        if ((st.st_uid != old.st_uid || st.st_gid != old.st_gid) && fchown(fd_, old.st_uid, old.st_gid) != 0)
            return false;
    }
    if (fchmod(fd_, mode) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return !target_.exists || copy_attributes(target_.file.get(), fd_);
}

// Leaves the complete output where it is, under a temporary name, and says
// where.
bool OutputFile::keep_under_temporary_name(const std::string &why, std::string &error)
{
    if (temp_.empty() && !name_temporary(fd_, target_.temporary_folder.get(), target_.name, temp_)) {
        error = why + "; the output could not be kept: " + std::strerror(errno);
        return false;
    }
    forget_temporary();
    error = why + "; the output is kept as " + target_.temporary_place + temp_;
    temp_.clear();
    return false;
}

// Puts the temporary file at the name: never over a file that appeared
// there, and over an existing one only while the name still leads to the
// file found at the start. refused: the folder does not let us (a sticky
// folder, a bind mount), with nothing changed.
bool OutputFile::replace(bool &refused, std::string &error)
{
    refused = false;
    const int folder = target_.folder.get();
    const char *name = target_.name.c_str();
    const std::string appeared = "was made by another program meanwhile and is left as it is";
    if (!target_.exists) {
        if (temp_.empty()) {
            if (linkat(AT_FDCWD, self_link(fd_).c_str(), folder, name, AT_SYMLINK_FOLLOW) == 0)
                return true;
        } else {
            int done = renameat2(folder, temp_.c_str(), folder, name, RENAME_NOREPLACE);
            // Without RENAME_NOREPLACE, a second link refuses an existing name
            // the same way.
            if (done != 0 && errno == EINVAL && (done = linkat(folder, temp_.c_str(), folder, name, 0)) == 0)
                unlinkat(folder, temp_.c_str(), 0);
            if (done == 0) {
                forget_temporary();
                temp_.clear();
                return true;
            }
        }
        if (errno == EEXIST)
            return keep_under_temporary_name(appeared, error);
        error = std::strerror(errno);
        return false;
    }
    if (temp_.empty() && !name_temporary(fd_, folder, target_.name, temp_)) {
        error = std::strerror(errno);
        return false;
    }
    const std::string swapped = "was replaced by another file meanwhile, which is left as it is";
    // The exchange is atomic, and what comes out is looked at: the file found
    // at the start goes, anything else is put back.
    EndingSignalsHeld held;
    if (renameat2(folder, temp_.c_str(), folder, name, RENAME_EXCHANGE) == 0) {
        if (is_file(folder, temp_, target_.file.get())) {
            unlinkat(folder, temp_.c_str(), 0);
            forget_temporary();
            temp_.clear();
            return true;
        }
        if (renameat2(folder, temp_.c_str(), folder, name, RENAME_EXCHANGE) != 0) {
            error = std::string("was replaced by another file meanwhile, which could not be put back: ") +
                    std::strerror(errno) + "; it is now " + target_.temporary_place + temp_;
            forget_temporary();
            temp_.clear();
            return false;
        }
        return keep_under_temporary_name(swapped, error);
    }
    if (errno == ENOENT)
        return keep_under_temporary_name("was removed meanwhile", error);
    if (errno == EINVAL) { // a file system without the exchange
        if (!is_file(folder, target_.name, target_.file.get()))
            return keep_under_temporary_name(swapped, error);
        if (renameat(folder, temp_.c_str(), folder, name) == 0) {
            forget_temporary();
            temp_.clear();
            return true;
        }
    }
    refused = errno == EPERM || errno == EBUSY || errno == EXDEV || errno == EACCES;
    error = std::strerror(errno);
    return false;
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
        // put in place; a second descriptor stays for the rest.
        const int second = dup(fd_);
        if (second < 0 || ::close(std::exchange(fd_, second)) != 0) {
            error = std::strerror(errno);
            abandon();
            return false;
        }
        bool refused = false;
        const bool replaced = replace(refused, error);
        if (replaced || !refused) {
            abandon();
            return replaced;
        }
    }
    // Into the file found at the start, whatever its name leads to now.
    const int to = ::open(self_link(target_.file.get()).c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    bool copied = to >= 0;
    if (!copied)
        error = std::strerror(errno);
    else
        copied = copy_into(fd_, to, error);
    if (to >= 0 && ::close(to) != 0 && copied) {
        error = std::strerror(errno);
        copied = false;
    }
    abandon();
    return copied;
}

void OutputFile::abandon()
{
    if (fd_ >= 0 && target_.method != OutputMethod::Descriptor)
        ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) {
        unlinkat(target_.temporary_folder.get(), temp_.c_str(), 0);
        forget_temporary();
        temp_.clear();
    }
}

} // namespace tool_io
