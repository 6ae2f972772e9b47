#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "output_file.h"
#include "temporary_slot.h"

namespace tool_io
{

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
        fd_ = create_temporary(target.real, temp_);
        if (fd_ < 0)
            temp_.clear();
        break;
    case OutputMethod::InPlace:
        fd_ = ::open(target.real.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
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
    return write_all(data, size, nullptr, error);
}

bool OutputFile::rewritable() const
{
    return fd_ >= 0 && (target_.method == OutputMethod::Replace || target_.method == OutputMethod::InPlace);
}

bool OutputFile::write_at(uint64_t offset, const void *data, size_t size, std::string &error)
{
    return write_all(data, size, &offset, error);
}

// Goes on after short writes and interruptions; with an offset, writes
// there (pwrite) and leaves the file position alone.
bool OutputFile::write_all(const void *data, size_t size, uint64_t *offset, std::string &error)
{
    const auto *p = static_cast<const uint8_t *>(data);
    while (size > 0) {
        const ssize_t n =
            offset ? ::pwrite(fd_, p, size, static_cast<off_t>(*offset)) : ::write(fd_, p, size);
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
    bool ok = true;
    if (target_.method == OutputMethod::Replace) {
        // The owner first: a change of owner clears the set-id bits.
        // Failing that, the group alone; failing both, the file stays ours.
        if (target_.exists && fchown(fd_, target_.owner, target_.group) != 0 &&
            fchown(fd_, static_cast<uid_t>(-1), target_.group) != 0) {
        }
        if (fchmod(fd_, target_.mode) != 0) {
            error = std::strerror(errno);
            ok = false;
        }
    }
    if (::close(fd_) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    fd_ = -1;
    if (!ok) {
        abandon();
        return false;
    }
    if (!temp_.empty()) {
        if (rename(temp_.c_str(), target_.real.c_str()) != 0) {
            error = std::strerror(errno);
            abandon();
            return false;
        }
        forget_temporary();
        temp_.clear();
    }
    return true;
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
